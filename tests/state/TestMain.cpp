// The state tests run on JUCE's message thread: this thread creates the message manager, so
// timers and posted calls run when a test pumps the message loop (statetest::pumpMessages).

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{
class MessageThreadEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment());
    return RUN_ALL_TESTS();
}
