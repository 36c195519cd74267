#pragma once

#include "State.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace keldane
{

/** A typed handle on one state key (T is bool or int).

        keldane::Field<int> width (state, "windowWidth", 0, { keldane::FieldScope::AppConfig });
        width.onChange = [] (int w) { ... };   // one observer, called only when the value changes
        width.set (1100, {});                  // empty label: no undo step name
        int w = width.get();

    get() reads the tree of the field's scope under the State's lock (the default while the key
    is absent) and applies the optional clamp pair. set() does nothing when the clamped value
    equals get(); otherwise it records an undo step first when the field is undoable, writes
    (saving "config.xml" for application-configuration fields) and then calls the observer,
    without holding the lock. A field must live as long as its State. */
template <typename T>
class Field
{
    static_assert (std::is_same_v<T, bool> || std::is_same_v<T, int>, "Field is for bool and int");

public:
    std::function<void (T)> onChange;

    Field (State& state, juce::Identifier key, T defaultValue, Traits traits = {},
           std::optional<T> factoryValue = std::nullopt, std::optional<std::pair<T, T>> clampRange = std::nullopt);
    virtual ~Field() = default;

    T get() const;
    void set (T value, const juce::String& undoLabel);

    /** Reports the current value to the observer when it differs from the last one reported. */
    virtual void notifyFromState();

    const juce::Identifier& getKey() const noexcept { return key; }
    const Traits& getTraits() const noexcept { return traits; }
    T getDefault() const noexcept { return defaultValue; }
    T getFactoryValue() const noexcept { return factoryValue; }

    /** The lock-free copy of a mirrored field (traits.mirrored); other fields read get(). */
    T getMirrored() const { return mirror != nullptr ? mirror->load (std::memory_order_relaxed) : get(); }

private:
    T clamp (T value) const noexcept;
    static T fromVar (const juce::var& v, T fallback);
    /** Mirrors v and decides, under the lock, whether the observer must hear about it. */
    bool takeNotification (T v);

    State& state;
    const juce::Identifier key;
    const T defaultValue;
    const T factoryValue;
    const Traits traits;
    T lastNotified;
    std::shared_ptr<std::atomic<T>> mirror;
    const std::optional<std::pair<T, T>> clampRange;

    JUCE_DECLARE_NON_COPYABLE (Field)
};

extern template class Field<bool>;
extern template class Field<int>;

} // namespace keldane
