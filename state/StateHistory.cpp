// Undo history, transactions and the A/B slots of keldane::State.

#include "State.h"

namespace keldane
{

// Indices 0 to 25 become the letters A to Z. Any other index falls back to its 1-based number, so
// slot 26 is named "27".
juce::String State::slotLetter (int slot)
{
    if (slot >= 0 && slot <= 25)
        return juce::String::charToString (static_cast<juce::juce_wchar> ('A' + slot));
    return juce::String (slot + 1);
}

int State::historyIndex() const
{
    // In World scope every slot shares history 0. In PerSlot scope each slot walks its own
    // undo/redo pair, chosen by the active slot, so switching slots changes which stacks
    // undoCount, undoName and jumpTo see.
    return undoScope == UndoScope::World ? 0 : activeSlot;
}

// Takes no lock itself; the callers hold it.
std::vector<State::Snapshot>& State::undoStack()
{
    return undoStacks[static_cast<size_t> (historyIndex())];
}

std::vector<State::Snapshot>& State::redoStack()
{
    return redoStacks[static_cast<size_t> (historyIndex())];
}

int State::undoCount() const
{
    const LockScope sl (*this);
    return static_cast<int> (undoStacks[static_cast<size_t> (historyIndex())].size());
}

int State::redoCount() const
{
    const LockScope sl (*this);
    return static_cast<int> (redoStacks[static_cast<size_t> (historyIndex())].size());
}

juce::String State::undoName() const
{
    const LockScope sl (*this);
    const auto& stack = undoStacks[static_cast<size_t> (historyIndex())];
    return stack.empty() ? juce::String() : stack.back().name;
}

juce::String State::redoName() const
{
    const LockScope sl (*this);
    const auto& stack = redoStacks[static_cast<size_t> (historyIndex())];
    return stack.empty() ? juce::String() : stack.back().name;
}

// Bit i is set for each initialized slot i, and only the first 32 slots are represented. For
// example, slots 0 and 2 initialized give 0b101 = 5.
std::uint32_t State::initializedMask() const
{
    std::uint32_t mask = 0;
    for (size_t i = 0; i < slotInitialized.size() && i < 32; ++i)
        if (slotInitialized[i])
            mask |= 1u << i;
    return mask;
}

//==============================================================================
juce::ValueTree State::captureSlotParams (int slot) const
{
    // The active slot's values live in the parameter state, and its stored tree may be stale.
    // Other slots return a copy of their stored tree, or an invalid tree if they never had one.
    if (slot == activeSlot && parameterState != nullptr)
        return liveParams();

    const auto& stored = slotParamTrees[static_cast<size_t> (slot)];
    return stored.isValid() ? stored.createCopy() : juce::ValueTree();
}

State::Snapshot State::captureSlotSnapshot (int slot) const
{
    // In World scope a step always holds every slot, so the slot argument only matters in PerSlot
    // scope.
    if (undoScope == UndoScope::World)
        return captureWorldSnapshot();

    Snapshot s;
    s.global = globalTree.createCopy();
    s.slotFields = slotFieldTrees[static_cast<size_t> (slot)].createCopy();
    s.params = captureSlotParams (slot);
    return s;
}

State::Snapshot State::captureSnapshot() const
{
    return captureSlotSnapshot (activeSlot);
}

// s.params repeats the active slot's entry of allSlotParams.
State::Snapshot State::captureWorldSnapshot() const
{
    Snapshot s;
    s.global = globalTree.createCopy();
    s.slotFields = slotFieldTrees[static_cast<size_t> (activeSlot)].createCopy();
    s.activeSlot = activeSlot;
    s.initializedMask = initializedMask();

    for (int i = 0; i < getSlotCount(); ++i)
    {
        s.allSlotFields.push_back (slotFieldTrees[static_cast<size_t> (i)].createCopy());
        s.allSlotParams.push_back (captureSlotParams (i));
    }

    s.params = s.allSlotParams[static_cast<size_t> (activeSlot)];
    return s;
}

// A new step discards the redo entries of that history, since they no longer follow from the
// current state.
void State::pushStep (Snapshot snapshot, int history)
{
    undoStacks[static_cast<size_t> (history)].push_back (std::move (snapshot));
    redoStacks[static_cast<size_t> (history)].clear();
}

// Lets commitTransaction drop transactions that changed nothing. PerSlot compares the global tree,
// the active slot's fields and the live parameters (skipped without a parameter state). World also
// requires the same active slot and slot count, and compares every slot.
bool State::stateMatches (const Snapshot& s) const
{
    if (! globalTree.isEquivalentTo (s.global))
        return false;

    if (undoScope == UndoScope::PerSlot)
    {
        if (! slotFieldTrees[static_cast<size_t> (activeSlot)].isEquivalentTo (s.slotFields))
            return false;
        return parameterState == nullptr || liveParams().isEquivalentTo (s.params);
    }

    if (s.activeSlot != activeSlot || s.allSlotFields.size() != slotFieldTrees.size()
        || s.allSlotParams.size() != slotFieldTrees.size())
        return false;

    for (int i = 0; i < getSlotCount(); ++i)
    {
        const auto idx = static_cast<size_t> (i);
        if (! slotFieldTrees[idx].isEquivalentTo (s.allSlotFields[idx]))
            return false;

        const auto mine = captureSlotParams (i);
        const auto& theirs = s.allSlotParams[idx];
        // Two invalid parameter trees count as equal; one valid and one invalid differ.
        if (mine.isValid() != theirs.isValid() || (mine.isValid() && ! mine.isEquivalentTo (theirs)))
            return false;
    }
    return true;
}

//==============================================================================
void State::beginTransaction (const juce::String& name)
{
    const LockScope sl (*this);
    // While a snapshot is being applied, changes made by observers must not open new history
    // steps.
    if (applyingSnapshot)
        return;

    pendingBefore = captureSnapshot();
    pendingBefore.name = name;
    transactionOpen = true;
}

void State::commitTransaction()
{
    const LockScope sl (*this);
    if (! transactionOpen)
        return;

    transactionOpen = false;
    if (stateMatches (pendingBefore))
        return;

    // The step goes to the history selected at commit time.
    pushStep (pendingBefore, historyIndex());
    notifyCallback (onHistoryChanged);
}

void State::recordPreChange (const juce::String& name)
{
    const LockScope sl (*this);
    // Inside an open transaction the change is already covered by the snapshot taken at
    // beginTransaction.
    if (applyingSnapshot || transactionOpen)
        return;

    auto s = captureSnapshot();
    s.name = name;
    pushStep (std::move (s), historyIndex());
    notifyCallback (onHistoryChanged);
}

// n is the undo depth to end at, from 0 to undo size plus redo size. For example, with 3 undo and
// 2 redo entries, any n from 0 to 5 except 3 moves.
void State::jumpTo (int n)
{
    const LockScope sl (*this);

    auto& undo = undoStack();
    auto& redo = redoStack();
    auto u = static_cast<int> (undo.size());
    const auto r = static_cast<int> (redo.size());

    if (n < 0 || n == u || n > u + r)
        return;

    // The working snapshot travels through the stacks; each entry keeps the name of its step.
    auto working = captureSnapshot();

    while (u > n)
    {
        auto top = std::move (undo.back());
        undo.pop_back();
        working.name = top.name;
        redo.push_back (std::move (working));
        working = std::move (top);
        --u;
    }

    while (u < n)
    {
        auto top = std::move (redo.back());
        redo.pop_back();
        working.name = top.name;
        undo.push_back (std::move (working));
        working = std::move (top);
        ++u;
    }

    // Only the final state is applied, so observers never see the intermediate steps.
    applySnapshot (working);
    notifyCallback (onHistoryChanged);
}

//==============================================================================
void State::makeLiveParameters (const juce::ValueTree& tree)
{
    // The framework keeps and edits the tree it is given: hand it a copy of its own.
    auto copy = tree.createCopy();
    // Parameters that are not per-slot keep their live values, so restoring a slot or a snapshot
    // leaves them unchanged.
    pinSharedParamsInto (copy);
    setLiveParams (copy);
}

void State::pinSharedParamsInto (juce::ValueTree& tree) const
{
    if (parameterState == nullptr)
        return;

    juce::ValueTree live;

    for (const auto& [id, traits] : parameterTraitsMap)
    {
        if (traits.perSlot)
            continue;

        // The live tree is read only once a shared parameter is found, and then only once.
        if (! live.isValid())
            live = liveParams();

        const auto source = live.getChildWithProperty ("id", id);
        if (! source.isValid() || ! source.hasProperty ("value"))
            continue;

        // Ids missing from either tree are skipped.
        auto target = tree.getChildWithProperty ("id", id);
        if (target.isValid())
            target.setProperty ("value", source.getProperty ("value"), nullptr);
    }
}

// Runs under the caller's lock; jumpTo holds it. onSlotChanged fires only after applyingSnapshot
// is cleared, so its handlers may record history again.
void State::applySnapshot (const Snapshot& s)
{
    applyingSnapshot = true;

    globalTree.copyPropertiesAndChildrenFrom (s.global, nullptr);

    if (undoScope == UndoScope::World)
    {
        applyWorldSnapshot (s);
    }
    else
    {
        // A PerSlot step records no slot. It goes into the active slot, which is the slot whose
        // history is being walked.
        slotFieldTrees[static_cast<size_t> (activeSlot)].copyPropertiesAndChildrenFrom (s.slotFields, nullptr);
        // A step captured while the slot had no parameter tree leaves the live parameters as they
        // are.
        if (parameterState != nullptr && s.params.isValid())
            makeLiveParameters (s.params);
    }

    refreshAllObservers();
    applyingSnapshot = false;

    if (onSlotChanged)
        onSlotChanged (activeSlot);
}

void State::applyWorldSnapshot (const Snapshot& s)
{
    // Only the slots both sides have are restored, so a snapshot with a different slot count still
    // applies.
    const auto n = juce::jmin (s.allSlotFields.size(), slotFieldTrees.size());
    for (size_t i = 0; i < n; ++i)
    {
        slotFieldTrees[i].copyPropertiesAndChildrenFrom (s.allSlotFields[i], nullptr);
        const auto& params = i < s.allSlotParams.size() ? s.allSlotParams[i] : juce::ValueTree();
        slotParamTrees[i] = params.isValid() ? params.createCopy() : juce::ValueTree();
    }

    // Slot i reads bit i % 32 of the restored mask.
    for (size_t i = 0; i < slotInitialized.size(); ++i)
        slotInitialized[i] = ((s.initializedMask >> (i % 32)) & 1u) != 0;

    // saveCurrent is false so that the live values of the slot being left do not overwrite the
    // stored tree just restored for it. If the slot stays the same, the live parameters are
    // reloaded from its restored tree instead; a negative activeSlot also takes this branch.
    if (s.activeSlot >= 0 && s.activeSlot != activeSlot)
    {
        applyActiveSlot (s.activeSlot, false);
    }
    else if (parameterState != nullptr && slotParamTrees[static_cast<size_t> (activeSlot)].isValid())
    {
        makeLiveParameters (slotParamTrees[static_cast<size_t> (activeSlot)]);
    }
}

// Takes no lock, records no history and fires no onSlotChanged; setActiveSlot and
// applyWorldSnapshot add those as needed. The order matters: the outgoing slot's values are saved,
// and an uninitialized target is filled from it, while activeSlot still names the old slot.
void State::applyActiveSlot (int slot, bool saveCurrent)
{
    if (slot < 0 || slot >= getSlotCount() || slot == activeSlot)
        return;

    if (saveCurrent && parameterState != nullptr)
        slotParamTrees[static_cast<size_t> (activeSlot)] = liveParams();

    // The first visit to a slot starts it as a copy of the slot being left.
    if (! slotInitialized[static_cast<size_t> (slot)])
        copySlotData (activeSlot, slot);

    activeSlot = slot;

    // A target slot without a stored tree keeps the current live values.
    if (parameterState != nullptr && slotParamTrees[static_cast<size_t> (slot)].isValid())
        makeLiveParameters (slotParamTrees[static_cast<size_t> (slot)]);

    refreshAllObservers();
}

void State::copySlotData (int from, int to)
{
    const auto src = static_cast<size_t> (from);
    const auto dst = static_cast<size_t> (to);

    // Copying from the active slot first stores its live values, so the copy carries the current
    // parameters.
    if (parameterState != nullptr && from == activeSlot)
        slotParamTrees[src] = liveParams();

    slotFieldTrees[dst].copyPropertiesAndChildrenFrom (slotFieldTrees[src], nullptr);
    slotParamTrees[dst] = slotParamTrees[src].isValid() ? slotParamTrees[src].createCopy() : juce::ValueTree();
    slotInitialized[dst] = true;

    // onSlotCopied runs first, then each non-empty listener in turn.
    if (onSlotCopied)
        onSlotCopied (from, to);
    for (auto& listener : slotCopyListeners)
        if (listener)
            listener (from, to);
}

void State::setActiveSlot (int slot)
{
    const LockScope sl (*this);

    if (slot < 0 || slot >= getSlotCount() || slot == activeSlot)
        return;

    // In World scope a slot switch is an undoable step named after its target, for example "Slot
    // B" for slot 1. PerSlot switches record nothing, since each slot keeps its own stacks.
    if (undoScope == UndoScope::World && ! applyingSnapshot)
    {
        auto s = captureWorldSnapshot();
        s.name = "Slot " + slotLetter (slot);
        pushStep (std::move (s), 0);
    }

    applyActiveSlot (slot, true);

    // Notified in both scopes, because in PerSlot scope the undo and redo counts now come from
    // another slot's stacks.
    notifyCallback (onHistoryChanged);
    if (onSlotChanged)
        onSlotChanged (activeSlot);
}

void State::copySlot (int from, int to, const juce::String& name)
{
    const LockScope sl (*this);

    if (from < 0 || to < 0 || from >= getSlotCount() || to >= getSlotCount() || from == to)
        return;

    if (! applyingSnapshot)
    {
        bool pushed = false;

        if (undoScope == UndoScope::World)
        {
            auto s = captureWorldSnapshot();
            // With no name given, copying slot 0 to slot 2 is named "Copy A to C".
            s.name = name.isNotEmpty() ? name : "Copy " + slotLetter (from) + " to " + slotLetter (to);
            pushStep (std::move (s), 0);
            pushed = true;
        }
        else if (slotInitialized[static_cast<size_t> (to)])
        {
            auto s = captureSlotSnapshot (to);
            s.name = name;
            pushStep (std::move (s), to);
            pushed = true;
        }

        if (pushed)
            notifyCallback (onHistoryChanged);
    }

    copySlotData (from, to);

    // When the target is the active slot, the copied tree becomes the live parameters.
    if (to == activeSlot && parameterState != nullptr && slotParamTrees[static_cast<size_t> (to)].isValid())
        makeLiveParameters (slotParamTrees[static_cast<size_t> (to)]);

    refreshAllObservers();
    if (onSlotChanged)
        onSlotChanged (activeSlot);
}

} // namespace keldane
