// Fields: get/set/clamp/observers, scopes, factory defaults and parameter traits.

#include "TestSupport.h"

#include <gtest/gtest.h>

using keldane::FactoryScope;
using statetest::traits;

namespace
{
// Two slots with one undo history per slot; each test builds its fields on this state.
struct FieldFixture : ::testing::Test
{
    State state { "T", 1, 2, UndoScope::PerSlot };
};

} // namespace

TEST_F (FieldFixture, SettingTheValueItAlreadyReadsDoesNothing)
{
    // The flags make this an undoable instance-wide session field, the same flags the clamp table
    // uses.
    Field<int> f (state, "level", 3, traits (FieldScope::Session, false, false, true));
    int calls = 0;
    f.onChange = [&] (int) { ++calls; };

    // set compares against what get() reads, here the default because the key is absent, so it
    // writes nothing, records no step and calls no observer.
    f.set (3, "Level"); // equal to the default while the key is absent

    EXPECT_EQ (state.undoCount(), 0);
    EXPECT_EQ (calls, 0);

    // The key was never written.
    juce::MemoryBlock chunk;
    state.writeSession (chunk);
    // An instance-wide session field is stored under the GLOBAL child of the session tree, so that
    // is where an unwanted write would show up.
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    EXPECT_FALSE (tree.getChildWithName ("GLOBAL").hasProperty ("level"));
}

