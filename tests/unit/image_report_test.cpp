#include "report/image_report.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/header.hpp"

namespace cartix {
namespace {

constexpr std::size_t kLabelWidth = 28;

using Header = std::array<std::uint8_t, kReportedHeaderSize>;

void SetField(Header& header, std::uint32_t romOffset, std::uint8_t value) {
    header.at(romOffset - CartridgeHeader::kTitle) = value;
}

// Every code of the three coded fields, known or not, gives a line with a value after its
// label, and only RAM code 0x00 takes a line away.
TEST(HeaderReportLinesTest, EveryCodeGetsAValueAndOnlyNoRamDropsALine) {
    for (const std::uint32_t field :
         {CartridgeHeader::kCartridgeType, CartridgeHeader::kRomSize, CartridgeHeader::kRamSize}) {
        for (int code = 0; code <= 0xFF; ++code) {
            SCOPED_TRACE(std::to_string(field) + " code " + std::to_string(code));
            Header header{};
            SetField(header, CartridgeHeader::kRamSize, 0x01);
            SetField(header, field, static_cast<std::uint8_t>(code));
            const std::vector<std::string> lines = HeaderReportLines(header);
            const bool noRam = field == CartridgeHeader::kRamSize && code == 0;
            ASSERT_EQ(lines.size(), noRam ? 8U : 9U);
            EXPECT_EQ(lines[0].size(), kLabelWidth + CartridgeHeader::kTitleSize);
            for (const std::string& line : lines) {
                EXPECT_GT(line.size(), kLabelWidth) << line;
            }
            if (!noRam) {
                EXPECT_EQ(lines[4].substr(0, kLabelWidth), "RAM size                  : ");
            }
        }
    }
}

}  // namespace
}  // namespace cartix
