#include "image/probe.hpp"

#include <algorithm>
#include <array>

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/messages.hpp"
#include "image/header.hpp"

namespace cartix {

bool HasSmartCardHeader(std::uint64_t fileLength) {
    return fileLength % kImageBlockSize != 0;
}

std::uint32_t HeaderBias(bool headerPresent) {
    return headerPresent ? kSmartCardHeaderSize : 0;
}

bool IsNintendoLogo(std::span<const std::uint8_t> bytes) {
    return bytes.size() == kNintendoLogo.size() &&
           std::equal(bytes.begin(), bytes.end(), kNintendoLogo.begin());
}

bool ProbeImage(const std::string& name) {
    File image;
    if (!Defer(image.Open(name, OpenMode))) {
        // The file went away since the caller found it: report it as the failure it is.
        FinishWithIoCheck();
    }
    const bool headerPresent = HasSmartCardHeader(image.Length());
    std::array<std::uint8_t, CartridgeHeader::kLogoSize> logo{};
    Defer(image.SetPosition(HeaderBias(headerPresent) + CartridgeHeader::kLogo));
    const IoError readError = image.ReadExactly(logo);
    if (readError != kNoError || !IsNintendoLogo(logo)) {
        // A short read is no I/O failure to report here: the file is simply too short.
        TakeIoError();
        WriteLine(messages::kNotAGameBoyImage);
        image.Close();
        ExitProgram(kExitRefusal);
    }
    Defer(image.Close());
    FinishWithIoCheck();
    return headerPresent;
}

}  // namespace cartix