TEST_F (FieldFixture, SetGetClampAndObserverTable)
{
    struct Case
    {
        const char* what;
        int stored;    // written with set()
        int expected;  // what get() then reads
        int callbacks; // observer calls for this set
        int steps;     // undo steps recorded by this set
    };
    // A clamped, undoable field with range 0..10, default 5.
    Field<int> f (state, "amount", 5, traits (FieldScope::Session, false, false, true), std::nullopt, std::pair { 0, 10 });
    int calls = 0, last = -1;
    f.onChange = [&] (int v) { ++calls; last = v; };

    const Case cases[] = {
        { "inside the range", 7, 7, 1, 1 },
        { "same value again", 7, 7, 0, 0 },
        { "above the range", 42, 10, 1, 1 },
        { "above again: clamps to the same value", 99, 10, 0, 0 },
        { "below the range", -3, 0, 1, 1 },
        { "back to the default", 5, 5, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int callsBefore = calls, stepsBefore = state.undoCount();
        f.set (c.stored, "Amount");
        EXPECT_EQ (f.get(), c.expected);
        EXPECT_EQ (calls - callsBefore, c.callbacks);
        EXPECT_EQ (state.undoCount() - stepsBefore, c.steps);
        // The observer receives the clamped value, not the one passed to set.
        if (c.callbacks > 0)
        {
            EXPECT_EQ (last, c.expected);
        }
    }
    EXPECT_EQ (state.undoName(), "Amount");
}

TEST_F (FieldFixture, StoredValueOutsideTheClampReadsClamped)
{
    // Range 0..10, but the writer's field has no range, so its chunk can hold a value outside it.
    Field<int> f (state, "amount", 5, traits (FieldScope::Session), std::nullopt, std::pair { 0, 10 });

    // Another source (a session chunk) holds 50 for this key.
    State writer ("T", 1, 2, UndoScope::PerSlot);
    Field<int> w (writer, "amount", 5, traits (FieldScope::Session));
    w.set (50, {});
    juce::MemoryBlock chunk;
    writer.writeSession (chunk);
    ASSERT_TRUE (state.readSession (chunk.getData(), (int) chunk.getSize()));

    // The clamp is also applied when reading, so the 50 from the chunk reads as 10.
    EXPECT_EQ (f.get(), 10);
}

TEST_F (FieldFixture, BoolClampAndScopesResolveToTheirTrees)
{
    // A range of true..true forces the field to read true whatever is set.
    Field<bool> forcedOn (state, "forcedOn", true, traits (FieldScope::Transient), std::nullopt, std::pair { true, true });
    forcedOn.set (false, {});
    EXPECT_TRUE (forcedOn.get());

    Field<int> perSlot (state, "slotValue", 0, traits (FieldScope::Session, true));
    Field<int> global (state, "globalValue", 0, traits (FieldScope::Session));
    perSlot.set (1, {});
    global.set (1, {});
    // Because B is a copy of A, perSlot is 1 there before it is set to 2.
    state.setActiveSlot (1); // first visit copies slot A
    perSlot.set (2, {});
    global.set (2, {});
    state.setActiveSlot (0);

    EXPECT_EQ (perSlot.get(), 1) << "per-slot value follows the slot";
    EXPECT_EQ (global.get(), 2) << "instance-wide value is shared";
}

TEST_F (FieldFixture, RefreshCallsAnObserverOnlyForAChangedValue)
{
    Field<int> f (state, "n", 0, traits (FieldScope::Session));
    int calls = 0;
    f.onChange = [&] (int) { ++calls; };

    State writer ("T", 1, 2, UndoScope::PerSlot);
    Field<int> w (writer, "n", 0, traits (FieldScope::Session));
    w.set (4, {});
    juce::MemoryBlock chunk;
    writer.writeSession (chunk);

    ASSERT_TRUE (state.readSession (chunk.getData(), (int) chunk.getSize())); // refresh inside
    // Refresh calls the observer only when the value differs from the one last reported, so the
    // second refresh makes no call.
    EXPECT_EQ (calls, 1);
    state.refreshAllObservers();
    EXPECT_EQ (calls, 1);
}

TEST_F (FieldFixture, MirroredFieldKeepsAnAtomicCopy)
{
    // Default traits except mirrored; the copy already holds the default before any set.
    Field<int> f (state, "m", 2, [] { Traits t; t.mirrored = true; return t; }());
    EXPECT_EQ (f.getMirrored(), 2);
    f.set (9, {});
    EXPECT_EQ (f.getMirrored(), 9);
}

TEST_F (FieldFixture, FactoryDefaultsBySessionAndPresetScope)
{
    statetest::TempFolder temp;
    // Gives the app-configuration scope a temporary file, so the preset-scope reset below has
    // somewhere to save to.
    state.setAppConfigFile (temp.folder.getChildFile ("config.xml"), 0);

    Field<int> session (state, "session", 0, traits (FieldScope::Session), 7);
    Field<int> sticky (state, "sticky", 0, traits (FieldScope::Session, false, false, false, true), 7);
    Field<int> slotValue (state, "slotValue", 0, traits (FieldScope::Session, true), 7);
    Field<int> app (state, "app", 0, traits (FieldScope::AppConfig), 7);
    Field<int> appInPreset (state, "appInPreset", 0, traits (FieldScope::AppConfig, false, true), 7);
    Field<int> transient (state, "transient", 0, traits (FieldScope::Transient), 7);

    slotValue.set (3, {});
    state.setActiveSlot (1); // B is a copy of A (3)
    // A session-scope reset sets plain session fields to their factory value 7. It keeps sticky
    // fields, resets only the active slot's per-slot values, and leaves AppConfig and Transient
    // fields alone.
    state.applyFactoryDefaults (FactoryScope::Session);

    EXPECT_EQ (session.get(), 7);
    EXPECT_EQ (sticky.get(), 0);
    EXPECT_EQ (slotValue.get(), 7) << "active slot reset";
    EXPECT_EQ (app.get(), 0);
    EXPECT_EQ (transient.get(), 0);
    state.setActiveSlot (0);
    EXPECT_EQ (slotValue.get(), 3) << "other slot untouched";

    // A preset-scope reset resets only the AppConfig fields marked as part of a preset, and writes
    // the configuration file.
    state.applyFactoryDefaults (FactoryScope::Preset);
    EXPECT_EQ (appInPreset.get(), 7);
    EXPECT_EQ (app.get(), 0);
    const auto xml = juce::parseXML (temp.folder.getChildFile ("config.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("appInPreset"), "7") << "the configuration was saved";
}

TEST (ParameterTraits, DefaultsAndFactoryResetOfTheSixParameters)
{
    statetest::SixParameterProcessor proc; // outlives the state that listens to it
    State state ("ZOR", 1, 2, UndoScope::PerSlot);
    // An id the state does not know gets these traits: per-slot, in preset and undoable, but not
    // mirrored and not sticky.
    const auto unknown = state.parameterTraits ("nothing");
    EXPECT_TRUE (unknown.perSlot && unknown.inPreset && unknown.undoable);
    EXPECT_FALSE (unknown.mirrored || unknown.sticky);

    proc.attachTo (state);

    // Moves each of the six parameters away from its factory value, so the reset's effect on each
    // can be seen.
    proc.setPlain ("drive", 0.9f);
    proc.setPlain ("mix", 0.1f);
    proc.setPlain ("output", -6.0f);
    proc.setPlain ("mode", 1.0f);
    proc.setPlain ("inOut", 0.0f);
    proc.setPlain ("bypass", 1.0f);

    state.applyFactoryDefaults (FactoryScope::Session);

    EXPECT_FLOAT_EQ (proc.plain ("drive"), 0.5f);
    EXPECT_FLOAT_EQ (proc.plain ("mix"), 0.5f);
    EXPECT_FLOAT_EQ (proc.plain ("output"), 0.0f);
    EXPECT_FLOAT_EQ (proc.plain ("mode"), 0.0f);
    EXPECT_FLOAT_EQ (proc.plain ("inOut"), 1.0f);
    EXPECT_FLOAT_EQ (proc.plain ("bypass"), 1.0f) << "bypass has no factory value and no traits";

    proc.setPlain ("bypass", 1.0f);
    state.applyFactoryDefaults (FactoryScope::Preset);
    EXPECT_FLOAT_EQ (proc.plain ("bypass"), 1.0f);
}

TEST (ParameterTraits, AttachResetsParametersToTheirFactoryValues)
{
    statetest::SixParameterProcessor proc;
    State state ("ZOR", 1, 2, UndoScope::PerSlot);
    proc.setPlain ("drive", 0.8f);
    // Attaching resets the parameters, so the 0.8 set before it does not survive.
    proc.attachTo (state);
    EXPECT_FLOAT_EQ (proc.plain ("drive"), 0.5f);
}
