#pragma once
// A copy of some bytes placed so that their last byte is the last readable byte of the
// process: the page after it is mapped with no access. A reader that looks even one byte
// past its input stops the test with SIGSEGV, in a release build as under AddressSanitizer.
//
//   zr_test_support::BytesAtPageEnd input (block.getData(), block.getSize());
//   auto tree = keldane::readTreeBounded (input.data(), input.size());

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace zr_test_support
{
class BytesAtPageEnd
{
public:
    BytesAtPageEnd (const void* bytes, std::size_t size) : length (size)
    {
        const auto page = static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
        const auto readablePages = (size + page - 1) / page;
        mappedSize = (readablePages + 1) * page;

        void* base = ::mmap (nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            std::abort();
        mapping = static_cast<std::uint8_t*> (base);

        const auto guard = mapping + readablePages * page;
        if (::mprotect (guard, page, PROT_NONE) != 0)
            std::abort();

        start = guard - size;
        if (size > 0)
            std::memcpy (start, bytes, size);
    }

    ~BytesAtPageEnd() { ::munmap (mapping, mappedSize); }

    BytesAtPageEnd (const BytesAtPageEnd&) = delete;
    BytesAtPageEnd& operator= (const BytesAtPageEnd&) = delete;

    const std::uint8_t* data() const noexcept { return start; }
    std::size_t size() const noexcept { return length; }

private:
    std::uint8_t* mapping = nullptr;
    std::size_t mappedSize = 0;
    std::uint8_t* start = nullptr;
    std::size_t length = 0;
};
} // namespace zr_test_support
