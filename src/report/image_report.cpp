/*
 * Turns the raw header bytes of a cartridge into labelled text lines, one fact per line.
 * HeaderReportLines builds the list from top to bottom: it fetches a value through At by its ROM
 * offset, has a helper turn it into text, and joins it to its label with Line. The stored
 * checksums are shown as they stand and are not compared with computed ones, so a corrupt header
 * still gets a full report.
 */
#include "report/image_report.hpp"

#include <string_view>

#include "common/hex.hpp"
#include "report/header_text.hpp"
#include "report/licensee.hpp"

namespace cartix {

namespace {

// Every label is 28 characters wide; the checksum labels carry the "$" of the hex digits.
constexpr std::string_view kTitleLabel = "Game title                : ";
constexpr std::string_view kSuperGameBoyLabel = "Super Game Boy features   : ";
constexpr std::string_view kConfigurationLabel = "Cartridge configuration   : ";
constexpr std::string_view kRomSizeLabel = "ROM size                  : ";
constexpr std::string_view kRamSizeLabel = "RAM size                  : ";
constexpr std::string_view kLicenseeLabel = "Licensee                  : ";
constexpr std::string_view kVersionLabel = "Version                   : ";
constexpr std::string_view kComplementLabel = "Complement checksum       : $";
constexpr std::string_view kChecksumLabel = "Checksum                  : $";

constexpr std::uint8_t kNoRam = 0x00;

// The header byte at a ROM offset; the buffer starts at the title.
std::uint8_t At(std::span<const std::uint8_t, kReportedHeaderSize> header,
                std::uint32_t romOffset) {
    // The span does not check its index, so romOffset must lie from kTitle up to just before kEnd;
    // a smaller offset would wrap to a huge index.
    return header[romOffset - CartridgeHeader::kTitle];
}

std::string Line(std::string_view label, std::string_view value) {
    std::string line(label);
    line.append(value);
    return line;
}

}  // namespace

std::vector<std::string> HeaderReportLines(
    std::span<const std::uint8_t, kReportedHeaderSize> header) {
    std::vector<std::string> lines;
    // Nine is the upper bound; without RAM one place stays unused.
    lines.reserve(9);

    // Taken by length and not as a C string, so zero bytes in the title do not cut the line short.
    const auto title = header.first<CartridgeHeader::kTitleSize>();
    lines.push_back(Line(kTitleLabel, std::string(title.begin(), title.end())));

    // Any nonzero byte counts as "Yes", 0x80 as much as 0x01.
    const bool superGameBoy = At(header, CartridgeHeader::kSuperGameBoy) != 0;
    lines.push_back(Line(kSuperGameBoyLabel, superGameBoy ? "Yes" : "No"));
    lines.push_back(
        Line(kConfigurationLabel, CartridgeTypeText(At(header, CartridgeHeader::kCartridgeType))));
    lines.push_back(Line(kRomSizeLabel, RomSizeText(At(header, CartridgeHeader::kRomSize))));

    const std::uint8_t ramSize = At(header, CartridgeHeader::kRamSize);
    if (ramSize != kNoRam) {
        lines.push_back(Line(kRamSizeLabel, RamSizeText(ramSize)));
    }

    // Both licensee forms are passed on; LicenseeName picks one by the old code.
    lines.push_back(Line(kLicenseeLabel, LicenseeName(At(header, CartridgeHeader::kNewLicensee),
                                                      At(header, CartridgeHeader::kNewLicensee + 1),
                                                      At(header, CartridgeHeader::kDestination),
                                                      At(header, CartridgeHeader::kOldLicensee))));
    // Shown in decimal: a stored 0x10 reads "16".
    lines.push_back(
        Line(kVersionLabel, std::to_string(unsigned{At(header, CartridgeHeader::kVersion)})));
    lines.push_back(
        Line(kComplementLabel, ByteToHex(At(header, CartridgeHeader::kComplementChecksum))));

    // Stored high byte first.
    const auto checksum = static_cast<std::uint16_t>(At(header, CartridgeHeader::kChecksum) << 8 |
                                                     At(header, CartridgeHeader::kChecksum + 1));
    // Stored bytes 0x15 and 0x46 come out as "1546".
    lines.push_back(Line(kChecksumLabel, WordToHex(checksum)));
    return lines;
}

}  // namespace cartix
