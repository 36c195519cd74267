// Undo/redo, transactions, A/B slots and the pinned bypass.

#include "TestSupport.h"

#include <gtest/gtest.h>

using statetest::slotTraits;

namespace
{
// An instance-wide session field that records undo steps, used next to the per-slot colour.
Traits undoableGlobalField()
{
    return statetest::traits (FieldScope::Session, false, false, true);
}

struct HistoryFixture : ::testing::Test
{
    // attachTo runs in the constructor body, after all members, colour and globalValue included,
    // are constructed.
    HistoryFixture()
    {
        proc.attachTo (state);
        state.onHistoryChanged = [this] { ++historyCalls; };
        state.onSlotChanged = [this] (int) { ++slotCalls; };
    }

    statetest::SixParameterProcessor proc; // outlives the state that listens to it
    State state { "ZOR", 1, 2, UndoScope::PerSlot };
    Field<int> colour { state, "colour", 0, slotTraits() };
    Field<int> globalValue { state, "globalValue", 0, undoableGlobalField() };
    int historyCalls = 0;
    int slotCalls = 0;
};
} // namespace

TEST_F (HistoryFixture, GestureBecomesOneNamedStepAndAnUnchangedOneNone)
{
    // drive's factory value is 0.5, so this gesture changes nothing and records no step.
    proc.drag ("drive", 0.5f); // ends where it started
    EXPECT_EQ (state.undoCount(), 0);
    EXPECT_EQ (historyCalls, 0);

    proc.drag ("drive", 0.7f);
    EXPECT_EQ (state.undoCount(), 1);
    EXPECT_EQ (state.undoName(), "Drive");

    // jumpTo takes an absolute position in the history; 0 undoes every step.
    state.jumpTo (0);
    EXPECT_EQ (state.redoCount(), 1);
    proc.drag ("mix", 0.2f);
    EXPECT_EQ (state.redoCount(), 0) << "a new step empties the redo stack";
    EXPECT_EQ (state.undoName(), "Mix");
}

TEST_F (HistoryFixture, NotUndoableParametersRecordNothing)
{
    // These three parameters are not undoable, so even a changed value records no step.
    proc.drag ("mode", 1.0f);
    proc.drag ("inOut", 0.0f);
    proc.drag ("bypass", 1.0f);
    EXPECT_EQ (state.undoCount(), 0);
}

TEST_F (HistoryFixture, UndoRedoAndJumpToMoveStepNames)
{
    proc.drag ("drive", 0.7f);
    colour.set (3, "Colour");
    proc.drag ("output", 6.0f);
    ASSERT_EQ (state.undoCount(), 3);

    struct Step
    {
        int target;
        int undo, redo;
        const char* undoName;
        const char* redoName;
        float drive, output;
        int colour;
    };
    // target is the number of undo steps after the jump; when nothing is left to undo or redo, the
    // step name is empty. Jumping from 3 to 1 undoes Output and Colour in one call.
    const Step steps[] = {
        { 2, 2, 1, "Colour", "Output", 0.7f, 0.0f, 3 },   // undo
        { 0, 0, 3, "", "Drive", 0.5f, 0.0f, 0 },          // undo everything
        { 3, 3, 0, "Output", "", 0.7f, 6.0f, 3 },         // redo everything
        { 1, 1, 2, "Drive", "Colour", 0.7f, 0.0f, 0 },    // jump back two
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.target);
        state.jumpTo (s.target);
        EXPECT_EQ (state.undoCount(), s.undo);
        EXPECT_EQ (state.redoCount(), s.redo);
        EXPECT_EQ (state.undoName(), s.undoName);
        EXPECT_EQ (state.redoName(), s.redoName);
        EXPECT_NEAR (proc.plain ("drive"), s.drive, 1e-6);
        EXPECT_NEAR (proc.plain ("output"), s.output, 1e-5);
        EXPECT_EQ (colour.get(), s.colour);
    }
}

TEST_F (HistoryFixture, JumpToOutsideTheHistoryDoesNothing)
{
    proc.drag ("drive", 0.7f);
    state.jumpTo (0);
    const int callsBefore = historyCalls;

    // Valid targets are 0..undoCount + redoCount, here 0..1. -1, 2 and 99 lie outside. 0 is the
    // current position, and jumping to it calls no history observer either.
    for (int target : { -1, 0, 2, 99 })
    {
        state.jumpTo (target);
        EXPECT_EQ (state.undoCount(), 0) << target;
        EXPECT_EQ (state.redoCount(), 1) << target;
    }
    EXPECT_EQ (historyCalls, callsBefore);
}

