#include "patch/create.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_names.hpp"
#include "common/io_error.hpp"
#include "common/large_buffer.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "image/probe.hpp"
#include "patch/bps_create.hpp"
#include "patch/ips_create.hpp"

namespace cartix {

namespace {

constexpr std::string_view kBpsExtension = ".bps";
constexpr std::string_view kIpsExtension = ".ips";

constexpr std::string_view kTooLarge =
    "Error:  Patch creation is limited to files of at most 1 GB together!";
constexpr std::string_view kIpsTooFar =
    "Error:  IPS cannot reach changes at or past 16 MB, use a BPS patch!";
constexpr std::string_view kHeadersLeftOut =
    "Smart Card header left out, the patch is for the bare ROM!";
constexpr std::string_view kSuccessfullyCreated = " successfully created!";

// True when the name ends in ".ips", in any case.
bool NamesIpsPatch(std::string name) {
    UpperCaseInPlace(name);
    return name.size() >= kIpsExtension.size() &&
           name.compare(name.size() - kIpsExtension.size(), kIpsExtension.size(), ".IPS") == 0;
}

[[noreturn]] void Refuse(std::string_view message) {
    WriteLineEnd();
    EndWithMessage(message);
}

}  // namespace

void CreatePatch(const CommandLine& commandLine) {
    const std::string originalName = commandLine.Argument(2);
    if (!FileExists(originalName)) {
        WriteLineEnd();
        EndWithMessage(messages::kInputfileNotFound);
    }
    const std::string modifiedName = commandLine.Argument(3);
    if (!FileExists(modifiedName)) {
        WriteLineEnd();
        EndWithMessage(messages::kTargetfileNotFound);
    }
    std::string patchName = commandLine.Argument(4);
    if (patchName.empty()) {
        patchName = DefaultOutputName(modifiedName, kBpsExtension);
    }
    OutputNameCheck(originalName, patchName);
    OutputNameCheck(modifiedName, patchName);
    const bool ips = NamesIpsPatch(patchName);

    File original;
    File modified;
    if (!Defer(OpenLocked(original, originalName, LockKind::Shared)) ||
        !Defer(OpenLocked(modified, modifiedName, LockKind::Shared))) {
        FinishWithIoCheck();
    }
    const bool originalHeader = InCopierForm(original);
    const bool modifiedHeader = InCopierForm(modified);
    FinishWithIoCheck();
    const std::uint64_t originalBias = HeaderBias(originalHeader);
    const std::uint64_t modifiedBias = HeaderBias(modifiedHeader);
    const std::uint64_t originalSize = original.Length() - originalBias;
    const std::uint64_t modifiedSize = modified.Length() - modifiedBias;
    // Both ROMs are held in memory whole, back to back, and the suffix array over them takes
    // four times as much again.
    if (originalSize + modifiedSize > kBpsCreateLimit) {
        Refuse(kTooLarge);
    }
    const LargeBuffer joinedBuffer(static_cast<std::size_t>(originalSize + modifiedSize));
    const std::span<std::uint8_t> joined = joinedBuffer.Bytes();
    const auto originalBytes = joined.first(static_cast<std::size_t>(originalSize));
    const auto modifiedBytes = joined.subspan(static_cast<std::size_t>(originalSize));
    // An empty part is not read: there is no memory to read it into.
    const auto readPart = [](File& file, std::uint64_t bias, std::span<std::uint8_t> bytes) {
        if (!bytes.empty()) {
            Defer(file.SetPosition(bias));
            Defer(file.ReadExactly(bytes));
        }
    };
    readPart(original, originalBias, originalBytes);
    readPart(modified, modifiedBias, modifiedBytes);
    FinishWithIoCheck();

    // The patch is made whole before its file is created: a refusal or want of memory leaves
    // no file behind and empties none.
    std::vector<std::uint8_t> patch;
    if (ips) {
        IpsCreation made = CreateIpsPatch(originalBytes, modifiedBytes);
        if (made.fault != IpsCreateFault::None) {
            Refuse(kIpsTooFar);
        }
        patch = std::move(made.patch);
    } else {
        patch = CreateBpsPatchJoined(joined, originalBytes.size());
    }

    File output;
    CreateOutput(output, patchName, original, modified);
    Defer(output.Write(patch));
    Defer(original.Close());
    Defer(modified.Close());
    Defer(output.Close());
    FinishWithIoCheck();
    WriteLineEnd();
    if (originalHeader || modifiedHeader) {
        WriteLine(kHeadersLeftOut);
    }
    UpperCaseInPlace(patchName);
    WriteLine(patchName + std::string(kSuccessfullyCreated));
}

}  // namespace cartix
