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

bool InCopierForm(File& file) {
    constexpr std::uint64_t kLogoAt = kSmartCardHeaderSize + CartridgeHeader::kLogo;
    if (!HasSmartCardHeader(file.Length()) ||
        file.Length() < kLogoAt + CartridgeHeader::kLogoSize) {
        return false;
    }
    std::array<std::uint8_t, CartridgeHeader::kLogoSize> logo{};
    Defer(file.SetPosition(kLogoAt));
    Defer(file.ReadExactly(logo));
    return IsNintendoLogo(logo);
}

bool IsNintendoLogo(std::span<const std::uint8_t> bytes) {
    return bytes.size() == kNintendoLogo.size() &&
           std::equal(bytes.begin(), bytes.end(), kNintendoLogo.begin());
}

bool ProbeImage(const std::string& name, const File& used, ProbeChecking checking) {
    File image;
    if (!Defer(image.Open(name, OpenMode))) {
        // The file went away since the caller found it: report it as the failure it is.
        FinishWithIoCheck();
    }
    // The verdict is on the file the command works on, or on none: a name that now denotes
    // another file than the command's own open one (it was renamed or relinked in between) is
    // a failed file step, and so is not knowing which file either is. A command whose own
    // opening failed has that failure pending already.
    bool same = true;
    if (used.IsOpen()) {
        const IoError error = image.SameFileAs(used, same);
        if (error != kNoError || !same) {
            image.Close();
            if (error != kNoError && checking == ProbeChecking::Immediate) {
                FatalIoError(error);
            }
            Defer(error != kNoError ? error : kGeneralFailure);
            FinishWithIoCheck();
        }
    }
    const bool headerPresent = HasSmartCardHeader(image.Length());
    std::array<std::uint8_t, CartridgeHeader::kLogoSize> logo{};
    Defer(image.SetPosition(HeaderBias(headerPresent) + CartridgeHeader::kLogo));
    const IoError readError = image.ReadExactly(logo);
    if (readError != kNoError && readError != kShortRead) {
        // A read that failed tells nothing of the bytes: it is the failure it is.
        image.Close();
        if (checking == ProbeChecking::Immediate) {
            FatalIoError(readError);
        }
        Defer(readError);
        FinishWithIoCheck();
    }
    if (readError == kShortRead || !IsNintendoLogo(logo)) {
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
