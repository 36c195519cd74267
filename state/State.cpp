/*
 * Implements the core of State: the per-slot storage set up at construction, the field registry
 * and the routing of each field to its value tree, factory resets, and the link to the host
 * parameters. Field reads and writes go through treeFor, which picks a tree from the field's scope
 * and, for per-slot session fields, from the active slot. Parameter values decided under the lock
 * are queued in pendingParams or pendingValues. They reach the parameters only when the outermost
 * LockScope ends, after the lock is released. Parameter gestures open and commit undo
 * transactions.
 */
#include "State.h"

#include "FactoryDefaultProvider.h"

#include <algorithm>

namespace keldane
{

State::State (juce::Identifier type, int version, int slotCount, UndoScope scope)
    : stateType (std::move (type)), schemaVersion (version), undoScope (scope)
{
    // A count of zero or less still gives one slot, so activeSlot 0 always indexes valid trees.
    slotCount = juce::jmax (1, slotCount);

    for (int i = 0; i < slotCount; ++i)
    {
        slotFieldTrees.emplace_back ("SLOT_FIELDS");
        // Parameter trees stay empty until attachParameters copies the live parameter tree into
        // every slot.
        slotParamTrees.emplace_back();
        // Only the first slot starts initialized; the others start out reporting false from
        // isSlotInitialized.
        slotInitialized.push_back (i == 0);
        undoStacks.emplace_back();
        redoStacks.emplace_back();
    }
}

State::~State()
{
    // Retiring locks the guard's mutex, so it first waits for any deferred work that is running,
    // and later runs of that work do nothing.
    retire();
    appConfigPoll.reset();
    aliveToken.reset();

    // The attached parameter state must still exist here, because its processor's parameters are
    // reached to drop this listener.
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
    const LockScope sl (*this);
    return activeSlot;
}

bool State::isSlotInitialized (int slot) const
{
    const LockScope sl (*this);
    // A negative slot, or one at or past the slot count, reports false rather than indexing past
    // the vector.
    return slot >= 0 && slot < getSlotCount() && slotInitialized[static_cast<size_t> (slot)];
}

juce::Identifier State::presetType() const
{
    // With state type ZOR this gives ZOR_PRESET; sessionType below gives ZOR_SESSION.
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
    // Session scope and any other unlisted scope end here. Per-slot fields use the active slot's
    // tree, so changing activeSlot redirects their reads and writes.
    return traits.perSlot ? slotFieldTrees[static_cast<size_t> (activeSlot)] : globalTree;
}

juce::ValueTree State::treeFor (const Traits& traits) const
{
    // The returned ValueTree is a shared handle to the same data, so the caller sees the live
    // tree, not a snapshot.
    return const_cast<State*> (this)->treeFor (traits);
}

juce::var State::readFieldValue (const juce::Identifier& key, const Traits& traits, const juce::var& fallback) const
{
    const LockScope sl (*this);
    return treeFor (traits).getProperty (key, fallback);
}

void State::writeFieldValue (const juce::Identifier& key, const Traits& traits, const juce::var& value)
{
    const LockScope sl (*this);
    treeFor (traits).setProperty (key, value, nullptr);

    // Each AppConfig write rewrites the shared file at once, while the lock is still held.
    if (traits.scope == FieldScope::AppConfig)
        saveAppConfig();
}

void State::refreshAllObservers()
{
    const LockScope sl (*this);
    for (auto& e : entries)
        if (e.notify)
            e.notify();
}

void State::applyFactoryDefaults (FactoryScope scope)
{
    const LockScope sl (*this);

    for (auto& e : entries)
    {
        // Preset scope takes every field stored in presets, whatever its scope. Session scope
        // takes only non-sticky session fields, so AppConfig and transient values survive a
        // session reset.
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
            // For a session reset, a parameter is selected when it is per slot or in presets; only
            // one with neither trait keeps its value.
            const bool selected = scope == FactoryScope::Preset ? t.inPreset : (t.perSlot || t.inPreset);

            // Only parameters that also provide a factory value are reset. The value is queued
            // through setLiveValue and handed over when the outer lock scope ends.
            if (auto* factory = dynamic_cast<FactoryDefaultProvider*> (p); selected && factory != nullptr)
                setLiveValue (*ranged, factory->factoryNormalised());
        }
    }

    // Observers run here with the lock still held.
    refreshAllObservers();
}

