#include "ui/header/OpenForUser.h"

#include <sys/wait.h>
#include <unistd.h>

namespace keldane::platform
{
std::function<bool (const juce::String&)>& opener()
{
    static std::function<bool (const juce::String&)> fn;
    return fn;
}

bool openForUser (const juce::String& pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return false;
    if (auto& fn = opener())
        return fn (pathOrUrl);
    return runXdgOpen (pathOrUrl);
}

bool runXdgOpen (const juce::String& pathOrUrl)
{
    // Prepared before forking: the child only calls async-signal-safe functions.
    const std::string program = "xdg-open";
    const std::string argument = pathOrUrl.toStdString();
    char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    // Double fork: the grandchild runs the opener and is adopted by init, so nothing is
    // left for us to reap and the host never waits on the desktop.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (fork() == 0)
        {
            execvp (argv[0], argv);
            _exit (127);
        }
        _exit (0);
    }
    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace keldane::platform
