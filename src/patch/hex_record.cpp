#include "patch/hex_record.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "common/hex.hpp"

namespace cartix {

namespace {

constexpr std::uint8_t kDataType = 0x00;
constexpr std::uint8_t kExtendedLinearAddressType = 0x04;

// Puts the two digits of `value` at `out` and returns the place after them.
char* PutByte(char* out, std::uint8_t value) {
    std::memcpy(out, kByteDigits[value].data(), 2);
    return out + 2;
}

// The first 8 characters of a data record for each address: ":", the byte count 10, the four
// address digits and the first digit of the type 00. The address of a record is a multiple of 16,
// so its last digit is 0 and the table is indexed by the three above it.
using PrefixTable = std::array<std::array<char, 8>, 4096>;

constexpr PrefixTable MakeDataPrefixes() {
    PrefixTable prefixes{};
    for (std::size_t digits = 0; digits < prefixes.size(); ++digits) {
        prefixes[digits] = {':',
                            '1',
                            '0',
                            kHexDigits[digits >> 8],
                            kHexDigits[(digits >> 4) & 0x0F],
                            kHexDigits[digits & 0x0F],
                            '0',
                            '0'};
    }
    return prefixes;
}

constexpr PrefixTable kDataPrefixes = MakeDataPrefixes();

// Puts ":", the byte count, the address (the low 16 bits of the offset) and the data record
// type at `out`, and returns the place after them.
char* PutDataPrefix(char* out, std::uint32_t offset) {
    std::memcpy(out, kDataPrefixes[(offset >> 4) & 0x0FFF].data(), 8);
    out[8] = '0';
    return out + kHexRecordPrefixSize;
}

// Sixteen bytes as 32 hex digits at `out`, all at once: the high and low halves of every byte
// interleaved, then turned into digits. GCC and Clang compile the vector operations to the
// processor's vector instructions, or to plain ones where it has none. The digits are compared
// as signed bytes, which processors compare in one instruction.
using ByteVector = std::uint8_t __attribute__((vector_size(16)));
using DigitVector = std::int8_t __attribute__((vector_size(16)));
using WordVector = std::uint64_t __attribute__((vector_size(16)));

void PutDigitsOf16(char* out, ByteVector value) {
    const ByteVector high = value >> 4;
    const ByteVector low = value & 0x0F;
    auto first = reinterpret_cast<DigitVector>(
        __builtin_shufflevector(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    auto second = reinterpret_cast<DigitVector>(__builtin_shufflevector(
        high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    // '0' to '9', and 'A' to 'F' 7 places further on.
    first += '0';
    second += '0';
    first += (first > '9') & 7;
    second += (second > '9') & 7;
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + sizeof first, &second, sizeof second);
}

// The sums of the sixteen bytes of `first` and of `second`, each modulo 256, both at once and
// without a loop: every step adds the upper half of what is left of each onto its lower half,
// lane by lane, each lane modulo 256. The sums end in the low byte of each 64-bit half.
std::array<std::uint8_t, 2> SumsOf16(ByteVector first, ByteVector second) {
    constexpr std::size_t kLowByte = std::endian::native == std::endian::little ? 0 : 7;
    const auto firstWords = reinterpret_cast<WordVector>(first);
    const auto secondWords = reinterpret_cast<WordVector>(second);
    auto sums =
        reinterpret_cast<ByteVector>(__builtin_shufflevector(firstWords, secondWords, 0, 2)) +
        reinterpret_cast<ByteVector>(__builtin_shufflevector(firstWords, secondWords, 1, 3));
    sums += reinterpret_cast<ByteVector>(reinterpret_cast<WordVector>(sums) >> 32);
    sums += reinterpret_cast<ByteVector>(reinterpret_cast<WordVector>(sums) >> 16);
    sums += reinterpret_cast<ByteVector>(reinterpret_cast<WordVector>(sums) >> 8);
    return {sums[kLowByte], sums[8 + kLowByte]};
}

void PutLineEnd(char* out) {
    std::memcpy(out, kHexLineEnd.data(), kHexLineEnd.size());
}

// Puts a whole record line for the record's bytes (count, address, type, data): ":", the digits
// of each byte, the checksum, the line end.
void PutRecordLine(char* out, std::span<const std::uint8_t> bytes) {
    *out++ = ':';
    for (const std::uint8_t byte : bytes) {
        out = PutByte(out, byte);
    }
    PutLineEnd(PutByte(out, IntelChecksum(bytes)));
}

// Puts the line of the data record at `address` for the bytes `value`, which add up to
// `dataSum`.
char* PutDataLine(char* out, std::uint32_t address, ByteVector value, std::uint8_t dataSum) {
    out = PutDataPrefix(out, address);
    PutDigitsOf16(out, value);
    out += 2 * kHexRecordDataSize;
    // The checksum: the two's complement of the sum of the record's bytes, modulo 256, in which
    // the bits of the address above either of its bytes count for nothing.
    const auto sum =
        static_cast<std::uint8_t>(kHexRecordDataSize + (address >> 8) + address + dataSum);
    out = PutByte(out, static_cast<std::uint8_t>(-sum));
    PutLineEnd(out);
    return out + kHexLineEnd.size();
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
    std::array<std::uint8_t, 4 + kHexRecordDataSize> bytes = {
        kHexRecordDataSize, static_cast<std::uint8_t>(offset >> 8),
        static_cast<std::uint8_t>(offset), kDataType};
    std::copy(data.begin(), data.end(), bytes.begin() + 4);
    HexDataLine line;
    PutRecordLine(line.data(), bytes);
    return line;
}

char* PutDataLines(char* out, std::uint32_t offset, std::span<const std::uint8_t> data) {
    // Two records at a time, whose sums are taken together; then the one left over, if any.
    constexpr std::size_t kPair = 2 * kHexRecordDataSize;
    std::size_t at = 0;
    for (; at + kPair <= data.size(); at += kPair) {
        ByteVector first;
        ByteVector second;
        std::memcpy(&first, data.data() + at, sizeof first);
        std::memcpy(&second, data.data() + at + kHexRecordDataSize, sizeof second);
        const auto [firstSum, secondSum] = SumsOf16(first, second);
        const std::uint32_t address = offset + static_cast<std::uint32_t>(at);
        out = PutDataLine(out, address, first, firstSum);
        out = PutDataLine(out, address + kHexRecordDataSize, second, secondSum);
    }
    if (at < data.size()) {
        ByteVector last;
        std::memcpy(&last, data.data() + at, sizeof last);
        out = PutDataLine(out, offset + static_cast<std::uint32_t>(at), last,
                          SumsOf16(last, last)[0]);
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
    PutRecordLine(line.data(), bytes);
    return line;
}

}  // namespace cartix
