// The probe's decisions and the header report on arbitrary file contents and lengths: the form
// follows the length alone, a file is accepted only with the whole logo at its place, and an
// accepted file's report has its fixed shape whatever the header bytes hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/header.hpp"
#include "image/probe.hpp"
#include "report/image_report.hpp"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cartix;
    const std::span<const std::uint8_t> file(data, size);
    const bool headerPresent = HasSmartCardHeader(size);
    Require(headerPresent == (size % kImageBlockSize != 0));
    const std::size_t bias = HeaderBias(headerPresent);

    const std::size_t logoAt = bias + CartridgeHeader::kLogo;
    const std::size_t logoEnd = logoAt + CartridgeHeader::kLogoSize;
    const std::span<const std::uint8_t> logo =
        file.subspan(std::min(logoAt, size), std::min(logoEnd, size) - std::min(logoAt, size));
    const bool accepted = IsNintendoLogo(logo);
    Require(!accepted ||
            (size >= logoEnd && std::equal(logo.begin(), logo.end(), kNintendoLogo.begin())));

    const std::size_t headerAt = bias + CartridgeHeader::kTitle;
    if (size < headerAt + kReportedHeaderSize) {
        return 0;
    }
    const auto header = file.subspan(headerAt).first<kReportedHeaderSize>();
    const auto lines = HeaderReportLines(header);
    const bool hasRam = header[CartridgeHeader::kRamSize - CartridgeHeader::kTitle] != 0;
    Require(lines.size() == (hasRam ? 9u : 8u));
    Require(lines[0].size() == 28 + CartridgeHeader::kTitleSize);
    for (std::size_t i = 0; i < CartridgeHeader::kTitleSize; ++i) {
        Require(static_cast<std::uint8_t>(lines[0][28 + i]) == header[i]);
    }
    for (const auto& line : lines) {
        Require(line.size() > 28 && line[26] == ':' && line[27] == ' ');
    }
    Require(lines.back().size() == 29 + 4 && lines[lines.size() - 2].size() == 29 + 2);
    return 0;
}
