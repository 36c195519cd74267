/*
 * A lock-guarded table of handlers by name, shared process-wide through one lazily created
 * instance.
 */
#include "plugin/DevCommands.h"

namespace keldane::e2e
{

DevCommands& DevCommands::instance()
{
    static DevCommands registry;
    return registry;
}

void DevCommands::add (const juce::String& name, Handler handler)
{
    const juce::ScopedLock sl (lock);
    commands[name] = std::move (handler);
}

void DevCommands::remove (const juce::String& name)
{
    const juce::ScopedLock sl (lock);
    commands.erase (name);
}

bool DevCommands::contains (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);
    return commands.count (name) > 0;
}

DevCommands::Reply DevCommands::run (const juce::String& name, const juce::String& argument) const
{
    Handler handler;
    {
        // The handler is copied under the lock and run after the lock is released, so a long
        // command does not block other threads that add or remove commands, and a removal during
        // the run leaves the copy intact.
        const juce::ScopedLock sl (lock);
        if (const auto found = commands.find (name); found != commands.end())
            handler = found->second;
    }
    if (! handler)
        return { false, "unknown command " + name };
    return handler (argument);
}

} // namespace keldane::e2e
