// Window-size memory: the worked examples, with the screen areas passed in.

#include "ZorState.h"

#include <gtest/gtest.h>

using keldane::WindowSizeMemory;

namespace
{
// The editor's limits: default 972, minimum 729, maximum 1920, aspect 2430/950.
const WindowSizeMemory::Limits editor { 972, 729, 1920, 2430.0 / 950.0 };
} // namespace

TEST (WindowSizeMemory, WorkedExamples)
{
    struct Case
    {
        const char* what;
        WindowSizeMemory::Scope scope;
        bool remember;
        int windowWidth, instanceWidth;
        juce::Rectangle<int> area;
        int expected;
    };
    using S = WindowSizeMemory::Scope;
    // Heights are checked as roundToInt(width × 950/2430), so 921 gives 360. A remembered 3000
    // clamps to the maximum 1920 and 500 rises to the minimum 729. With remember off, per-instance
    // still uses windowWidth 1100, and an instance width of 1000 beats it. App-wide ignores
    // windowWidth when remember is off and ignores the instance width when it is on. A 400-wide
    // screen still gets 729.
    const Case cases[] = {
        { "nothing remembered, 1440x875", S::PerInstance, true, 0, 0, { 0, 0, 1440, 875 }, 972 },
        { "nothing remembered, 1024x600", S::PerInstance, true, 0, 0, { 0, 0, 1024, 600 }, 921 },
        { "remembered 3000 on 1920x1050", S::PerInstance, true, 0, 3000, { 0, 0, 1920, 1050 }, 1920 },
        { "remembered 500", S::PerInstance, true, 0, 500, { 0, 0, 1920, 1050 }, 729 },
        { "make-default width, remember off", S::PerInstance, false, 1100, 0, { 0, 0, 1920, 1050 }, 1100 },
        { "instance width wins", S::PerInstance, true, 1100, 1000, { 0, 0, 1920, 1050 }, 1000 },
        { "app-wide, remember off", S::AppWide, false, 1100, 0, { 0, 0, 1920, 1050 }, 972 },
        { "app-wide, remember on", S::AppWide, true, 1100, 1000, { 0, 0, 1920, 1050 }, 1100 },
        { "tiny screen: never below the minimum", S::PerInstance, true, 0, 0, { 0, 0, 400, 300 }, 729 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZorState state;
        auto& memory = state.windowSize;
        // Every setting is written before startSize, which reads them all at once.
        memory.scope = c.scope;
        memory.rememberWindowSize.set (c.remember, {});
        memory.windowWidth.set (c.windowWidth, {});
        memory.instanceWindowWidth.set (c.instanceWidth, {});

        // Besides returning the size, startSize records the chosen width as currentWidth, and
        // defaultWidth stays the editor's 972.
        const auto size = memory.startSize (editor, c.area);
        EXPECT_EQ (size.x, c.expected);
        EXPECT_EQ (size.y, juce::roundToInt (c.expected / editor.aspect));
        EXPECT_EQ (memory.currentWidth, c.expected);
        EXPECT_EQ (memory.defaultWidth, 972);
    }
}

TEST (WindowSizeMemory, ProductStartsPerInstance)
{
    ZorState state;
    EXPECT_EQ (state.windowSize.scope, WindowSizeMemory::Scope::PerInstance);
}

TEST (WindowSizeMemory, ResizesAreRememberedWhereTheScopeSays)
{
    ZorState state;
    auto& memory = state.windowSize;

    // Before any startSize there is no current width, so resizes are not stored.
    memory.noteResize (1000);
    EXPECT_EQ (memory.instanceWindowWidth.get(), 0) << "nothing before the editor opened";

    memory.startSize (editor, { 0, 0, 1920, 1050 });
    // A resize to the width startSize just chose (972 on 1920x1050) is not a user resize and
    // stores nothing.
    memory.noteResize (972);
    EXPECT_EQ (memory.instanceWindowWidth.get(), 0) << "the width just chosen is not a resize";

    memory.noteResize (1200);
    EXPECT_EQ (memory.instanceWindowWidth.get(), 1200);
    // In per-instance scope only the instance width changes.
    EXPECT_EQ (memory.windowWidth.get(), 0);
    // Storing a width records no undo step.
    EXPECT_EQ (state.undoCount(), 0);

    memory.scope = WindowSizeMemory::Scope::AppWide;
    memory.rememberWindowSize.set (false, {});
    // In app-wide scope with remember off, resizes are not written to windowWidth.
    memory.noteResize (1300);
    EXPECT_EQ (memory.windowWidth.get(), 0);
    memory.rememberWindowSize.set (true, {});
    memory.noteResize (1400);
    EXPECT_EQ (memory.windowWidth.get(), 1400);
}

TEST (WindowSizeMemory, InstanceWidthTravelsWithTheSession)
{
    ZorState a;
    a.windowSize.startSize (editor, { 0, 0, 1920, 1050 });
    a.windowSize.noteResize (1111);
    juce::MemoryBlock chunk;
    // Only the instance width is carried in the session: b starts at 1111 without any memory
    // settings of its own.
    a.writeSession (chunk);

    ZorState b;
    ASSERT_TRUE (b.readSession (chunk.getData(), (int) chunk.getSize()));
    EXPECT_EQ (b.windowSize.startSize (editor, { 0, 0, 1920, 1050 }).x, 1111);
}
