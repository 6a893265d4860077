#include "patch/hex_dump.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/io_error.hpp"
#include "patch/hex_record.hpp"
#include "temp_dir.hpp"

namespace cartix {
namespace {

// The dump of `rom` as a record-by-record writer leaves it: per record, the address record where
// a segment starts, then the record's line, or for a record the ROM ends inside of only its first
// 9 characters, after which nothing more; the end-of-file record after the last whole one.
std::string PlainDump(std::span<const std::uint8_t> rom) {
    std::string text;
    for (std::size_t at = 0; at < rom.size(); at += kHexRecordDataSize) {
        const auto offset = static_cast<std::uint32_t>(at);
        if (StartsAddressSegment(offset)) {
            const HexExtendedAddressLine line = ExtendedAddressLine(offset);
            text.append(line.begin(), line.end());
        }
        if (rom.size() - at < kHexRecordDataSize) {
            const HexRecordPrefix prefix = DataRecordPrefix(offset);
            return text.append(prefix.begin(), prefix.end());
        }
        const HexDataLine line = DataLine(offset, rom.subspan(at).first<kHexRecordDataSize>());
        text.append(line.begin(), line.end());
    }
    return text.append(kHexEndOfFileLine);
}

// The dump in pieces and blocks against the plain dump, over ROM lengths at the edges of a
// record, of a 64 KB piece and of the text blocks (a block holds some 11,400 lines, 182 KB of
// ROM): the same text, and a short read reported exactly when the ROM ends inside a record.
TEST(HexDumpTest, DumpInPiecesIsThePlainDump) {
    constexpr std::size_t kLengths[] = {0,     1,     15,    16,    17,     65535,
                                        65536, 65537, 65552, 65553, 262143, 262144};
    std::mt19937 random(17);
    fixtures::Bytes image(262144);
    for (std::uint8_t& byte : image) {
        byte = static_cast<std::uint8_t>(random());
    }
    const fixtures::TempDir dir;
    for (const std::size_t length : kLengths) {
        SCOPED_TRACE(length);
        const fixtures::Bytes rom = fixtures::CutTo(image, length);
        dir.Write("in.gb", rom);
        PendingIoError = kNoError;
        {
            File input;
            File output;
            ASSERT_EQ(input.Open(dir / "in.gb", AccessMode::ReadOnly), kNoError);
            ASSERT_EQ(output.Create(dir / "out.hex"), kNoError);
            WriteHexRecords(input, output);
            EXPECT_EQ(output.Close(), kNoError);
        }
        EXPECT_EQ(TakeIoError(), length % kHexRecordDataSize != 0 ? kShortRead : kNoError);
        const fixtures::Bytes text = dir.Read("out.hex");
        EXPECT_TRUE(std::string(text.begin(), text.end()) == PlainDump(rom));
    }
}

}  // namespace
}  // namespace cartix
