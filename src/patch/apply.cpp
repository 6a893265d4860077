#include "patch/apply.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/crc32.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_identity.hpp"
#include "common/file_names.hpp"
#include "common/io_error.hpp"
#include "common/large_buffer.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "patch/bps.hpp"
#include "patch/ips.hpp"
#include "patch/window_cache.hpp"

namespace cartix {

namespace {

constexpr std::string_view kIpsFileNotFound = "Error:  IPS file not found!";
constexpr std::string_view kNotAValidIpsFile = " is not a valid IPS file!";
constexpr std::string_view kSuccessfullyPatched = " successfully patched!";

// The source, the target and the patch are held in memory whole, so that is their bound.
constexpr std::uint64_t kBpsFileLimit = std::uint64_t{1} << 30;

constexpr std::string_view kNotAValidBpsFile = " is not a valid BPS file!";
constexpr std::string_view kPatchedAlready = "Error:  Targetfile is patched already!";
constexpr std::string_view kNotTheSource =
    "Error:  Targetfile is not the file this patch was made for!";
constexpr std::string_view kTooLarge = "Error:  BPS patching is limited to files of at most 1 GB!";

// Ends the program with a refusal, after an empty line like every refusal of A.
[[noreturn]] void Refuse(std::string_view message) {
    WriteLineEnd();
    EndWithMessage(message);
}

// Refuses the patch as no valid IPS file, with its name as typed; the target is untouched.
[[noreturn]] void RefuseInvalidPatch(File& patch, const std::string& patchName) {
    WriteLineEnd();
    WriteLine("Error:  " + patchName + std::string(kNotAValidIpsFile));
    Defer(patch.Close());
    ExitProgram(kExitRefusal);
}

// The success line of both formats: the target's name upper-cased.
void ReportPatched(std::string targetName) {
    UpperCaseInPlace(targetName);
    WriteLineEnd();
    WriteLine(targetName + std::string(kSuccessfullyPatched));
}

// The steps for a patch that starts with the BPS magic, from the open patch, already known to be
// another file than the target. Ends the program at a refusal or a failure; returns once the
// target is written, for the caller to report.
void ApplyBpsPatch(File& patch, const std::string& patchName, const std::string& targetName) {
    // The patch, the target as it is and the target to be are held in memory whole.
    if (patch.Length() > kBpsFileLimit) {
        Defer(patch.Close());
        Refuse(kTooLarge);
    }
    const LargeBuffer patchBuffer(static_cast<std::size_t>(patch.Length()));
    const std::span<std::uint8_t> patchBytes = patchBuffer.Bytes();
    // Which file the patch is, so that the target, opened after it is closed, is never it.
    FileIdentity patchFile;
    Defer(patch.Identify(patchFile));
    Defer(patch.SetPosition(0));
    Defer(patch.ReadExactly(patchBytes));
    Defer(patch.Close());
    FinishWithIoCheck();
    const BpsCheck check = CheckBpsPatch(patchBytes);
    if (check.fault != BpsFault::None) {
        Refuse("Error:  " + patchName + std::string(kNotAValidBpsFile));
    }
    const BpsPatchInfo& info = check.info;
    if (info.sourceSize > kBpsFileLimit || info.targetSize > kBpsFileLimit) {
        Refuse(kTooLarge);
    }

    // The target is read only when its length is one of the two the patch names, so the memory
    // it takes stays within the bound as well. It is locked from this first opening to the end,
    // across the reopening for writing.
    File target;
    FileIdentity read;
    if (!Defer(OpenLocked(target, targetName, LockKind::Exclusive)) ||
        !Defer(target.Identify(read))) {
        FinishWithIoCheck();
    }
    if (read.SameFile(patchFile)) {
        Refuse(messages::kPatchIsTarget);
    }
    const std::uint64_t length = target.Length();
    const bool sizeFits = length == info.sourceSize || length == info.targetSize;
    const LargeBuffer sourceBuffer(sizeFits ? static_cast<std::size_t>(length) : 0);
    const std::span<std::uint8_t> source = sourceBuffer.Bytes();
    if (!source.empty()) {
        Defer(target.ReadExactly(source));
    }
    FinishWithIoCheck();
    const std::uint32_t crc = Crc32(source);
    if (sizeFits && length == info.targetSize && crc == info.targetCrc) {
        Refuse(kPatchedAlready);
    }
    if (!sizeFits || length != info.sourceSize || crc != info.sourceCrc) {
        Refuse(kNotTheSource);
    }
    // Every byte of it is written when the patch is whole.
    const LargeBuffer resultBuffer(static_cast<std::size_t>(info.targetSize));
    const std::span<std::uint8_t> result = resultBuffer.Bytes();
    if (BuildBpsTarget(patchBytes, source, result) != BpsFault::None) {
        Refuse("Error:  " + patchName + std::string(kNotAValidBpsFile));
    }

    // Written over the same file, so that its links, owner and rights stay; a write that
    // fails leaves the length alone. The result is of the bytes read: it goes only into the file
    // they were read from, unchanged since, and never into the patch.
    OpenMode = AccessMode::ReadWrite;
    FileIdentity now;
    if (!Defer(target.Reopen(targetName, OpenMode)) || !Defer(target.Identify(now))) {
        FinishWithIoCheck();
    }
    if (now.SameFile(patchFile)) {
        Refuse(messages::kPatchIsTarget);
    }
    if (now != read) {
        Refuse(messages::kTargetfileChanged);
    }
    // A result longer than the target has its new tail written first, past the target's end:
    // when that finds no room (a full disk, a file-size limit), the file is cut back to its old
    // length with none of its own bytes changed yet. Only then are they overwritten in place,
    // which takes no new room, and the file is cut to the result's length.
    const std::size_t kept = std::min(result.size(), static_cast<std::size_t>(length));
    if (result.size() > kept) {
        Defer(target.SetPosition(kept));
        if (!Defer(target.Write(result.subspan(kept)))) {
            Defer(target.SetPosition(kept));
            Defer(target.CutHere());
            Defer(target.Close());
            FinishWithIoCheck();
        }
        Defer(target.SetPosition(0));
    }
    if (Defer(target.Write(result.first(kept)))) {
        Defer(target.SetPosition(result.size()));
        Defer(target.CutHere());
    }
    Defer(target.Close());
    FinishWithIoCheck();
}

}  // namespace

void ApplyPatch(const CommandLine& commandLine) {
    const std::string patchName = commandLine.Argument(2);
    if (!FileExists(patchName)) {
        WriteLineEnd();
        EndWithMessage(kIpsFileNotFound);
    }
    std::string targetName = commandLine.Argument(3);
    if (!FileExists(targetName)) {
        WriteLineEnd();
        EndWithMessage(messages::kTargetfileNotFound);
    }
    // Patching the patch with itself, by whatever name, would change it while it is read.
    if (SameExistingFile(patchName, targetName)) {
        WriteLineEnd();
        EndWithMessage(messages::kPatchIsTarget);
    }

    File patch;
    if (!Defer(patch.Open(patchName, OpenMode))) {
        // There, but no file that can be read at a position (a pipe), or gone since.
        FinishWithIoCheck();
    }
    std::array<std::uint8_t, kIpsMagicSize> magic{};
    Defer(patch.ReadExactly(magic));
    if (!IsIpsMagic(magic)) {
        // A patch shorter than the magic has left its short read pending, which would
        // silence the message.
        TakeIoError();
        if (StartsWithBpsMagic(magic)) {
            ApplyBpsPatch(patch, patchName, targetName);
            ReportPatched(targetName);
            return;
        }
        RefuseInvalidPatch(patch, patchName);
    }
    // The records are walked once before the target is opened for writing, so that a patch
    // that ends inside a record (a download cut short) changes nothing.
    const IpsRecordsEnd checked = CheckIpsRecords(patch);
    if (checked == IpsRecordsEnd::CutShort) {
        TakeIoError();  // the short read is the finding, not a failure to report
        RefuseInvalidPatch(patch, patchName);
    }
    if (checked == IpsRecordsEnd::ReadFailed) {
        Defer(patch.Close());
        FinishWithIoCheck();
    }
    Defer(patch.SetPosition(kIpsMagicSize));

    // The target is written in place, through a cache whose first memory is taken before the
    // target is opened: a patch that cannot have it changes nothing. The records leave the cache
    // written back, so that nothing after them that ends the program can lose a write.
    OpenMode = AccessMode::ReadWrite;
    File target;
    WindowCache cache(target);
    if (!cache.Reserve()) {
        EndForWantOfMemory();
    }
    Defer(OpenLocked(target, targetName, LockKind::Exclusive));
    // The same refusal for a target name that has become a link to the patch since the check
    // by name: nothing has been written yet. Not knowing is no answer: nothing is written then
    // either.
    bool same = false;
    if (target.IsOpen() && !Defer(target.SameFileAs(patch, same))) {
        Defer(patch.Close());
        Defer(target.Close());
        FinishWithIoCheck();
    }
    if (same) {
        WriteLineEnd();
        EndWithMessage(messages::kPatchIsTarget);
    }
    ApplyIpsRecords(patch, cache);
    Defer(patch.Close());
    Defer(target.Close());
    FinishWithIoCheck();
    ReportPatched(targetName);
}

}  // namespace cartix
