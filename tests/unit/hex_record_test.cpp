#include "patch/hex_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace cartix {
namespace {

using Data = std::array<std::uint8_t, kHexRecordDataSize>;

template <std::size_t N>
std::string Text(const std::array<char, N>& record) {
    return std::string(record.begin(), record.end());
}

Data Filled(std::uint8_t value) {
    Data data;
    data.fill(value);
    return data;
}

// The record's bytes as a reader sees them: every pair of digits after the ":".
std::vector<std::uint8_t> RecordBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

TEST(HexRecordTest, DataLinesOfZerosAndOfAllOnes) {
    EXPECT_EQ(Text(DataLine(0x0000, Filled(0x00))),
              ":1000000000000000000000000000000000000000F0\r\n");
    EXPECT_EQ(Text(DataLine(0x0150, Filled(0xFF))),
              ":10015000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFAF\r\n");
}

TEST(HexRecordTest, DataLineKeepsTypeZeroAndTheLowAddressBitsPast64Kilobytes) {
    const Data data = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                       0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // 0x10 + 0xAB + 0xC0 and 16 bytes that add up to 0x7F8 make 0x973: the checksum is 0x8D.
    EXPECT_EQ(Text(DataLine(0x3ABC0, data)), ":10ABC0000123456789ABCDEFFEDCBA98765432108D\r\n");
    EXPECT_EQ(Text(DataLine(0x10000, Filled(0x00))),
              ":1000000000000000000000000000000000000000F0\r\n");
}

TEST(HexRecordTest, PrefixIsTheRecordsFirstNineCharacters) {
    EXPECT_EQ(Text(DataRecordPrefix(0x8000)), ":10800000");
    EXPECT_EQ(Text(DataRecordPrefix(0x7FFFF0)), ":10FFF000");
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t offset = random() & ~0xFu;
        Data data;
        for (std::uint8_t& byte : data) {
            byte = static_cast<std::uint8_t>(random());
        }
        const std::string line = Text(DataLine(offset, data));
        SCOPED_TRACE(line);
        ASSERT_EQ(line.substr(kHexDataRecordSize), "\r\n");
        const std::string record = line.substr(0, kHexDataRecordSize);
        EXPECT_EQ(record.substr(0, kHexRecordPrefixSize), Text(DataRecordPrefix(offset)));
        // Every record's bytes, its checksum included, add up to 0 modulo 256.
        unsigned sum = 0;
        for (const std::uint8_t byte : RecordBytes(record)) {
            sum += byte;
        }
        EXPECT_EQ(sum & 0xFF, 0u);
    }
}

// A 64 KB segment of records but the last at once, checked against lines printed one by one:
// every address digit, byte value and checksum comes up, and the number of records is odd.
TEST(HexRecordTest, DataLinesOfASegmentAreThoseOfItsRecordsOneByOne) {
    std::vector<std::uint8_t> data(65536 - kHexRecordDataSize);
    std::mt19937 random(11);
    for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    std::fill_n(data.begin(), 16, 0xFF);
    const std::uint32_t offset = 0x70000;
    std::string expected;
    for (std::size_t at = 0; at < data.size(); at += kHexRecordDataSize) {
        const unsigned address = (offset + at) & 0xFFFF;
        char line[64];
        int length = std::snprintf(line, sizeof line, ":10%04X00", address);
        unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
        for (std::size_t i = at; i < at + kHexRecordDataSize; ++i) {
            length += std::snprintf(line + length, sizeof line - length, "%02X", data[i]);
            sum += data[i];
        }
        std::snprintf(line + length, sizeof line - length, "%02X\r\n",
                      (0x100 - sum % 0x100) % 0x100);
        expected += line;
    }
    std::string text(expected.size() + 1, '\0');
    const char* end = PutDataLines(text.data(), offset, data);
    ASSERT_EQ(end - text.data(), static_cast<std::ptrdiff_t>(expected.size()));
    text.pop_back();
    EXPECT_EQ(text, expected);
}

// The fast lines against the plain ones, record by record, over the counts where the pairing of
// records changes course (none, one, two, three, 16 either side, a 64 KB segment either side),
// from offsets where the 16-bit addresses wrap inside the run and where the 32-bit offsets do;
// nothing may be written past the last line.
TEST(HexRecordTest, FastDataLinesAreThePlainLinesInTurn) {
    constexpr std::size_t kCounts[] = {0, 1, 2, 3, 15, 16, 17, 4095, 4096, 4097};
    constexpr std::uint32_t kOffsets[] = {0x0, 0xFFE0, 0x7FFF0, 0xFFFFFFE0};
    std::mt19937 random(13);
    std::vector<std::uint8_t> data(4097 * kHexRecordDataSize);
    for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (const std::uint32_t offset : kOffsets) {
        for (const std::size_t count : kCounts) {
            SCOPED_TRACE(::testing::Message() << count << " records from " << offset);
            std::string expected;
            for (std::size_t record = 0; record < count; ++record) {
                const std::size_t at = record * kHexRecordDataSize;
                expected += Text(DataLine(static_cast<std::uint32_t>(offset + at),
                                          std::span(data).subspan(at).first<kHexRecordDataSize>()));
            }
            std::string text(expected.size() + 1, '#');
            const char* end = PutDataLines(text.data(), offset,
                                           std::span(data).first(count * kHexRecordDataSize));
            ASSERT_EQ(end - text.data(), static_cast<std::ptrdiff_t>(expected.size()));
            EXPECT_EQ(text.back(), '#');
            text.pop_back();
            EXPECT_TRUE(text == expected);
        }
    }
}

TEST(HexRecordTest, ExtendedAddressLineCarriesTheUpperOffsetBits) {
    EXPECT_EQ(Text(ExtendedAddressLine(0x10000)), ":020000040001F9\r\n");
    EXPECT_EQ(Text(ExtendedAddressLine(0x7F0000)), ":02000004007F7B\r\n");
    EXPECT_EQ(Text(ExtendedAddressLine(0x12340000)), ":020000041234B4\r\n");
    EXPECT_EQ(Text(ExtendedAddressLine(0xFFFF0000)), ":02000004FFFFFC\r\n");
}

TEST(HexRecordTest, NewSegmentStartsAtEvery64KilobytesButTheFirst) {
    EXPECT_FALSE(StartsAddressSegment(0x0000));
    EXPECT_FALSE(StartsAddressSegment(0xFFF0));
    EXPECT_TRUE(StartsAddressSegment(0x10000));
    EXPECT_FALSE(StartsAddressSegment(0x10010));
    EXPECT_TRUE(StartsAddressSegment(0x7F0000));
}

TEST(HexRecordTest, ChecksumIsTheComplementOfTheLowEightBitsOfTheSum) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint8_t checksum;
    } cases[] = {
        {{}, 0x00},
        {{0x01}, 0xFF},
        {{0xFF, 0x01}, 0x00},  // the carry out of 8 bits is dropped
        {{0x80, 0x80, 0x01}, 0xFF},
        {{0x02, 0x00, 0x00, 0x04, 0x00, 0x01}, 0xF9},  // the record at 0x10000
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x14},  // 20 * 0xFF = 0x13EC
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(IntelChecksum(c.bytes), c.checksum);
    }
}

}  // namespace
}  // namespace cartix
