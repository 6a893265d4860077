#include "patch/bps.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/byte_order.hpp"
#include "common/crc32.hpp"

namespace cartix {

// A BPS patch is the magic "BPS1"; three numbers: the source size, the target size and the
// size of the metadata; the metadata (text the patch's maker put in, which changes nothing);
// the actions; and a footer of three little-endian 32-bit CRCs: of the source, of the target,
// and of the patch itself up to that last CRC.
//
// A number takes 7 bits a byte, lowest first; a byte with its high bit set is the last one,
// and each byte that is not the last adds one to the weight of the next, so that every number
// has one encoding only.
//
// The actions write the target from its start to its end. Each begins with a number whose low
// two bits name the action and whose rest is the length less one:
//   SourceRead   the source's bytes at the target's write position
//   TargetRead   that many bytes of the patch itself, which follow
//   SourceCopy   a number that moves the source cursor, then the bytes from the cursor on
//   TargetCopy   a number that moves the target cursor, then the bytes from there on, of the
//                target written so far
// A cursor moves by the number halved, backwards when its low bit is set, and on by the length
// after each copy. A TargetCopy may run into the bytes it writes itself (a cursor one byte
// behind repeats a byte): it copies a byte at a time.

namespace {

constexpr std::array<std::uint8_t, 4> kBpsMagic = {'B', 'P', 'S', '1'};
constexpr std::size_t kFooterSize = 12;
constexpr std::size_t kCrcSize = 4;
// The magic, three one-byte numbers, the footer.
constexpr std::size_t kSmallestPatch = kBpsMagic.size() + 3 + kFooterSize;

enum BpsAction : std::uint64_t { kSourceRead, kTargetRead, kSourceCopy, kTargetCopy };

// Where the parts of a patch lie, and what its header and footer say.
struct BpsLayout {
    BpsFault fault = BpsFault::None;
    BpsPatchInfo info;
    std::span<const std::uint8_t> actions;
};

// True when the patch starts with the magic and is long enough for a header and a footer.
bool HasBpsFrame(std::span<const std::uint8_t> patch) {
    return patch.size() >= kSmallestPatch && StartsWithBpsMagic(patch);
}

BpsLayout ReadLayout(std::span<const std::uint8_t> patch) {
    BpsLayout layout;
    if (!HasBpsFrame(patch)) {
        layout.fault = BpsFault::NotBps;
        return layout;
    }
    const std::span<const std::uint8_t> body = patch.first(patch.size() - kFooterSize);
    std::size_t at = kBpsMagic.size();
    const std::optional<std::uint64_t> sourceSize = ReadBpsNumber(body, at);
    const std::optional<std::uint64_t> targetSize =
        sourceSize ? ReadBpsNumber(body, at) : std::nullopt;
    const std::optional<std::uint64_t> metadataSize =
        targetSize ? ReadBpsNumber(body, at) : std::nullopt;
    if (!metadataSize) {
        layout.fault = BpsFault::BadNumber;
        return layout;
    }
    if (*metadataSize > body.size() - at) {
        layout.fault = BpsFault::BadMetadata;
        return layout;
    }
    at += static_cast<std::size_t>(*metadataSize);
    layout.actions = body.subspan(at);
    layout.info.sourceSize = *sourceSize;
    layout.info.targetSize = *targetSize;
    layout.info.sourceCrc = LittleEndianWord(patch.subspan(body.size()).data());
    layout.info.targetCrc = LittleEndianWord(patch.subspan(body.size() + kCrcSize).data());
    return layout;
}

// Moves a cursor by the signed distance of `number` (its low bit the sign); false when that
// would take it below 0 or past `limit`. The cursor is at most `limit` to begin with.
bool MoveCursor(std::uint64_t& cursor, std::uint64_t number, std::uint64_t limit) {
    const std::uint64_t distance = number >> 1;
    if ((number & 1) != 0) {
        if (distance > cursor) {
            return false;
        }
        cursor -= distance;
        return true;
    }
    if (distance > limit - cursor) {
        return false;
    }
    cursor += distance;
    return true;
}

// The memory that the actions read and write; the lengths are the patch's sizes.
struct BpsBuffers {
    const std::uint8_t* source;
    std::uint8_t* target;
};

// Runs the actions, checking each against the sizes; with `buffers`, writes the target too.
// Within the checks every position and length is at most a size that `buffers` holds, so the
// casts to memory sizes keep their values.
BpsFault WalkActions(std::span<const std::uint8_t> actions, const BpsPatchInfo& info,
                     const BpsBuffers* buffers) {
    std::uint64_t output = 0;
    std::uint64_t sourceCursor = 0;
    std::uint64_t targetCursor = 0;
    std::size_t at = 0;
    while (at < actions.size()) {
        const std::optional<std::uint64_t> command = ReadBpsNumber(actions, at);
        if (!command) {
            return BpsFault::BadNumber;
        }
        const std::uint64_t length = (*command >> 2) + 1;
        if (length > info.targetSize - output) {
            return BpsFault::PastTarget;
        }
        switch (*command & 3) {
            case kSourceRead:
                if (output > info.sourceSize || length > info.sourceSize - output) {
                    return BpsFault::OutsideSource;
                }
                if (buffers != nullptr) {
                    std::memcpy(buffers->target + output, buffers->source + output,
                                static_cast<std::size_t>(length));
                }
                break;
            case kTargetRead:
                if (length > actions.size() - at) {
                    return BpsFault::PastActions;
                }
                if (buffers != nullptr) {
                    std::memcpy(buffers->target + output, actions.data() + at,
                                static_cast<std::size_t>(length));
                }
                at += static_cast<std::size_t>(length);
                break;
            case kSourceCopy: {
                const std::optional<std::uint64_t> move = ReadBpsNumber(actions, at);
                if (!move) {
                    return BpsFault::BadNumber;
                }
                if (!MoveCursor(sourceCursor, *move, info.sourceSize) ||
                    length > info.sourceSize - sourceCursor) {
                    return BpsFault::OutsideSource;
                }
                if (buffers != nullptr) {
                    std::memcpy(buffers->target + output, buffers->source + sourceCursor,
                                static_cast<std::size_t>(length));
                }
                sourceCursor += length;
                break;
            }
            default: {  // kTargetCopy
                const std::optional<std::uint64_t> move = ReadBpsNumber(actions, at);
                if (!move) {
                    return BpsFault::BadNumber;
                }
                if (!MoveCursor(targetCursor, *move, output) || targetCursor == output) {
                    return BpsFault::OutsideTarget;
                }
                if (buffers != nullptr) {
                    CopyForward(buffers->target, static_cast<std::size_t>(targetCursor),
                                static_cast<std::size_t>(output), static_cast<std::size_t>(length));
                }
                targetCursor += length;
                break;
            }
        }
        output += length;
    }
    return output == info.targetSize ? BpsFault::None : BpsFault::TargetShort;
}

}  // namespace

bool StartsWithBpsMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kBpsMagic.size() &&
           std::equal(kBpsMagic.begin(), kBpsMagic.end(), bytes.begin());
}

