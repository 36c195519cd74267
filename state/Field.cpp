#include "Field.h"

#include "VarConversion.h"

namespace keldane
{

template <typename T>
Field<T>::Field (State& s, juce::Identifier k, T defaultVal, Traits t, std::optional<T> factory,
                 std::optional<std::pair<T, T>> range)
    : state (s),
      key (std::move (k)),
      defaultValue (defaultVal),
      factoryValue (factory.value_or (defaultVal)),
      traits (t),
      lastNotified (defaultVal),
      clampRange (range)
{
    if (traits.mirrored)
        mirror = std::make_shared<std::atomic<T>> (defaultValue);

    state.registerField (key, traits, juce::var (defaultValue), juce::var (factoryValue),
                         std::is_same_v<T, bool> ? FieldType::Bool : FieldType::Int,
                         [this] { notifyFromState(); });
}

template <typename T>
T Field<T>::fromVar (const juce::var& v, T fallback)
{
    if constexpr (std::is_same_v<T, bool>)
        return varToBool (v, fallback);
    else
        return varToInt (v, fallback);
}

template <typename T>
T Field<T>::clamp (T value) const noexcept
{
    if (! clampRange.has_value())
        return value;
    if (value < clampRange->first)
        return clampRange->first;
    if (clampRange->second < value)
        return clampRange->second;
    return value;
}

template <typename T>
T Field<T>::get() const
{
    const auto stored = state.readFieldValue (key, traits, juce::var (defaultValue));
    return clamp (fromVar (stored, defaultValue));
}

template <typename T>
bool Field<T>::takeNotification (T v)
{
    const juce::ScopedLock sl (state.getLock());

    if (mirror != nullptr)
        mirror->store (v, std::memory_order_relaxed);

    if (v == lastNotified)
        return false;

    lastNotified = v;
    return true;
}

template <typename T>
void Field<T>::set (T value, const juce::String& undoLabel)
{
    value = clamp (value);
    if (value == get())
        return;

    if (traits.undoable)
        state.recordPreChange (undoLabel);

    state.writeFieldValue (key, traits, juce::var (value));

    const T now = get();
    if (takeNotification (now) && onChange)
        onChange (now);
}

template <typename T>
void Field<T>::notifyFromState()
{
    const T now = get();
    if (takeNotification (now) && onChange)
        onChange (now);
}

template class Field<bool>;
template class Field<int>;

} // namespace keldane
