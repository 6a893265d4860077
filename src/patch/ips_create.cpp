#include "patch/ips_create.hpp"

#include <algorithm>
#include <cstddef>

namespace cartix {

namespace {

constexpr std::size_t kRecordHeaderSize = 5;  // offset and size
constexpr std::size_t kRunRecordSize = 8;     // offset, size 0, run length and value
constexpr std::size_t kLargestRecord = 0xFFFF;
// A record at this offset would read as the end marker "EOF".
constexpr std::size_t kEndMarkerOffset = 0x454F46;

class RecordWriter {
  public:
    explicit RecordWriter(std::span<const std::uint8_t> target) : target_(target) {}

    std::vector<std::uint8_t>& Bytes() { return bytes_; }

    // A plain record or several, for the target's bytes in [start, end).
    void Plain(std::size_t start, std::size_t end) {
        while (start < end) {
            // The byte before is the target's too: writing it again changes nothing.
            const std::size_t at = start == kEndMarkerOffset ? start - 1 : start;
            const std::size_t size = std::min(end - at, kLargestRecord);
            Number(at, 3);
            Number(size, 2);
            bytes_.insert(bytes_.end(), target_.begin() + static_cast<std::ptrdiff_t>(at),
                          target_.begin() + static_cast<std::ptrdiff_t>(at + size));
            start = at + size;
        }
    }

    // Run records for the `length` bytes from `start`, which all have the same value.
    void Run(std::size_t start, std::size_t length) {
        const std::uint8_t value = target_[start];
        const std::size_t end = start + length;
        while (start < end) {
            std::size_t at = start;
            if (at == kEndMarkerOffset) {
                if (target_[at - 1] != value) {
                    // The run cannot start a byte earlier: its first byte goes plain.
                    Plain(at, at + 1);
                    ++start;
                    continue;
                }
                --at;
            }
            const std::size_t size = std::min(end - at, kLargestRecord);
            Number(at, 3);
            Number(0, 2);
            Number(size, 2);
            bytes_.push_back(value);
            start = at + size;
        }
    }

    void Number(std::size_t value, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

  private:
    std::span<const std::uint8_t> target_;
    std::vector<std::uint8_t> bytes_;
};

// Writes the records of the changed stretch [start, end): the runs of one byte that are
// cheaper as run records go into their own, the rest into plain records. A run inside plain
// bytes costs a run record and a second plain header; one at either end a run record only.
void WriteStretch(RecordWriter& writer, std::span<const std::uint8_t> target, std::size_t start,
                  std::size_t end) {
    std::size_t plain = start;  // where the plain bytes not yet written start
    std::size_t at = start;
    while (at < end) {
        std::size_t runEnd = at + 1;
        while (runEnd < end && target[runEnd] == target[at]) {
            ++runEnd;
        }
        const std::size_t length = runEnd - at;
        const bool before = at > plain;
        const bool after = runEnd < end;
        const std::size_t asRun = kRunRecordSize + (before && after ? kRecordHeaderSize : 0);
        const std::size_t asPlain = length + (before || after ? 0 : kRecordHeaderSize);
        if (asRun < asPlain) {
            writer.Plain(plain, at);
            writer.Run(at, length);
            plain = runEnd;
        }
        at = runEnd;
    }
    writer.Plain(plain, end);
}

}  // namespace

IpsCreation CreateIpsPatch(std::span<const std::uint8_t> source,
                           std::span<const std::uint8_t> target) {
    const auto changed = [&](std::size_t at) {
        return at >= source.size() || source[at] != target[at];
    };
    const bool shorter = target.size() < source.size();
    if (shorter && target.size() >= kIpsAddressSpace) {
        return {IpsCreateFault::TooFar, {}};
    }
    RecordWriter writer(target);
    writer.Bytes() = {'P', 'A', 'T', 'C', 'H'};
    std::size_t at = 0;
    while (at < target.size()) {
        if (!changed(at)) {
            ++at;
            continue;
        }
        // The stretch goes on over gaps of unchanged bytes shorter than a record's header.
        const std::size_t start = at;
        std::size_t end = at + 1;
        while (true) {
            while (end < target.size() && changed(end)) {
                ++end;
            }
            std::size_t next = end;
            while (next < target.size() && next - end < kRecordHeaderSize && !changed(next)) {
                ++next;
            }
            if (next < target.size() && next - end < kRecordHeaderSize && next > end) {
                end = next;
                continue;
            }
            break;
        }
        if (end > kIpsAddressSpace) {
            return {IpsCreateFault::TooFar, {}};
        }
        WriteStretch(writer, target, start, end);
        at = end;
    }
    std::vector<std::uint8_t>& bytes = writer.Bytes();
    bytes.insert(bytes.end(), {'E', 'O', 'F'});
    if (shorter) {
        writer.Number(target.size(), 3);
    }
    return {IpsCreateFault::None, std::move(bytes)};
}

}  // namespace cartix
