#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cartix {

// Intel HEX lines as the D command writes them: 16 data bytes per record, upper-case digits,
// a carriage return and a line feed after every record.

// Data bytes in one record.
inline constexpr std::size_t kHexRecordDataSize = 16;

// The ROM bytes that 32-bit addresses reach: a larger ROM would wrap onto addresses already
// written.
inline constexpr std::uint64_t kHexAddressSpace = std::uint64_t{1} << 32;

// ":", the byte count, the two address bytes and the record type: what a data record holds
// before its data digits.
inline constexpr std::size_t kHexRecordPrefixSize = 9;

// A data record: the prefix, 32 data digits and 2 checksum digits.
inline constexpr std::size_t kHexDataRecordSize = kHexRecordPrefixSize + 2 * kHexRecordDataSize + 2;

// ":02000004", four digits of the upper address half, 2 checksum digits.
inline constexpr std::size_t kHexExtendedAddressRecordSize = 15;

inline constexpr std::string_view kHexLineEnd = "\r\n";

// The end-of-file record and its line end.
inline constexpr std::string_view kHexEndOfFileLine = ":00000001FF\r\n";

using HexRecordPrefix = std::array<char, kHexRecordPrefixSize>;
using HexDataLine = std::array<char, kHexDataRecordSize + kHexLineEnd.size()>;
using HexExtendedAddressLine = std::array<char, kHexExtendedAddressRecordSize + kHexLineEnd.size()>;

// The Intel checksum of a record's bytes: the two's complement of the low 8 bits of their sum.
std::uint8_t IntelChecksum(std::span<const std::uint8_t> bytes);

// The first 9 characters of the data record at `offset`, which stand before its data digits.
HexRecordPrefix DataRecordPrefix(std::uint32_t offset);

// The line of the data record for the 16 bytes at `offset`: type 00, the low 16 bits of the
// offset as its address. Built the plain way, a byte's digits at a time, with the checksum of
// IntelChecksum: the form that PutDataLines is tested against.
HexDataLine DataLine(std::uint32_t offset, std::span<const std::uint8_t, kHexRecordDataSize> data);

// Puts the lines of the data records for `data` (whole records of 16 bytes) from `offset` on at
// `out`, which has room for them, and returns the place after them: DataLine of each record in
// turn, built sixteen bytes at a time in vector operations. Only data records: the caller puts
// an Extended Linear Address record where a 64 KB segment starts.
char* PutDataLines(char* out, std::uint32_t offset, std::span<const std::uint8_t> data);

// True when the data record at `offset` opens a 64 KB segment after the first, so that an
// Extended Linear Address record must come before it.
bool StartsAddressSegment(std::uint32_t offset);

// The line of the Extended Linear Address record that gives bits 16 to 31 of `offset` to the
// data records after it.
HexExtendedAddressLine ExtendedAddressLine(std::uint32_t offset);

}  // namespace cartix
