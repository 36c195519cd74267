#include "State.h"

#include "FactoryDefaultProvider.h"

namespace keldane
{

State::State (juce::Identifier type, int version, int slotCount, UndoScope scope)
    : stateType (std::move (type)), schemaVersion (version), undoScope (scope)
{
    slotCount = juce::jmax (1, slotCount);

    for (int i = 0; i < slotCount; ++i)
    {
        slotFieldTrees.emplace_back ("SLOT_FIELDS");
        slotParamTrees.emplace_back();
        slotInitialized.push_back (i == 0);
        undoStacks.emplace_back();
        redoStacks.emplace_back();
    }
}

State::~State()
{
    retire();
    appConfigPoll.reset();
    aliveToken.reset();

    if (parameterState != nullptr)
        for (auto* p : parameterState->processor.getParameters())
            p->removeListener (this);
}

void State::retire()
{
    const std::lock_guard<std::mutex> guard (aliveToken->mutex);
    aliveToken->alive = false;
}

int State::getActiveSlot() const
{
    const juce::ScopedLock sl (lock);
    return activeSlot;
}

bool State::isSlotInitialized (int slot) const
{
    const juce::ScopedLock sl (lock);
    return slot >= 0 && slot < getSlotCount() && slotInitialized[static_cast<size_t> (slot)];
}

juce::Identifier State::presetType() const
{
    return stateType.toString() + "_PRESET";
}

juce::Identifier State::sessionType() const
{
    return stateType.toString() + "_SESSION";
}

//==============================================================================
void State::registerField (juce::Identifier key, Traits traits, juce::var defaultValue, juce::var factoryValue,
                           FieldType type, std::function<void()> notify)
{
    entries.push_back ({ std::move (key), traits, std::move (defaultValue), std::move (factoryValue), type, std::move (notify) });
}

void State::registerDevValueName (juce::Identifier key)
{
    devValueNames.push_back (std::move (key));
}

juce::ValueTree& State::treeFor (const Traits& traits)
{
    switch (traits.scope)
    {
        case FieldScope::AppConfig: return appConfigTree;
        case FieldScope::Transient: return transientTree;
        case FieldScope::Session:
        default: break;
    }
    return traits.perSlot ? slotFieldTrees[static_cast<size_t> (activeSlot)] : globalTree;
}

juce::ValueTree State::treeFor (const Traits& traits) const
{
    return const_cast<State*> (this)->treeFor (traits);
}

juce::var State::readFieldValue (const juce::Identifier& key, const Traits& traits, const juce::var& fallback) const
{
    const juce::ScopedLock sl (lock);
    return treeFor (traits).getProperty (key, fallback);
}

void State::writeFieldValue (const juce::Identifier& key, const Traits& traits, const juce::var& value)
{
    const juce::ScopedLock sl (lock);
    treeFor (traits).setProperty (key, value, nullptr);

    if (traits.scope == FieldScope::AppConfig)
        saveAppConfig();
}

void State::refreshAllObservers()
{
    const juce::ScopedLock sl (lock);
    for (auto& e : entries)
        if (e.notify)
            e.notify();
}

void State::applyFactoryDefaults (FactoryScope scope)
{
    const juce::ScopedLock sl (lock);

    for (auto& e : entries)
    {
        const bool selected = scope == FactoryScope::Preset
                                  ? e.traits.inPreset
                                  : (e.traits.scope == FieldScope::Session && ! e.traits.sticky);
        if (! selected)
            continue;

        treeFor (e.traits).setProperty (e.key, e.factoryValue, nullptr);

        if (e.traits.scope == FieldScope::AppConfig)
            saveAppConfig();
    }

    if (parameterState != nullptr)
    {
        for (auto* p : parameterState->processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;

            const auto t = parameterTraits (ranged->paramID);
            const bool selected = scope == FactoryScope::Preset ? t.inPreset : (t.perSlot || t.inPreset);

            if (auto* factory = dynamic_cast<FactoryDefaultProvider*> (p); selected && factory != nullptr)
                p->setValueNotifyingHost (factory->factoryNormalised());
        }
    }

    refreshAllObservers();
}

//==============================================================================
void State::attachParameters (juce::AudioProcessorValueTreeState& parameters)
{
    const juce::ScopedLock sl (lock);

    parameterState = &parameters;
    applyFactoryDefaults (FactoryScope::Session);

    for (auto* p : parameterState->processor.getParameters())
        p->addListener (this);

    const auto initial = parameterState->copyState();
    for (auto& slotParams : slotParamTrees)
        slotParams = initial.createCopy();

    for (auto& [id, traits] : parameterTraitsMap)
        if (! traits.undoable)
            if (auto* p = parameterState->getParameter (id))
                p->removeListener (this);
}

void State::setParameterTraits (juce::StringRef id, Traits traits)
{
    const juce::ScopedLock sl (lock);

    Traits recorded;
    recorded.scope = FieldScope::Session;
    recorded.perSlot = traits.perSlot;
    recorded.inPreset = traits.inPreset;
    recorded.undoable = traits.undoable;
    parameterTraitsMap[juce::String (id)] = recorded;

    if (! recorded.undoable && parameterState != nullptr)
        if (auto* p = parameterState->getParameter (id))
            p->removeListener (this);
}

Traits State::parameterTraits (juce::StringRef id) const
{
    const juce::ScopedLock sl (lock);

    if (auto it = parameterTraitsMap.find (juce::String (id)); it != parameterTraitsMap.end())
        return it->second;

    Traits t;
    t.scope = FieldScope::Session;
    t.perSlot = true;
    t.inPreset = true;
    t.undoable = true;
    return t;
}

void State::parameterValueChanged (int, float)
{
    // Value changes alone never create undo steps; gestures do.
}

void State::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (! gestureIsStarting)
    {
        commitTransaction();
        return;
    }

    juce::String name;
    {
        const juce::ScopedLock sl (lock);
        if (parameterState != nullptr)
        {
            const auto& params = parameterState->processor.getParameters();
            if (juce::isPositiveAndBelow (parameterIndex, params.size()))
                name = params[parameterIndex]->getName (64);
        }
    }
    beginTransaction (name);
}

} // namespace keldane
