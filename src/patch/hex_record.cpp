#include "patch/hex_record.hpp"

#include <cstring>

#include "common/hex.hpp"

namespace cartix {

namespace {

constexpr std::uint8_t kExtendedLinearAddressType = 0x04;

// Puts the two digits of `value` at `out` and returns the place after them.
char* PutByte(char* out, std::uint8_t value) {
    std::memcpy(out, ByteDigits[value].data(), 2);
    return out + 2;
}

// Puts ":", the byte count, the address (the low 16 bits of the offset) and the data record
// type at `out`, and returns the place after them.
char* PutDataPrefix(char* out, std::uint32_t offset) {
    // 16 bytes, type 00; the address of a record is a multiple of 16, so its last digit is 0.
    std::memcpy(out, ":10000000", kHexRecordPrefixSize);
    std::memcpy(out + 3, ByteDigits[static_cast<std::uint8_t>(offset >> 8)].data(), 2);
    out[5] = HexDigits[(offset >> 4) & 0x0F];
    return out + kHexRecordPrefixSize;
}

// Sixteen bytes as 32 hex digits at `out`, all at once: the high and low halves of every byte
// interleaved, then turned into digits. GCC and Clang compile the vector operations to the
// processor's vector instructions, or to plain ones where it has none.
// The digits are computed as signed bytes, which processors compare in one instruction.
using ByteVector = std::uint8_t __attribute__((vector_size(16)));
using DigitVector = std::int8_t __attribute__((vector_size(16)));

void PutDigitsOf16(char* out, ByteVector value) {
    const ByteVector high = value >> 4;
    const ByteVector low = value & 0x0F;
    auto first = reinterpret_cast<DigitVector>(
        __builtin_shufflevector(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    auto second = reinterpret_cast<DigitVector>(__builtin_shufflevector(
        high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    // '0' to '9', and 'A' to 'F' 7 places further on.
    first += '0' + ((first > 9) & 7);
    second += '0' + ((second > 9) & 7);
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + sizeof first, &second, sizeof second);
}

// The sum of the sixteen bytes modulo 256, without a loop over them: the upper eight are added
// to the lower eight lane by lane (each lane modulo 256), those eight are added in pairs in
// 16-bit lanes of a word, and the four pairs in the word's top lane by one multiplication. No
// lane overflows: a pair is at most 510, all four at most 2040.
std::uint8_t SumOf16(ByteVector value) {
    value += __builtin_shufflevector(value, value, 8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12,
                                     13, 14, 15);
    std::uint64_t eight;
    std::memcpy(&eight, &value, sizeof eight);
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    const std::uint64_t pairs = (eight & kEvenBytes) + ((eight >> 8) & kEvenBytes);
    return static_cast<std::uint8_t>((pairs * 0x0001000100010001) >> 48);
}

void PutLineEnd(char* out) {
    std::memcpy(out, kHexLineEnd.data(), kHexLineEnd.size());
}

}  // namespace

std::uint8_t IntelChecksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return static_cast<std::uint8_t>(-sum);
}

HexRecordPrefix DataRecordPrefix(std::uint32_t offset) {
    HexRecordPrefix prefix;
    PutDataPrefix(prefix.data(), offset);
    return prefix;
}

static_assert(kHexRecordDataSize == sizeof(ByteVector));

HexDataLine DataLine(std::uint32_t offset, std::span<const std::uint8_t, kHexRecordDataSize> data) {
    HexDataLine line;
    PutDataLines(line.data(), offset, data);
    return line;
}

char* PutDataLines(char* out, std::uint32_t offset, std::span<const std::uint8_t> data) {
    for (std::size_t at = 0; at < data.size(); at += kHexRecordDataSize) {
        const std::uint32_t address = offset + static_cast<std::uint32_t>(at);
        out = PutDataPrefix(out, address);
        ByteVector value;
        std::memcpy(&value, data.data() + at, sizeof value);
        PutDigitsOf16(out, value);
        out += 2 * kHexRecordDataSize;
        // The checksum: the two's complement of the sum of the record's bytes, modulo 256, in
        // which the bits of the address above either of its bytes count for nothing.
        const auto sum = static_cast<std::uint8_t>(kHexRecordDataSize + (address >> 8) + address +
                                                   SumOf16(value));
        out = PutByte(out, static_cast<std::uint8_t>(-sum));
        PutLineEnd(out);
        out += kHexLineEnd.size();
    }
    return out;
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
