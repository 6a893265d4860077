#include "patch/hex_record.hpp"

#include <cstring>

#include "common/hex.hpp"

namespace cartix {

namespace {

constexpr std::uint8_t kDataRecordType = 0x00;
constexpr std::uint8_t kExtendedLinearAddressType = 0x04;

// Puts the two digits of `value` at `out` and returns the place after them.
char* PutByte(char* out, std::uint8_t value) {
    std::memcpy(out, ByteDigits[value].data(), 2);
    return out + 2;
}

// Puts ":", the byte count, the address (the low 16 bits of the offset) and the data record
// type at `out`, adds the four bytes to `sum`, and returns the place after them.
char* PutDataPrefix(char* out, std::uint32_t offset, unsigned& sum) {
    const auto addressHigh = static_cast<std::uint8_t>(offset >> 8);
    const auto addressLow = static_cast<std::uint8_t>(offset);
    sum += kHexRecordDataSize + addressHigh + addressLow + kDataRecordType;
    *out++ = ':';
    out = PutByte(out, kHexRecordDataSize);
    out = PutByte(out, addressHigh);
    out = PutByte(out, addressLow);
    return PutByte(out, kDataRecordType);
}

std::uint8_t ChecksumOfSum(unsigned sum) {
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

// Sixteen bytes as 32 hex digits at `out`, all at once: the high and low halves of every byte
// interleaved, then turned into digits. GCC and Clang compile the vector operations to the
// processor's vector instructions, or to plain ones where it has none.
using ByteVector = std::uint8_t __attribute__((vector_size(16)));

void PutDigitsOf16(char* out, const std::uint8_t* bytes) {
    ByteVector value;
    std::memcpy(&value, bytes, sizeof value);
    const ByteVector high = value >> 4;
    const ByteVector low = value & 0x0F;
    ByteVector first =
        __builtin_shufflevector(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    ByteVector second = __builtin_shufflevector(high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                                29, 14, 30, 15, 31);
    // '0' to '9', and 'A' to 'F' 7 places further on.
    first += '0' + (reinterpret_cast<ByteVector>(first > 9) & 7);
    second += '0' + (reinterpret_cast<ByteVector>(second > 9) & 7);
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + sizeof first, &second, sizeof second);
}

void PutLineEnd(char* out) {
    std::memcpy(out, kHexLineEnd.data(), kHexLineEnd.size());
}

}  // namespace

std::uint8_t IntelChecksum(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return ChecksumOfSum(sum);
}

HexRecordPrefix DataRecordPrefix(std::uint32_t offset) {
    HexRecordPrefix prefix;
    unsigned sum = 0;
    PutDataPrefix(prefix.data(), offset, sum);
    return prefix;
}

static_assert(kHexRecordDataSize == sizeof(ByteVector));

HexDataLine DataLine(std::uint32_t offset, std::span<const std::uint8_t, kHexRecordDataSize> data) {
    HexDataLine line;
    PutDataLine(line.data(), offset, data);
    return line;
}

char* PutDataLine(char* out, std::uint32_t offset,
                  std::span<const std::uint8_t, kHexRecordDataSize> data) {
    // A record adds up to at most 4861, so the sum never wraps.
    unsigned sum = 0;
    out = PutDataPrefix(out, offset, sum);
    PutDigitsOf16(out, data.data());
    out += 2 * kHexRecordDataSize;
    for (const std::uint8_t byte : data) {
        sum += byte;
    }
    out = PutByte(out, ChecksumOfSum(sum));
    PutLineEnd(out);
    return out + kHexLineEnd.size();
}

bool StartsAddressSegment(std::uint32_t offset) {
    return offset != 0 && (offset & 0xFFFF) == 0;
}

HexExtendedAddressLine ExtendedAddressLine(std::uint32_t offset) {
    const std::array<std::uint8_t, 6> bytes = {0x02,
                                               0x00,
                                               0x00,
                                               kExtendedLinearAddressType,
                                               static_cast<std::uint8_t>(offset >> 24),
                                               static_cast<std::uint8_t>(offset >> 16)};
    HexExtendedAddressLine line;
    char* out = line.data();
    *out++ = ':';
    for (const std::uint8_t byte : bytes) {
        out = PutByte(out, byte);
    }
    PutLineEnd(PutByte(out, IntelChecksum(bytes)));
    return line;
}

}  // namespace cartix
