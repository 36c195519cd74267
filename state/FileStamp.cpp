#include "FileStamp.h"

#include <sys/stat.h>

namespace keldane
{

FileStamp FileStamp::of (const juce::File& file)
{
    FileStamp stamp;
    struct stat info {};

    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return stamp;

    stamp.exists = true;
    stamp.seconds = static_cast<std::int64_t> (info.st_mtim.tv_sec);
    stamp.nanoseconds = static_cast<std::int64_t> (info.st_mtim.tv_nsec);
    stamp.size = static_cast<std::int64_t> (info.st_size);
    return stamp;
}

} // namespace keldane
