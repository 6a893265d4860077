#include "patch/ips.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/io_error.hpp"

namespace cartix {

namespace {

constexpr std::array<std::uint8_t, kIpsMagicSize> kIpsMagic = {'P', 'A', 'T', 'C', 'H'};
constexpr std::array<std::uint8_t, 3> kIpsEndMarker = {'E', 'O', 'F'};

// Record data and runs move through a buffer of this size, so memory use does not depend on
// record sizes; the file layer gathers the pieces into its own larger buffers.
constexpr std::size_t kChunkSize = 4096;

// How the walk ends at a failed read from the patch. Every failure is recorded, a patch that
// ends inside a field (a short read) included; the target's cached writes go out first, as
// they would have before the read.
IpsRecordsEnd EndAt(IoError error, WindowCache* target) {
    if (target != nullptr) {
        Defer(target->Flush());
    }
    Defer(error);
    return error == kShortRead ? IpsRecordsEnd::CutShort : IpsRecordsEnd::ReadFailed;
}

// Copies `size` data bytes from the patch to the target at `at`. Returns the patch's failure,
// kShortRead when it ran short; the bytes it delivered before that are written all the same, as
// a byte-at-a-time copy would have written them.
IoError CopyData(File& patch, WindowCache& target, std::uint64_t at, std::size_t size,
                 std::span<std::uint8_t> chunk) {
    while (size > 0) {
        const std::size_t wanted = std::min(size, chunk.size());
        const ReadResult read = patch.ReadUpTo(chunk.first(wanted));
        if (read.count > 0) {
            Defer(target.Write(at, chunk.first(read.count)));
            at += read.count;
        }
        if (read.error != kNoError) {
            return read.error;
        }
        if (read.count < wanted) {
            return kShortRead;
        }
        size -= read.count;
    }
    return kNoError;
}

// Passes over `size` data bytes of the patch by position, without reading them; kShortRead
// when the patch ends before they do.
IoError SkipData(File& patch, std::size_t size) {
    const std::uint64_t left = patch.Length() - std::min(patch.Position(), patch.Length());
    if (left < size) {
        Defer(patch.SetPosition(patch.Length()));
        return kShortRead;
    }
    return patch.SetPosition(patch.Position() + size);
}

// Writes `value` `count` times from `at` on.
void WriteRun(WindowCache& target, std::uint64_t at, std::size_t count, std::uint8_t value,
              std::span<std::uint8_t> chunk) {
    // Only as much of the chunk as the run uses: most runs are short.
    chunk = chunk.first(std::min(count, chunk.size()));
    std::fill(chunk.begin(), chunk.end(), value);
    while (count > 0) {
        const std::size_t piece = std::min(count, chunk.size());
        Defer(target.Write(at, chunk.first(piece)));
        at += piece;
        count -= piece;
    }
}

// The record loop, for both passes: with a target each record is written to it (through its
// cache) as soon as it has been read; without one only the patch is read, and data are passed
// over by position.
IpsRecordsEnd WalkIpsRecords(File& patch, WindowCache* target) {
    std::array<std::uint8_t, kChunkSize> chunk{};
    std::array<std::uint8_t, 3> offset{};
    std::array<std::uint8_t, 2> size{};
    std::array<std::uint8_t, 3> run{};
    std::array<std::uint8_t, 3> newLength{};

    // The end test is made only here, before each record: a patch may end after any whole
    // record, but not inside one.
    while (!patch.AtEnd()) {
        if (const IoError error = patch.ReadExactly(offset); error != kNoError) {
            return EndAt(error, target);
        }
        if (IsIpsEndMarker(offset)) {
            // The marker may be followed by the length the target is to have; whatever
            // follows that is not read.
            if (patch.AtEnd()) {
                return IpsRecordsEnd::Whole;
            }
            if (const IoError error = patch.ReadExactly(newLength); error != kNoError) {
                return EndAt(error, target);
            }
            if (target != nullptr) {
                // The cut writes every cached write back first, as they were made before it.
                Defer(target->Cut(BigEndianValue(newLength)));
            }
            return IpsRecordsEnd::Whole;
        }
        const std::uint64_t at = BigEndianValue(offset);
        if (target != nullptr) {
            target->Expect(at);
        }
        if (const IoError error = patch.ReadExactly(size); error != kNoError) {
            return EndAt(error, target);
        }
        if (BigEndianValue(size) > 0) {
            const IoError error = target != nullptr
                                      ? CopyData(patch, *target, at, BigEndianValue(size), chunk)
                                      : SkipData(patch, BigEndianValue(size));
            if (error != kNoError) {
                return EndAt(error, target);
            }
            continue;
        }
        // A size of 0 makes a run record: a length (which may be 0) and the byte to repeat.
        if (const IoError error = patch.ReadExactly(run); error != kNoError) {
            return EndAt(error, target);
        }
        if (target != nullptr) {
            WriteRun(*target, at, BigEndianValue(std::span(run).first(2)), run[2], chunk);
        }
    }
    return IpsRecordsEnd::Whole;
}

}  // namespace

bool IsIpsMagic(std::span<const std::uint8_t> bytes) {
    return std::equal(bytes.begin(), bytes.end(), kIpsMagic.begin(), kIpsMagic.end());
}

bool IsIpsEndMarker(std::span<const std::uint8_t> offsetBytes) {
    return std::equal(offsetBytes.begin(), offsetBytes.end(), kIpsEndMarker.begin(),
                      kIpsEndMarker.end());
}

std::uint32_t BigEndianValue(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

IpsRecordsEnd CheckIpsRecords(File& patch) {
    return WalkIpsRecords(patch, nullptr);
}

void ApplyIpsRecords(File& patch, WindowCache& target) {
    WalkIpsRecords(patch, &target);
    Defer(target.Flush());
}

}  // namespace cartix
