// The IPS record loop applied to a real target file, checked against a plain in-memory model of
// the same rules: final contents and length must agree, and so must the verdict (complete, or
// cut off inside a record), for every patch whether whole or cut short.
//
// Input: one byte choosing the target's starting length and the size of the target's write-back
// cache (one to three windows, so that far records evict it again and again, or the full
// size), then the patch after its magic.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/file.hpp"
#include "common/io_error.hpp"
#include "fuzz_support.hpp"
#include "patch/ips.hpp"

namespace {

using cartix::fuzzing::Require;
using cartix::fuzzing::ScratchDir;
using cartix::fuzzing::WriteWhole;

using Bytes = std::vector<std::uint8_t>;

bool AllZero(std::span<const std::uint8_t> bytes) {
    static const Bytes zeros(64 * 1024, 0);
    for (std::size_t at = 0; at < bytes.size(); at += zeros.size()) {
        const std::size_t size = std::min(zeros.size(), bytes.size() - at);
        if (std::memcmp(bytes.data() + at, zeros.data(), size) != 0) {
            return false;
        }
    }
    return true;
}

// True when the file holds exactly `expected`. Only the file's data extents are read; its holes
// read as zeros, so a target grown to 16 MB by one far record costs little to compare.
bool FileEquals(const std::string& path, const Bytes& expected) {
    const int fd = open(path.c_str(), O_RDONLY);
    Require(fd >= 0);
    struct stat info {};
    Require(fstat(fd, &info) == 0);
    bool equal = static_cast<std::size_t>(info.st_size) == expected.size();
    off_t at = 0;
    Bytes chunk;
    while (equal && at < info.st_size) {
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            // ENXIO: only a hole is left. Any other failure (EINVAL where the file system
            // cannot tell holes) has the rest read.
            data = errno == ENXIO ? info.st_size : at;
        }
        equal = AllZero(std::span(expected).subspan(static_cast<std::size_t>(at),
                                                    static_cast<std::size_t>(data - at)));
        if (!equal || data >= info.st_size) {
            break;
        }
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            hole = info.st_size;
        }
        Require(hole > data);
        chunk.resize(static_cast<std::size_t>(hole - data));
        Require(pread(fd, chunk.data(), chunk.size(), data) == static_cast<ssize_t>(chunk.size()));
        equal = std::equal(chunk.begin(), chunk.end(), expected.begin() + data);
        at = hole;
    }
    close(fd);
    return equal;
}

void Put(Bytes& target, std::size_t at, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    if (target.size() < at + bytes.size()) {
        target.resize(at + bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), target.begin() + static_cast<long>(at));
}

std::uint32_t Value(std::span<const std::uint8_t> patch, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | patch[at + i];
    }
    return value;
}

// The rules, one field at a time. Returns false when the patch ends inside a record.
bool Model(std::span<const std::uint8_t> patch, Bytes& target) {
    std::size_t at = 0;
    const std::size_t end = patch.size();
    while (at < end) {
        if (end - at < 3) {
            return false;
        }
        const std::uint32_t offset = Value(patch, at, 3);
        at += 3;
        if (offset == 0x454F46) {  // "EOF"
            if (at == end) {
                return true;
            }
            if (end - at < 3) {
                return false;
            }
            target.resize(Value(patch, at, 3), 0);
            return true;
        }
        if (end - at < 2) {
            return false;
        }
        const std::uint32_t size = Value(patch, at, 2);
        at += 2;
        if (size > 0) {
            const std::size_t present = std::min<std::size_t>(size, end - at);
            Put(target, offset, patch.subspan(at, present));
            at += present;
            if (present < size) {
                return false;
            }
            continue;
        }
        if (end - at < 3) {
            return false;
        }
        const Bytes run(Value(patch, at, 2), patch[at + 2]);
        at += 3;
        Put(target, offset, run);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cartix;
    if (size == 0) {
        return 0;
    }
    Bytes target(std::size_t{data[0]} * 37);
    for (std::size_t i = 0; i < target.size(); ++i) {
        target[i] = static_cast<std::uint8_t>(i * 13 + 7);
    }
    const std::span<const std::uint8_t> records(data + 1, size - 1);
    Bytes patchFile = {'P', 'A', 'T', 'C', 'H'};
    patchFile.insert(patchFile.end(), records.begin(), records.end());

    const std::string patchName = ScratchDir() + "/patch.ips";
    const std::string targetName = ScratchDir() + "/target.bin";
    WriteWhole(patchName, patchFile);
    WriteWhole(targetName, target);

    PendingIoError = kNoError;
    {
        File patch;
        const std::size_t cacheWindows = data[0] % 4;
        File file(cacheWindows == 3 ? File::kWriteCacheBytes
                                    : (cacheWindows + 1) * File::kWindowSize);
        Require(patch.Open(patchName, AccessMode::ReadOnly) == kNoError);
        Require(patch.SetPosition(5) == kNoError);
        Require(file.Open(targetName, AccessMode::ReadWrite, WriteBuffering::On) == kNoError);
        ApplyIpsRecords(patch, file);
        Defer(patch.Close());
        Defer(file.Close());
    }
    const IoError error = TakeIoError();

    const bool complete = Model(records, target);
    Require(complete ? error == kNoError : error == kShortRead);
    Require(FileEquals(targetName, target));
    return 0;
}