//==============================================================================
void State::attachParameters (juce::AudioProcessorValueTreeState& parameters)
{
    std::vector<juce::AudioProcessorParameter*> listenedTo;
    {
        const LockScope sl (*this);

        parameterState = &parameters;
        paramsTreeType = parameters.state.getType();
        // The list is rebuilt on each attach, so it never keeps pointers into an earlier parameter
        // state.
        liveValues.clear();
        for (auto* p : parameters.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (auto* raw = parameters.getRawParameterValue (ranged->paramID))
                    liveValues.push_back ({ ranged->paramID, raw });
        // The framework's own order of its parameter tree.
        std::sort (liveValues.begin(), liveValues.end(),
                   [] (const auto& a, const auto& b) { return a.first.getCharPointer().compare (b.first.getCharPointer()) < 0; });

        // This runs before the slot copies are taken, so every slot starts from the factory
        // values. They are still only queued, and liveParams picks them up from the pending
        // values.
        applyFactoryDefaults (FactoryScope::Session);

        const auto initial = liveParams();
        for (auto& slotParams : slotParamTrees)
            slotParams = initial.createCopy();

        for (auto* p : parameters.processor.getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            // Parameters that are not ranged have no traits and are always listened to; ranged
            // ones are listened to only when their traits are undoable.
            if (ranged == nullptr || parameterTraits (ranged->paramID).undoable)
                listenedTo.push_back (p);
        }
    }

    // A parameter's listener lock comes before the State's lock (gestures arrive holding it):
    // listeners are added without the State's lock.
    for (auto* p : listenedTo)
        p->addListener (this);
}

void State::setParameterTraits (juce::StringRef id, Traits traits)
{
    Traits recorded;
    // The scope is forced to Session whatever the caller passed; only the three flags below carry
    // over.
    recorded.scope = FieldScope::Session;
    recorded.perSlot = traits.perSlot;
    recorded.inPreset = traits.inPreset;
    recorded.undoable = traits.undoable;
    juce::AudioProcessorParameter* stopListening = nullptr;
    {
        const LockScope sl (*this);
        parameterTraitsMap[juce::String (id)] = recorded;
        // Turning undo off stops gesture reports for that parameter, which is found by id in the
        // attached state.
        if (! recorded.undoable && parameterState != nullptr)
            stopListening = parameterState->getParameter (id);
    }

    if (stopListening != nullptr)
        stopListening->removeListener (this);
}

Traits State::parameterTraits (juce::StringRef id) const
{
    const LockScope sl (*this);

    if (auto it = parameterTraitsMap.find (juce::String (id)); it != parameterTraitsMap.end())
        return it->second;

    // A parameter with no recorded traits gets the broadest default, so it takes part in slots,
    // presets and undo.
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
    // A gesture's end commits whatever transaction its start opened.
    if (! gestureIsStarting)
    {
        commitTransaction();
        return;
    }

    juce::String name;
    {
        const LockScope sl (*this);
        if (parameterState != nullptr)
        {
            const auto& params = parameterState->processor.getParameters();
            // An index outside the processor's list leaves the name empty, and the transaction
            // still opens. Names are cut to 64 characters.
            if (juce::isPositiveAndBelow (parameterIndex, params.size()))
                name = params[parameterIndex]->getName (64);
        }
    }
    beginTransaction (name);
}

//==============================================================================
State::LockScope::LockScope (const State& s) noexcept : state (const_cast<State&> (s))
{
    state.lock.enter();
    // The CriticalSection is re-entrant, so the depth counts nested scopes on the owning thread.
    // Only the scope that brings it back to zero hands values over.
    ++state.lockDepth;
}

State::LockScope::~LockScope()
{
    juce::ValueTree tree;
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    if (--state.lockDepth == 0)
    {
        // Swapping empties the pending members while the lock is held, so the next operation
        // starts with nothing queued. The locals carry the work past exit().
        std::swap (tree, state.pendingParams);
        std::swap (values, state.pendingValues);
    }
    state.lock.exit();

    // Outside the lock: the framework notifies the parameters' listeners from here.
    if (tree.isValid() && state.parameterState != nullptr)
        state.parameterState->replaceState (tree);
    // At most one of tree and values holds data. setLiveParams clears the queued values, and
    // setLiveValue edits a queued tree instead of adding to the list.
    for (auto& [param, value] : values)
        param->setValueNotifyingHost (value);
}

juce::ValueTree State::liveParams() const
{
    if (pendingParams.isValid())
        return pendingParams.createCopy();

    // Read from the parameters' own values, never through the framework's tree (and its lock).
    juce::ValueTree tree (paramsTreeType);
    for (const auto& [id, value] : liveValues)
    {
        float denormalised = value->load();
        // A queued value overrides the atomic and is converted back to the parameter's range: for
        // a linear 0 to 10 range, a pending 0.5 gives 5.
        for (const auto& [param, normalised] : pendingValues)
            if (param->paramID == id)
                denormalised = param->convertFrom0to1 (normalised);
        // Children follow liveValues' sorted id order, matching the framework's own tree.
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", denormalised } }), nullptr);
    }
    return tree;
}

void State::setLiveParams (juce::ValueTree tree)
{
    pendingValues.clear();
    // A whole tree replaces any single values queued before it.
    pendingParams = std::move (tree);
}

void State::setLiveValue (juce::RangedAudioParameter& param, float normalised)
{
    if (pendingParams.isValid())
    {
        // While a whole tree is queued, the single value is written into it instead. A value whose
        // id is missing from that tree is dropped.
        if (auto child = pendingParams.getChildWithProperty ("id", param.paramID); child.isValid())
            child.setProperty ("value", param.convertFrom0to1 (normalised), nullptr);
        return;
    }

    // Repeated sets of one parameter keep only the latest value, so the host is told once per
    // parameter.
    for (auto& [p, value] : pendingValues)
        if (p == &param)
        {
            value = normalised;
            return;
        }
    pendingValues.push_back ({ &param, normalised });
}

} // namespace keldane