TEST_F (HistoryFixture, TransactionsGroupChangesAndAnUnchangedOneLeavesNoStep)
{
    state.beginTransaction ("Set mode to Mod");
    proc.setPlain ("mode", 1.0f);
    proc.setPlain ("inOut", 1.0f);
    // Inside a transaction, the field's own step name is ignored; the step takes the transaction's
    // name.
    colour.set (4, "inside"); // no step of its own
    state.commitTransaction();
    EXPECT_EQ (state.undoCount(), 1);
    EXPECT_EQ (state.undoName(), "Set mode to Mod");

    state.jumpTo (0);
    ASSERT_EQ (state.redoCount(), 1);
    state.beginTransaction ("Nothing");
    // Inside the transaction, colour goes back to 0, the value it held at begin, so the
    // transaction records nothing. Unlike a new step, it does not clear the redo stack.
    colour.set (0, "inside");
    state.commitTransaction();
    EXPECT_EQ (state.undoCount(), 0);
    EXPECT_EQ (state.redoCount(), 1) << "an unchanged transaction leaves the redo stack alone";

    state.commitTransaction(); // nothing open: nothing happens
    EXPECT_EQ (state.undoCount(), 0);
}

TEST_F (HistoryFixture, SecondBeginRestartsTheTransaction)
{
    state.beginTransaction ("First");
    colour.set (1, {});
    // The second begin replaces the name and takes a new before-state, so undo stops at 1 instead
    // of 0.
    state.beginTransaction ("Second"); // before-state now includes colour 1
    colour.set (2, {});
    state.commitTransaction();
    state.jumpTo (0);
    EXPECT_EQ (colour.get(), 1);
    EXPECT_EQ (state.redoName(), "Second");
}

TEST_F (HistoryFixture, FirstVisitOfSlotBCopiesAAndSlotsKeepTheirOwnValues)
{
    int copiedFrom = -1, copiedTo = -1, listenerCalls = 0;
    state.onSlotCopied = [&] (int from, int to) { copiedFrom = from; copiedTo = to; };
    // The single callback and each listener in the list are both called for a copy.
    state.slotCopyListeners.push_back ([&] (int, int) { ++listenerCalls; });

    proc.setPlain ("drive", 0.8f);
    colour.set (5, {});
    EXPECT_FALSE (state.isSlotInitialized (1));

    // The first visit copies A's parameters and per-slot fields into B; later visits restore each
    // slot's own values.
    state.setActiveSlot (1);
    EXPECT_EQ (state.getActiveSlot(), 1);
    EXPECT_TRUE (state.isSlotInitialized (1));
    EXPECT_EQ (copiedFrom, 0);
    EXPECT_EQ (copiedTo, 1);
    EXPECT_EQ (listenerCalls, 1);
    EXPECT_NEAR (proc.plain ("drive"), 0.8f, 1e-6);
    EXPECT_EQ (colour.get(), 5);

    proc.setPlain ("drive", 0.1f);
    colour.set (6, {});
    state.setActiveSlot (0);
    EXPECT_NEAR (proc.plain ("drive"), 0.8f, 1e-6);
    EXPECT_EQ (colour.get(), 5);
    state.setActiveSlot (1);
    EXPECT_NEAR (proc.plain ("drive"), 0.1f, 1e-6);
    EXPECT_EQ (colour.get(), 6);
    EXPECT_EQ (listenerCalls, 1) << "the second visit copies nothing";
}

TEST_F (HistoryFixture, OutOfRangeSlotsAreIgnored)
{
    // With two slots only 0 and 1 are valid; 0 is already active, so no slot-changed call is made.
    for (int slot : { -1, 0, 2, 26 })
        state.setActiveSlot (slot);
    EXPECT_EQ (state.getActiveSlot(), 0);
    EXPECT_EQ (slotCalls, 0);

    // Same source and target, a negative source and an out-of-range target are all ignored, so B
    // stays uninitialized.
    state.copySlot (0, 0, "x");
    state.copySlot (-1, 1, "x");
    state.copySlot (0, 2, "x");
    EXPECT_FALSE (state.isSlotInitialized (1));
}

TEST_F (HistoryFixture, CopySlotRecordsAStepOnlyOntoAnInitializedTarget)
{
    proc.setPlain ("drive", 0.9f);
    // Copying onto a slot never visited initializes it, and records no step.
    state.copySlot (0, 1, "Copy A to B");
    EXPECT_TRUE (state.isSlotInitialized (1));

    state.setActiveSlot (1);
    EXPECT_EQ (state.undoCount(), 0) << "copying onto a never-written slot records nothing";
    EXPECT_NEAR (proc.plain ("drive"), 0.9f, 1e-6);

    state.setActiveSlot (0);
    proc.setPlain ("drive", 0.3f);
    // B is now initialized, so the copy records a step, and with one history per slot that step
    // goes into B's history.
    state.copySlot (0, 1, "Copy A to B");
    EXPECT_EQ (state.undoCount(), 0) << "the step goes to B's history";

    state.setActiveSlot (1);
    EXPECT_EQ (state.undoCount(), 1);
    EXPECT_EQ (state.undoName(), "Copy A to B");
    EXPECT_NEAR (proc.plain ("drive"), 0.3f, 1e-6);
    state.jumpTo (0);
    EXPECT_NEAR (proc.plain ("drive"), 0.9f, 1e-6);
}

