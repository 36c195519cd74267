#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace keldane::e2e
{

/**
    Process-wide table of named developer commands. Owners add their commands
    in their constructors and remove them by name in their destructors; the
    program itself never runs one. Owners are built and destroyed on the message
    thread, and on Linux also on the host's thread (a processor created before any
    editor opens), so the table takes a lock of its own.

        DevCommands::instance().add ("tone", [this] (const juce::String& arg) { ...; return DevCommands::Reply { true, {} }; });
        DevCommands::instance().remove ("tone");
*/
class DevCommands
{
public:
    struct Reply
    {
        bool ok = false;
        juce::String text;
    };

    using Handler = std::function<Reply (const juce::String&)>;

    static DevCommands& instance();

    /** Stores the handler under the name, replacing any earlier one. */
    void add (const juce::String& name, Handler handler);
    /** Erases the entry with that name, whoever added it. */
    void remove (const juce::String& name);

    bool contains (const juce::String& name) const;
    /** Runs the named command; an unknown name replies not ok. */
    Reply run (const juce::String& name, const juce::String& argument) const;

private:
    mutable juce::CriticalSection lock;
    std::map<juce::String, Handler> commands;
};

} // namespace keldane::e2e
