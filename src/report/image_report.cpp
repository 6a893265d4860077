/*
 * Turns the raw bytes of a cartridge header into labelled lines of text for a report.
 * HeaderReportLines goes through the fields in display order: At translates a ROM offset into an
 * index of the buffer, code tables and hex helpers turn the bytes into text, and ReportLine puts
 * that behind its label. The values are not checked for plausibility here: unlisted codes get a
 * fallback text, and the checksums are shown as stored, not recomputed.
 */
#include "report/image_report.hpp"

#include <string_view>

#include "common/hex.hpp"
#include "report/header_text.hpp"
#include "report/licensee.hpp"
#include "report/report_line.hpp"

namespace cartix {

namespace {

constexpr std::string_view kTitleLabel = "Game title";
constexpr std::string_view kSuperGameBoyLabel = "Super Game Boy features";
constexpr std::string_view kConfigurationLabel = "Cartridge configuration";
constexpr std::string_view kRamSizeLabel = "RAM size";
constexpr std::string_view kLicenseeLabel = "Licensee";
constexpr std::string_view kVersionLabel = "Version";

constexpr std::uint8_t kNoRam = 0x00;

// The header byte at a ROM offset; the buffer starts at the title.
std::uint8_t At(std::span<const std::uint8_t, kReportedHeaderSize> header,
                std::uint32_t romOffset) {
    // The offset must lie from kTitle up to, but not including, kEnd; a smaller one would wrap
    // round in the unsigned subtraction and index far outside the buffer.
    return header[romOffset - CartridgeHeader::kTitle];
}

// A checksum's value: its hex digits after "$".
std::string DollarHex(std::string_view digits) {
    return std::string("$").append(digits);
}

}  // namespace

std::vector<std::string> HeaderReportLines(
    std::span<const std::uint8_t, kReportedHeaderSize> header) {
    std::vector<std::string> lines;
    // Enough for the longest report, so adding lines does not reallocate.
    lines.reserve(9);

    const auto title = header.first<CartridgeHeader::kTitleSize>();
    lines.push_back(ReportLine(kTitleLabel, std::string(title.begin(), title.end())));

    const bool superGameBoy = At(header, CartridgeHeader::kSuperGameBoy) != 0;
    lines.push_back(ReportLine(kSuperGameBoyLabel, superGameBoy ? "Yes" : "No"));
    lines.push_back(ReportLine(kConfigurationLabel,
                               CartridgeTypeText(At(header, CartridgeHeader::kCartridgeType))));
    lines.push_back(ReportLine(kRomSizeLabel, RomSizeText(At(header, CartridgeHeader::kRomSize))));

    const std::uint8_t ramSize = At(header, CartridgeHeader::kRamSize);
    if (ramSize != kNoRam) {
        lines.push_back(ReportLine(kRamSizeLabel, RamSizeText(ramSize)));
    }

    lines.push_back(
        ReportLine(kLicenseeLabel, LicenseeName(At(header, CartridgeHeader::kNewLicensee),
                                                At(header, CartridgeHeader::kNewLicensee + 1),
                                                At(header, CartridgeHeader::kDestination),
                                                At(header, CartridgeHeader::kOldLicensee))));
    // Shown in decimal, so a version byte of 0x10 reads 16, unlike the hex checksums below.
    lines.push_back(
        ReportLine(kVersionLabel, std::to_string(unsigned{At(header, CartridgeHeader::kVersion)})));
    const std::uint8_t complement = At(header, CartridgeHeader::kComplementChecksum);
    lines.push_back(ReportLine(kComplementLabel, DollarHex(ByteToHex(complement))));

    // Stored high byte first.
    const auto checksum = static_cast<std::uint16_t>(At(header, CartridgeHeader::kChecksum) << 8 |
                                                     At(header, CartridgeHeader::kChecksum + 1));
    // Stored bytes 0x12 and 0x34 have become 0x1234 here.
    lines.push_back(ReportLine(kChecksumLabel, DollarHex(WordToHex(checksum))));
    return lines;
}

}  // namespace cartix
