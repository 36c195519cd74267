#include "AtomicFileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldane
{
namespace
{

std::atomic<AtomicFileWrite::WriteFunction> writeFunction { nullptr };

ssize_t writeSome (int fd, const void* data, std::size_t size)
{
    if (const auto hook = writeFunction.load())
        return hook (fd, data, size);
    return ::write (fd, data, size);
}

AtomicFileWrite::Outcome failure (AtomicFileWrite::Step step, const juce::String& reason)
{
    return { step, reason };
}

/** A hidden name that no preset list shows: the prefix and eight random letters or digits. */
juce::String randomTempName (juce::Random& random)
{
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    juce::String name (AtomicFileWrite::tempPrefix);
    for (int i = 0; i < 8; ++i)
        name << alphabet[random.nextInt (static_cast<int> (sizeof (alphabet) - 1))];
    return name;
}

/** Opens a new temporary file beside the target; -1 with errno set when none could be made. */
int createTempFile (const juce::File& folder, juce::File& temp)
{
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temp = folder.getChildFile (randomTempName (random));
        // The mode a new file of the framework gets, so a saved file keeps the permissions it had.
        const auto fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

/** Writes every byte, going on after a short write; the failure's reason, or empty. */
juce::String writeAll (int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size)
    {
        const auto n = writeSome (fd, data + done, size - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return systemErrorText (errno);
        }
        if (n == 0)
            return "the device took no more data after " + juce::String (static_cast<juce::int64> (done)) + " bytes";
        done += static_cast<std::size_t> (n);
    }

    // A write that claimed more than it stored shows in the size.
    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return systemErrorText (errno);
    if (static_cast<std::size_t> (info.st_size) != size)
        return "the file holds " + juce::String (static_cast<juce::int64> (info.st_size)) + " of "
               + juce::String (static_cast<juce::int64> (size)) + " bytes";

    if (::fsync (fd) != 0)
        return systemErrorText (errno);
    return {};
}

/** Makes the rename itself durable; a folder that cannot be synced changes nothing. */
void syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync (fd);
    ::close (fd);
}

} // namespace

juce::String systemErrorText (int errorNumber)
{
    char buffer[256] = {};
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return juce::String::fromUTF8 (::strerror_r (errorNumber, buffer, sizeof (buffer)));
#else
    if (::strerror_r (errorNumber, buffer, sizeof (buffer)) != 0)
        return "error " + juce::String (errorNumber);
    return juce::String::fromUTF8 (buffer);
#endif
}

AtomicFileWrite::Outcome AtomicFileWrite::replace (const juce::File& target, const void* data, std::size_t size)
{
    const auto folder = target.getParentDirectory();

    juce::File temp;
    const auto fd = createTempFile (folder, temp);
    if (fd < 0)
        return failure (Step::create, systemErrorText (errno));

    auto reason = writeAll (fd, static_cast<const char*> (data), size);
    if (::close (fd) != 0 && reason.isEmpty())
        reason = systemErrorText (errno);

    if (reason.isNotEmpty())
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return failure (Step::write, reason);
    }

    if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto renameError = errno;
        ::unlink (temp.getFullPathName().toRawUTF8());
        return failure (Step::replace, systemErrorText (renameError));
    }

    syncFolder (folder);
    return {};
}

AtomicFileWrite::ScopedWriteHook::ScopedWriteHook (WriteFunction function) noexcept
{
    writeFunction.store (function);
}

AtomicFileWrite::ScopedWriteHook::~ScopedWriteHook()
{
    writeFunction.store (nullptr);
}

} // namespace keldane
