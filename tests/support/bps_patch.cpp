/*
 * Assembles BPS patches for tests, faulty ones included. Each action call encodes itself into one
 * byte list and at once applies its effect to the target built so far, so the order of calls
 * matters. Build then wraps those bytes in a header and footer worked out from the source and
 * target, save where a setter has replaced a value.
 */
#include "bps_patch.hpp"

namespace cartix::fixtures {

namespace {

// The order is part of the format, as these values go into an action's low two bits.
enum Kind { kSourceRead, kTargetRead, kSourceCopy, kTargetCopy };

// A cursor move: the distance doubled, plus one when it goes backwards.
std::uint64_t Move(std::int64_t move) {
    // Adding one before negating keeps the signed step in range even for the lowest value. A move
    // of -3 gives 7, and 3 gives 6.
    return move < 0 ? (static_cast<std::uint64_t>(-(move + 1)) + 1) * 2 + 1
                    : static_cast<std::uint64_t>(move) * 2;
}

}  // namespace

void Append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

void AppendWord(Bytes& to, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        to.push_back(static_cast<std::uint8_t>(word >> shift));
    }
}

// Seven bits at a time, lowest first, with the top bit marking the last byte. The decrement gives
// each value a single encoding: 0x200 leaves 4 after the first byte, becomes 3, and comes out as
// 00 83.
Bytes BpsNumber(std::uint64_t value) {
    Bytes bytes;
    while (true) {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value == 0) {
            bytes.push_back(low | 0x80);
            return bytes;
        }
        bytes.push_back(low);
        --value;
    }
}

Bytes BpsActionNumber(int kind, std::uint64_t length) {
    // `length` must be at least 1, as 0 would wrap round. A TargetRead of 2 bytes gives 5.
    return BpsNumber(((length - 1) << 2) | static_cast<std::uint64_t>(kind));
}

std::uint32_t ReferenceCrc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320 : 0);
        }
    }
    return ~crc;
}

BpsPatch::BpsPatch(Bytes source) : source_(std::move(source)) {}

BpsPatch& BpsPatch::Metadata(std::string_view text) {
    metadata_ = ToBytes(text);
    return *this;
}

void BpsPatch::Action(int kind, std::uint64_t length) {
    Append(actions_, BpsActionNumber(kind, length));
}

// Indexing stays valid when `from` is the target and push_back moves its storage. With a target of
// just 7, copying 3 bytes from 0 gives 7 7 7 7.
void BpsPatch::Copy(const Bytes& from, std::uint64_t at, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
        // Read only now, as `from` may be the target growing.
        target_.push_back(at + i < from.size() ? from[at + i] : 0);
    }
}

BpsPatch& BpsPatch::SourceRead(std::uint64_t length) {
    Action(kSourceRead, length);
    Copy(source_, target_.size(), length);
    return *this;
}

BpsPatch& BpsPatch::TargetRead(const Bytes& bytes) {
    Action(kTargetRead, bytes.size());
    Append(actions_, bytes);
    Append(target_, bytes);
    return *this;
}

BpsPatch& BpsPatch::SourceCopy(std::int64_t move, std::uint64_t length) {
    Action(kSourceCopy, length);
    Append(actions_, BpsNumber(Move(move)));
    // A negative move wraps as unsigned and so subtracts. The cursor ends after the copied bytes,
    // where the next move starts; SourceRead leaves it alone.
    sourceCursor_ += static_cast<std::uint64_t>(move);
    Copy(source_, sourceCursor_, length);
    sourceCursor_ += length;
    return *this;
}

BpsPatch& BpsPatch::TargetCopy(std::int64_t move, std::uint64_t length) {
    Action(kTargetCopy, length);
    Append(actions_, BpsNumber(Move(move)));
    targetCursor_ += static_cast<std::uint64_t>(move);
    Copy(target_, targetCursor_, length);
    targetCursor_ += length;
    return *this;
}

BpsPatch& BpsPatch::Raw(const Bytes& bytes) {
    // The target is not touched, so its size and CRC take no account of these bytes.
    Append(actions_, bytes);
    return *this;
}

BpsPatch& BpsPatch::SourceSize(std::uint64_t size) {
    sourceSize_ = size;
    return *this;
}

BpsPatch& BpsPatch::TargetSize(std::uint64_t size) {
    targetSize_ = size;
    return *this;
}

BpsPatch& BpsPatch::SourceCrc(std::uint32_t crc) {
    sourceCrc_ = crc;
    return *this;
}

BpsPatch& BpsPatch::TargetCrc(std::uint32_t crc) {
    targetCrc_ = crc;
    return *this;
}

BpsPatch& BpsPatch::PatchCrc(std::uint32_t crc) {
    patchCrc_ = crc;
    return *this;
}

Bytes BpsPatch::Build() const {
    Bytes patch = ToBytes("BPS1");
    Append(patch, BpsNumber(sourceSize_.value_or(source_.size())));
    Append(patch, BpsNumber(targetSize_.value_or(target_.size())));
    Append(patch, BpsNumber(metadata_.size()));
    Append(patch, metadata_);
    Append(patch, actions_);
    AppendWord(patch, sourceCrc_.value_or(ReferenceCrc32(source_)));
    AppendWord(patch, targetCrc_.value_or(ReferenceCrc32(target_)));
    // The CRC is computed before its own word is appended, so it covers everything ahead of it,
    // replaced values too. A patch with a false size or CRC thus still passes its own check unless
    // PatchCrc is set.
    AppendWord(patch, patchCrc_.value_or(ReferenceCrc32(patch)));
    return patch;
}

}  // namespace cartix::fixtures