void CopyForward(std::uint8_t* bytes, std::size_t from, std::size_t to, std::size_t length) {
    // The bytes from `from` to the write position repeat with a period of the distance, so a
    // piece as long as the part already copied can go in one copy: the pieces double.
    std::size_t done = 0;
    std::size_t piece = to - from;
    while (done < length) {
        const std::size_t size = std::min(piece, length - done);
        std::memcpy(bytes + to + done, bytes + to + done - piece, size);
        done += size;
        piece *= 2;
    }
}

void CopyForwardPlain(std::uint8_t* bytes, std::size_t from, std::size_t to, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        bytes[to + i] = bytes[from + i];
    }
}

std::optional<std::uint64_t> ReadBpsNumber(std::span<const std::uint8_t> bytes, std::size_t& at) {
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    std::uint64_t value = 0;
    std::uint64_t weight = 1;
    while (at < bytes.size()) {
        const std::uint8_t byte = bytes[at++];
        const std::uint64_t part = byte & 0x7F;
        if (part != 0 && (weight > kMax / part || part * weight > kMax - value)) {
            return std::nullopt;
        }
        value += part * weight;
        if ((byte & 0x80) != 0) {
            return value;
        }
        // The next byte weighs 128 times as much, and adds its weight once more for this one.
        if (weight > kMax >> 7) {
            return std::nullopt;
        }
        weight <<= 7;
        if (weight > kMax - value) {
            return std::nullopt;
        }
        value += weight;
    }
    return std::nullopt;
}

void AppendBpsNumber(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
    while (true) {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value == 0) {
            bytes.push_back(low | 0x80);
            return;
        }
        bytes.push_back(low);
        --value;  // the weight this byte adds to the next
    }
}

std::size_t BpsNumberSize(std::uint64_t value) {
    std::size_t size = 1;
    for (value >>= 7; value != 0; value >>= 7) {
        --value;
        ++size;
    }
    return size;
}

BpsCheck CheckBpsPatch(std::span<const std::uint8_t> patch) {
    if (!HasBpsFrame(patch)) {
        return {BpsFault::NotBps, {}};
    }
    const std::size_t crcAt = patch.size() - kCrcSize;
    if (Crc32(patch.first(crcAt)) != LittleEndianWord(patch.subspan(crcAt).data())) {
        return {BpsFault::PatchCrc, {}};
    }
    const BpsLayout layout = ReadLayout(patch);
    if (layout.fault != BpsFault::None) {
        return {layout.fault, {}};
    }
    const BpsFault fault = WalkActions(layout.actions, layout.info, nullptr);
    return {fault, fault == BpsFault::None ? layout.info : BpsPatchInfo{}};
}

BpsFault BuildBpsTarget(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> target) {
    const BpsLayout layout = ReadLayout(patch);
    if (layout.fault != BpsFault::None) {
        return layout.fault;
    }
    if (source.size() != layout.info.sourceSize || target.size() != layout.info.targetSize) {
        return BpsFault::WrongSizes;
    }
    const BpsBuffers buffers = {source.data(), target.data()};
    if (const BpsFault fault = WalkActions(layout.actions, layout.info, &buffers);
        fault != BpsFault::None) {
        return fault;
    }
    return Crc32(target) == layout.info.targetCrc ? BpsFault::None : BpsFault::TargetCrc;
}

}  // namespace cartix