TEST_F (HistoryFixture, CopyOntoTheActiveSlotUpdatesTheLiveParameters)
{
    state.setActiveSlot (1);
    state.setActiveSlot (0);
    proc.setPlain ("drive", 0.25f);
    state.setActiveSlot (1);
    // The copy targets the active slot, so the new values reach the live parameters at once.
    state.copySlot (0, 1, "Copy A to B");
    EXPECT_NEAR (proc.plain ("drive"), 0.25f, 1e-6);
}

TEST_F (HistoryFixture, BypassStaysPinnedThroughSlotsUndoAndRedo)
{
    // Bypass keeps its live value through slot switches, undo, redo and copies; each check sets it
    // to a value the stored state does not hold.
    proc.setPlain ("bypass", 1.0f);
    proc.drag ("drive", 0.7f);
    state.setActiveSlot (1);
    proc.drag ("drive", 0.2f);
    EXPECT_EQ (proc.plain ("bypass"), 1.0f);

    proc.setPlain ("bypass", 0.0f);
    state.jumpTo (0); // undo in B
    EXPECT_NEAR (proc.plain ("drive"), 0.7f, 1e-6);
    EXPECT_EQ (proc.plain ("bypass"), 0.0f);

    proc.setPlain ("bypass", 1.0f);
    state.jumpTo (1); // redo
    EXPECT_NEAR (proc.plain ("drive"), 0.2f, 1e-6);
    EXPECT_EQ (proc.plain ("bypass"), 1.0f);

    proc.setPlain ("bypass", 0.0f);
    state.setActiveSlot (0);
    EXPECT_NEAR (proc.plain ("drive"), 0.7f, 1e-6);
    EXPECT_EQ (proc.plain ("bypass"), 0.0f);
    state.copySlot (1, 0, "Copy B to A");
    EXPECT_EQ (proc.plain ("bypass"), 0.0f);
}

TEST_F (HistoryFixture, UndoInBLeavesAAloneButRestoresGlobal)
{
    colour.set (1, "A colour");
    proc.drag ("drive", 0.6f);
    state.setActiveSlot (1);

    // The step recorded in B includes the GLOBAL tree, so undoing in B restores globalValue even
    // though it is shared across slots.
    globalValue.set (9, "Global");
    colour.set (2, "B colour");
    EXPECT_EQ (state.undoCount(), 2);

    state.jumpTo (0);
    EXPECT_EQ (colour.get(), 1) << "B's colour before its own changes (copied from A)";
    EXPECT_EQ (globalValue.get(), 0) << "GLOBAL restored from B's step";

    state.setActiveSlot (0);
    EXPECT_EQ (colour.get(), 1);
    EXPECT_NEAR (proc.plain ("drive"), 0.6f, 1e-6);
    EXPECT_EQ (state.undoCount(), 2) << "A's history untouched";
}

TEST_F (HistoryFixture, ObserverChangesDuringUndoRecordNoStep)
{
    Field<int> follower { state, "follower", 0, slotTraits() };
    // The follower's set made from the observer records its own step here, but during undo it is
    // not recorded.
    colour.onChange = [&] (int v) { follower.set (v + 1, "Follower"); };

    colour.set (2, "Colour");
    ASSERT_EQ (state.undoCount(), 2); // colour, then follower's own step
    state.jumpTo (0);                 // colour back to 0: its observer sets follower to 1
    EXPECT_EQ (follower.get(), 1);
    EXPECT_EQ (state.undoCount(), 0);
    EXPECT_EQ (state.redoCount(), 2);
}

TEST (SlotLetters, Table)
{
    // Slots 0..25 map to A..Z; beyond that, the name is the slot number plus one in decimal.
    const std::pair<int, const char*> cases[] = { { 0, "A" }, { 1, "B" }, { 25, "Z" }, { 26, "27" }, { 99, "100" } };
    for (const auto& [slot, letter] : cases)
        EXPECT_EQ (State::slotLetter (slot), letter) << slot;
}

TEST (WorldHistory, SlotSwitchAndCopyAreNamedSteps)
{
    statetest::SixParameterProcessor proc;
    // World scope keeps one history for all three slots, so a slot switch and a copy become named
    // steps even when an empty name is passed.
    State state ("W", 1, 3, UndoScope::World);
    proc.attachTo (state);
    Field<int> colour { state, "colour", 0, slotTraits() };

    colour.set (1, "Colour");
    state.setActiveSlot (2);
    EXPECT_EQ (state.undoName(), "Slot C");
    state.copySlot (2, 1, {});
    EXPECT_EQ (state.undoName(), "Copy C to B");
    EXPECT_EQ (state.undoCount(), 3);

    // Undoing the copy and the switch returns to slot A and makes C uninitialized again.
    state.jumpTo (1); // back to before the switch
    EXPECT_EQ (state.getActiveSlot(), 0);
    EXPECT_FALSE (state.isSlotInitialized (2));
    EXPECT_EQ (colour.get(), 1);
}
