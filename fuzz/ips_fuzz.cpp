// The IPS command's two passes over a patch, on real files, checked against a plain in-memory
// model of the same rules: the check must find a patch whole exactly when the model does; a
// whole patch, applied, must leave the target's contents and length as the model's, and a patch
// cut short inside a record must leave the target as it was.
//
// Input: one byte choosing the target's starting length and the size of the target's write-back
// cache (one to three windows, so that far records evict it again and again, or the full
// size), then the patch after its magic.
//
// The model keeps the target in pages and only the pages written to, and the comparison reads
// only those pages and the file's data extents, so a record far out (toward 16 MB) or a large
// new length costs about as little as a near one.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/file.hpp"
#include "common/io_error.hpp"
#include "fuzz_support.hpp"
#include "ips_model.hpp"
#include "patch/ips.hpp"

namespace {

using cartix::fuzzing::Require;
using cartix::fuzzing::ScratchDir;
using cartix::fuzzing::WriteWhole;

using cartix::fuzzing::Bytes;
using cartix::fuzzing::IpsModel;
using cartix::fuzzing::kPageSize;
using cartix::fuzzing::SparseTarget;

// Reads `size` bytes at `at`, which the file must hold.
Bytes ReadAt(int fd, std::uint64_t at, std::size_t size) {
    Bytes bytes(size);
    Require(pread(fd, bytes.data(), size, static_cast<off_t>(at)) == static_cast<ssize_t>(size));
    return bytes;
}

// True when the file holds exactly what the model holds: the same length, the model's pages,
// and zeros in every data extent of the file outside them (holes read as zeros anyway).
bool FileEquals(const std::string& path, const SparseTarget& expected) {
    const int fd = open(path.c_str(), O_RDONLY);
    Require(fd >= 0);
    struct stat info {};
    Require(fstat(fd, &info) == 0);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    bool equal = size == expected.Length();
    for (const auto& [index, page] : expected.Pages()) {
        if (!equal) {
            break;
        }
        const std::uint64_t start = index * kPageSize;
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPageSize, size - start));
        const Bytes bytes = ReadAt(fd, start, piece);
        equal = std::equal(bytes.begin(), bytes.end(), page.begin());
    }
    std::uint64_t at = 0;
    while (equal && at < size) {
        // Where the next data extent starts. Only ENXIO means that the rest is a hole; a file
        // system that cannot tell (EINVAL) has the rest read as data.
        off_t data = lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                break;
            }
            data = static_cast<off_t>(at);
        }
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            hole = static_cast<off_t>(size);
        }
        const auto end = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), size);
        for (std::uint64_t page = static_cast<std::uint64_t>(data) / kPageSize;
             equal && page * kPageSize < end; ++page) {
            if (expected.Pages().contains(page)) {
                continue;
            }
            const std::uint64_t from =
                std::max<std::uint64_t>(page * kPageSize, static_cast<std::uint64_t>(data));
            const std::uint64_t to = std::min<std::uint64_t>((page + 1) * kPageSize, end);
            const Bytes bytes = ReadAt(fd, from, static_cast<std::size_t>(to - from));
            equal = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
        }
        at = std::max<std::uint64_t>(end, at + 1);
    }
    close(fd);
    return equal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cartix;
    if (size == 0) {
        return 0;
    }
    Bytes start(std::size_t{data[0]} * 37);
    for (std::size_t i = 0; i < start.size(); ++i) {
        start[i] = static_cast<std::uint8_t>(i * 13 + 7);
    }
    const std::span<const std::uint8_t> records(data + 1, size - 1);
    Bytes patchFile = {'P', 'A', 'T', 'C', 'H'};
    patchFile.insert(patchFile.end(), records.begin(), records.end());

    const std::string patchName = ScratchDir() + "/patch.ips";
    const std::string targetName = ScratchDir() + "/target.bin";
    WriteWhole(patchName, patchFile);
    WriteWhole(targetName, start);

    SparseTarget expected(start);
    const bool whole = IpsModel(records, expected);
    if (!whole) {
        expected = SparseTarget(start);
    }

    PendingIoError = kNoError;
    {
        File patch;
        Require(patch.Open(patchName, AccessMode::ReadOnly) == kNoError);
        Require(patch.SetPosition(5) == kNoError);
        const IpsRecordsEnd checked = CheckIpsRecords(patch);
        Require(checked == (whole ? IpsRecordsEnd::Whole : IpsRecordsEnd::CutShort));
        Require(TakeIoError() == (whole ? kNoError : kShortRead));
        if (whole) {
            // The command's second pass, from just after the magic again.
            Require(patch.SetPosition(5) == kNoError);
            const std::size_t cacheWindows = data[0] % 4;
            File file;
            WindowCache cache(file, cacheWindows == 3
                                        ? WindowCache::kDefaultBytes
                                        : (cacheWindows + 1) * WindowCache::kWindowSize);
            Require(cache.Reserve());
            Require(file.Open(targetName, AccessMode::ReadWrite) == kNoError);
            ApplyIpsRecords(patch, cache);
            Defer(file.Close());
        }
        Defer(patch.Close());
    }
    Require(TakeIoError() == kNoError);
    Require(FileEquals(targetName, expected));
    return 0;
}
