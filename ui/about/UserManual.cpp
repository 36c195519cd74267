/*
 * Finds or produces a file for the user manual and hands it to the desktop opener. open uses an
 * installed file when one exists. Otherwise it writes the embedded bytes into a per-user folder
 * under the temp directory and opens that copy. Each step returns an empty File or false when it
 * fails, and open stops there.
 */
#include "ui/about/UserManual.h"

#include "ui/header/OpenForUser.h"

#include <sys/stat.h>
#include <unistd.h>

namespace keldane::userManualDetail
{
// Builds the installed path per platform: a fixed macOS folder, a path under windowsRoot on
// Windows (an empty root gives none), and an empty string for any other platform.
std::string installedPath (Platform platform, const std::string& product, const std::string& windowsRoot)
{
    const auto fileName = product + " - User Manual.pdf";
    if (platform == macOS)
        return "/Library/Application Support/Keldane/" + product + "/" + fileName;
    if (platform == windows && ! windowsRoot.empty())
        return windowsRoot + "\\Keldane\\" + product + "\\" + fileName;
    return {};
}
} // namespace keldane::userManualDetail

namespace keldane::userManual
{
juce::File installedFile (const juce::String& product)
{
    // No installed location on Linux: the built-in copy serves.
    const auto path = userManualDetail::installedPath (userManualDetail::other, product.toStdString(), {});
    return path.empty() ? juce::File() : juce::File (path);
}

juce::File privateFolder (const juce::File& base)
{
    // The folder name carries the numeric user id, so each user gets a separate folder under base.
    const auto folder = base.getChildFile ("keldane-" + juce::String ((int) getuid()));
    const auto path = folder.getFullPathName().toStdString();
    // The result of mkdir is ignored; a folder that already existed is then checked the same way
    // as a new one.
    mkdir (path.c_str(), 0700);
    struct stat info {};
    // A folder someone else made (or a link planted in its place) is never used.
    if (lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != getuid())
        return {};
    // Looser permissions are tightened to 0700; if chmod fails, the folder is rejected.
    if ((info.st_mode & 0777) != 0700 && chmod (path.c_str(), 0700) != 0)
        return {};
    return folder;
}

juce::File writeCopy (const juce::File& folder, const juce::String& product, const void* data, size_t size)
{
    const auto copy = folder.getChildFile (product + " - User Manual.pdf");
    // The copy is rewritten only when needed. Equal size is checked first, then a full byte
    // comparison; a read failure or any difference falls through to rewriting.
    if (copy.existsAsFile() && copy.getSize() == (juce::int64) size)
    {
        juce::MemoryBlock existing;
        if (copy.loadFileAsData (existing) && existing.getSize() == size && std::memcmp (existing.getData(), data, size) == 0)
            return copy;
    }
    return copy.replaceWithData (data, size) ? copy : juce::File();
}

bool open (const juce::String& product, const void* data, size_t size)
{
    if (const auto installed = installedFile (product); installed.existsAsFile())
        return platform::openForUser (installed.getFullPathName());
    // With no embedded data there is nothing else to open.
    if (data == nullptr || size == 0)
        return false;
    const auto folder = privateFolder (juce::File::getSpecialLocation (juce::File::tempDirectory));
    if (folder == juce::File())
        return false;
    const auto copy = writeCopy (folder, product, data, size);
    return copy != juce::File() && platform::openForUser (copy.getFullPathName());
}
} // namespace keldane::userManual
