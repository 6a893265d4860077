#include "patch/apply.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
#include "copier/smart_card_header.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"
#include "patch/bps.hpp"
#include "patch/change.hpp"
#include "patch/ips.hpp"
#include "patch/ups.hpp"

// A changes its target whole or not at all. The patch is read once, whole, and checked; the
// change is then decided in memory (the target's bytes that it replaces, as they are and as they
// become, and the new length) before the first write, and only the bytes that change are
// written. When a write, the cut or the close of the target fails, the old bytes go back over
// everything written and the old length is set again, so that the patch can simply be applied
// once more.

namespace cartix {

namespace {

constexpr std::string_view kIpsFileNotFound = "Error:  IPS file not found!";
constexpr std::string_view kNotAValidIpsFile = " is not a valid IPS file!";
constexpr std::string_view kSuccessfullyPatched = " successfully patched!";
constexpr std::string_view kDamaged = "Error:  Targetfile is damaged, it could not be restored!";

// An IPS patch is held whole, with an index of its records (8 bytes a record at most) and the
// pages it writes as they are (at most kIpsReach bytes). A patch this long can write every one
// of those bytes twice over.
constexpr std::uint64_t kIpsPatchLimit = std::uint64_t{32} << 20;
constexpr std::string_view kIpsTooLarge =
    "Error:  IPS patching is limited to patch files of at most 32 MB!";

// For BPS and UPS the source, the result and the patch are held in memory whole: at most 1 GB
// each, so that a run never asks for more than about 3 GB, whatever the patch claims (the source
// and the result are the ROM parts of a copier-form target, whose 512 header bytes come on top).
constexpr std::uint64_t kWholeFileLimit = std::uint64_t{1} << 30;

constexpr std::string_view kNotAValidBpsFile = " is not a valid BPS file!";
constexpr std::string_view kNotAValidUpsFile = " is not a valid UPS file!";
constexpr std::string_view kPatchedAlready = "Error:  Targetfile is patched already!";
constexpr std::string_view kNotTheSource =
    "Error:  Targetfile is not the file this patch was made for!";
constexpr std::string_view kBpsTooLarge =
    "Error:  BPS patching is limited to files of at most 1 GB!";
constexpr std::string_view kUpsTooLarge =
    "Error:  UPS patching is limited to files of at most 1 GB!";
constexpr std::string_view kHeaderKept =
    "Smart Card header kept, the patch went into the bare ROM!";

[[noreturn]] void RefuseInvalid(const std::string& patchName, std::string_view format) {
    EndWithMessageAfterEmptyLine("Error:  " + patchName + std::string(format));
}

// The success line of every format: the target's name upper-cased, after the note when there
// is one.
void ReportPatched(std::string targetName, std::string_view note) {
    UpperCaseInPlace(targetName);
    WriteLineEnd();
    if (!note.empty()) {
        WriteLine(note);
    }
    WriteLine(targetName + std::string(kSuccessfullyPatched));
}

enum class PatchFormat { Ips, Bps, Ups };

// The patch, read whole, and which file it is.
struct Patch {
    LargeBuffer bytes{0};
    FileIdentity identity;
    PatchFormat format = PatchFormat::Ips;
};

// Opens the patch, tells its format by its first bytes and reads it whole, once; it is closed
// then and never read again. Ends the program at a refusal or a failure.
Patch ReadPatch(const std::string& patchName) {
    File file;
    Patch patch;
    if (!Defer(file.Open(patchName, OpenMode)) || !Defer(file.Identify(patch.identity))) {
        // There, but no file that can be read at a position (a pipe), or gone since; or which
        // file it is cannot be told, so that the target could not be told from it.
        Defer(file.Close());
        FinishWithIoCheck();
    }
    std::array<std::uint8_t, kIpsMagicSize> magic{};
    if (const IoError error = file.ReadExactly(magic); error != kShortRead) {
        Defer(error);
    }
    const bool ips = IsIpsMagic(magic);
    const bool bps = StartsWithBpsMagic(magic);
    if (PendingIoError == kNoError && !ips && !bps && !StartsWithUpsMagic(magic)) {
        // A patch shorter than the magic comes here too: its short read is the finding.
        Defer(file.Close());
        TakeIoError();
        RefuseInvalid(patchName, kNotAValidIpsFile);
    }
    patch.format = ips ? PatchFormat::Ips : bps ? PatchFormat::Bps : PatchFormat::Ups;
    if (PendingIoError == kNoError && file.Length() > (ips ? kIpsPatchLimit : kWholeFileLimit)) {
        Defer(file.Close());
        EndWithMessageAfterEmptyLine(ips ? kIpsTooLarge : bps ? kBpsTooLarge : kUpsTooLarge);
    }
    if (PendingIoError == kNoError) {
        patch.bytes = LargeBuffer(static_cast<std::size_t>(file.Length()));
        Defer(file.SetPosition(0));
        Defer(file.ReadExactly(patch.bytes.Bytes()));
    }
    Defer(file.Close());
    FinishWithIoCheck();
    return patch;
}

// Opens the target for reading, locked from here to the end, and tells which file it is and how
// it is now. It is opened for writing only once the change is decided (Commit), so that a patch
// that is not for it is refused even where it could not be written. A target that is the patch
// is refused; when which file it is cannot be told, the run ends with the failure.
void OpenTarget(File& target, const std::string& targetName, const Patch& patch,
                FileIdentity& seen) {
    if (!Defer(OpenLocked(target, targetName, LockKind::Exclusive)) ||
        !Defer(target.Identify(seen))) {
        Defer(target.Close());
        FinishWithIoCheck();
    }
    // A target name that has become a link to the patch since the check by name.
    if (seen.SameFile(patch.identity)) {
        EndWithMessageAfterEmptyLine(messages::kPatchIsTarget);
    }
}

// Reads `bytes.size()` bytes of the target from `at` on; a failure ends the run, nothing
// written.
void ReadTarget(File& target, std::uint64_t at, std::span<std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    if (!Defer(target.SetPosition(at)) || !Defer(target.ReadExactly(bytes))) {
        Defer(target.Close());
        FinishWithIoCheck();
    }
}

// What has gone to the target, so that it can be put back: its old length, the bytes that a
// shorter result cuts off, and each write made, with the number of bytes it stored and the old
// bytes there.
struct Written {
    std::uint64_t at = 0;
    std::size_t stored = 0;
    std::span<const std::uint8_t> before;
};
struct Undo {
    std::uint64_t length = 0;
    std::span<const std::uint8_t> cutOff;  // the old bytes from the result's length on
    std::vector<Written> done;
};

// Puts the old bytes back over everything written, and the old length; false when any of it
// fails. Only bytes that were stored are written again, so that a full disk finds them room.
bool PutBack(File& target, const Undo& undo) {
    bool restored = true;
    for (auto write = undo.done.rbegin(); write != undo.done.rend(); ++write) {
        const std::size_t size = std::min(write->before.size(), write->stored);
        if (size > 0) {
            restored = Defer(target.SetPosition(write->at)) &&
                       Defer(target.Write(write->before.first(size))) && restored;
        }
    }
    // The cut went through (only the close failed after it): the bytes it took come back.
    if (target.Length() < undo.length && !undo.cutOff.empty()) {
        restored = Defer(target.SetPosition(undo.length - undo.cutOff.size())) &&
                   Defer(target.Write(undo.cutOff)) && restored;
    }
    if (target.Length() != undo.length) {
        restored = Defer(target.SetPosition(undo.length)) && Defer(target.CutHere()) && restored;
    }
    return restored;
}

enum class Outcome { Written, PutBack, Damaged };

// Makes the target's length `length` by a cut, where it is not that already (a block device is
// never cut, nor is a target of the result's length).
bool CutTo(File& target, std::uint64_t length) {
    return target.Length() == length ||
           (Defer(target.SetPosition(length)) && Defer(target.CutHere()));
}

// Writes the change: first the bytes past the target's end, which need room it does not have
// yet, then the length if it grows, then the bytes inside, which take no new room unless the
// target has holes, then the length if it shrinks. At the first failure what was written is
// put back.
Outcome WriteChange(File& target, std::span<const TargetStretch> stretches,
                    const NewBytes& newBytes, std::uint64_t length, Undo& undo) {
    const ChangeWrites writes = PlanChangeWrites(stretches, newBytes);
    const auto write = [&](const ChangeWrite& change) {
        bool stored = true;
        ForEachNewPiece(
            stretches[change.stretch], newBytes, change.at, change.size,
            [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
                Defer(target.SetPosition(at));
                const IoError error = target.Write(bytes);
                const std::span<const std::uint8_t> before = change.before.subspan(
                    std::min(change.before.size(), static_cast<std::size_t>(at - change.at)));
                undo.done.push_back({at, static_cast<std::size_t>(target.Position() - at),
                                     before.first(std::min(before.size(), bytes.size()))});
                stored = Defer(error);
                return stored;
            });
        return stored;
    };
    const bool written = std::all_of(writes.past.begin(), writes.past.end(), write) &&
                         (length <= undo.length || CutTo(target, length)) &&
                         std::all_of(writes.inside.begin(), writes.inside.end(), write) &&
                         (length >= undo.length || CutTo(target, length));
    if (written) {
        return Outcome::Written;
    }
    return PutBack(target, undo) ? Outcome::PutBack : Outcome::Damaged;
}

// After the target's close failed: opens it again, the same file, and puts back what was
// written; false when that fails too.
bool ReopenAndPutBack(const std::string& targetName, const FileIdentity& seen, const Undo& undo) {
    File target;
    FileIdentity now;
    const bool restored = Defer(target.Open(targetName, OpenMode)) &&
                          Defer(target.Lock(LockKind::Exclusive)) && Defer(target.Identify(now)) &&
                          now.SameFile(seen) && PutBack(target, undo);
    return Defer(target.Close()) && restored;
}

// Ends with the I/O error trailer and the first failure's number, and the target's damage
// after it when it could not be put back.
[[noreturn]] void EndAfterFailure(Outcome outcome) {
    const IoError first = TakeFirstIoError();
    WriteLineEnd();
    WriteLine(messages::kIoErrorReported);
    if (outcome == Outcome::Damaged) {
        WriteLine(kDamaged);
    }
    ExitProgram(first);
}

// The last steps of every format, once the change is decided: the target is opened for writing
// by the step C and F take, which holds the lock and refuses a file changed since its bytes were
// read, then the change is written and the target closed, and put back when any of that fails.
// Returns when the target is patched.
void Commit(File& target, const std::string& targetName, const FileIdentity& seen,
            std::span<const TargetStretch> stretches, const NewBytes& newBytes,
            std::uint64_t length, std::span<const std::uint8_t> cutOff) {
    if (!Defer(ReopenForRepair(target, targetName, seen))) {
        Defer(target.Close());
        FinishWithIoCheck();
    }
    Undo undo{target.Length(), cutOff, {}};
    Outcome outcome = WriteChange(target, stretches, newBytes, length, undo);
    if (!Defer(target.Close()) && outcome != Outcome::Damaged && !undo.done.empty()) {
        outcome = ReopenAndPutBack(targetName, seen, undo) ? Outcome::PutBack : Outcome::Damaged;
    }
    if (PendingIoError != kNoError) {
        EndAfterFailure(outcome);
    }
}

// The steps for an IPS patch, read and known to start with the IPS magic.
void ApplyIpsPatch(const Patch& patch, const std::string& patchName,
                   const std::string& targetName) {
    const std::span<const std::uint8_t> records = patch.bytes.Bytes().subspan(kIpsMagicSize);
    const IpsPlan plan = PlanIpsRecords(records);
    if (!plan.whole) {
        // A download cut short inside a record, or inside the new length.
        RefuseInvalid(patchName, kNotAValidIpsFile);
    }
    // The pages the records write, as they are, taken before the target is opened; what they
    // become is made a piece at a time, as it is written.
    const LargeBuffer beforeBuffer(IpsPagesSize(plan));
    const std::span<std::uint8_t> before = beforeBuffer.Bytes();
    std::vector<std::uint8_t> piece = TakeBuffer<std::uint8_t>(kIpsPieceSize);

    File target;
    FileIdentity seen;
    OpenTarget(target, targetName, patch, seen);
    const std::uint64_t length = target.Length();
    const std::uint64_t result = IpsResultLength(plan, length);
    // The old bytes are read a piece at a time and compared with the records' bytes at once,
    // while they are still in the processor's cache. A page that holds a changed byte is written
    // whole.
    std::vector<TargetStretch> stretches;
    std::vector<bool> changed(before.size() / kIpsBlockSize);
    std::size_t at = 0;
    for (const IpsPageRun& run : plan.runs) {
        const std::uint64_t start = run.first * kIpsPageSize;
        const auto runSize = static_cast<std::size_t>(run.count * kIpsPageSize);
        const auto held = [&](std::uint64_t from, std::uint64_t to, std::uint64_t end) {
            return static_cast<std::size_t>(end > from ? std::min(to, end) - from : 0);
        };
        for (std::uint64_t from = start; from < start + runSize;) {
            const std::uint64_t to = std::min<std::uint64_t>(
                start + runSize, (from / kIpsPieceSize + 1) * kIpsPieceSize);
            const std::size_t offset = at + static_cast<std::size_t>(from - start);
            const std::span<std::uint8_t> old =
                before.subspan(offset, static_cast<std::size_t>(to - from));
            const std::size_t kept = held(from, to, length);
            ReadTarget(target, from, old.first(kept));
            std::fill(old.begin() + static_cast<std::ptrdiff_t>(kept), old.end(), 0);
            FindIpsChanges(records, plan, from, old, changed, offset / kIpsBlockSize);
            from = to;
        }
        stretches.push_back({start, before.subspan(at, held(start, start + runSize, length)),
                             held(start, start + runSize, result), at / kIpsBlockSize});
        at += runSize;
    }
    // A new length that shortens the target cuts bytes off: they are held too.
    const LargeBuffer cutBuffer(static_cast<std::size_t>(result < length ? length - result : 0));
    ReadTarget(target, result, cutBuffer.Bytes());
    const NewBytes newBytes = {
        [&](std::uint64_t from, std::span<const std::uint8_t> old, std::size_t size,
            std::span<std::uint8_t> room) {
            const std::span<std::uint8_t> bytes = room.first(size);
            std::copy(old.begin(), old.end(), bytes.begin());
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(old.size()), bytes.end(), 0);
            WriteIpsRecords(records, plan, from, bytes);
            return std::span<const std::uint8_t>(bytes);
        },
        piece, &changed, kIpsBlockSize};
    Commit(target, targetName, seen, stretches, newBytes, result, cutBuffer.Bytes());
}

// A patch that makes its whole result from its whole source (BPS, UPS), as A takes it: its
// texts, and what its check found.
struct WholeFilePatch {
    std::string_view notValid;
    std::string_view tooLarge;
    bool valid = false;
    std::uint64_t sourceSize = 0;
    std::uint64_t resultSize = 0;
    std::uint32_t sourceCrc = 0;
    std::uint32_t resultCrc = 0;
    // Makes the result from the source, each of the patch's size; false when that fails, as
    // when the result has not the CRC-32 the patch gives for it.
    std::function<bool(std::span<const std::uint8_t>, std::span<std::uint8_t>)> build;
};

WholeFilePatch CheckBps(std::span<const std::uint8_t> patch) {
    const BpsCheck check = CheckBpsPatch(patch);
    const BpsPatchInfo& info = check.info;
    return {kNotAValidBpsFile,
            kBpsTooLarge,
            check.fault == BpsFault::None,
            info.sourceSize,
            info.targetSize,
            info.sourceCrc,
            info.targetCrc,
            [patch](std::span<const std::uint8_t> source, std::span<std::uint8_t> result) {
                return BuildBpsTarget(patch, source, result) == BpsFault::None;
            }};
}

// A UPS patch is applied forward only: a target that is its output is patched already, never
// turned back into the input.
WholeFilePatch CheckUps(std::span<const std::uint8_t> patch) {
    const UpsCheck check = CheckUpsPatch(patch);
    const UpsPatchInfo& info = check.info;
    return {kNotAValidUpsFile,
            kUpsTooLarge,
            check.fault == UpsFault::None,
            info.inputSize,
            info.outputSize,
            info.inputCrc,
            info.outputCrc,
            [patch](std::span<const std::uint8_t> source, std::span<std::uint8_t> result) {
                return BuildUpsTarget(patch, source, result) == UpsFault::None;
            }};
}

// Where a target may be what a whole-file patch was made for, or what it makes: the whole file,
// or the ROM part of a copier-form file (the 512 header bytes are left out by P, since they
// differ between copiers for nothing). The whole file goes first.
struct TargetPart {
    std::uint64_t bias = 0;
    std::span<const std::uint8_t> bytes;
    std::uint32_t crc = 0;
};

// The steps for a BPS or UPS patch, read and checked. Returns the note for the success line.
std::string_view ApplyWholeFilePatch(const Patch& patch, const WholeFilePatch& checked,
                                     const std::string& patchName, const std::string& targetName) {
    if (!checked.valid) {
        RefuseInvalid(patchName, checked.notValid);
    }
    if (checked.sourceSize > kWholeFileLimit || checked.resultSize > kWholeFileLimit) {
        EndWithMessageAfterEmptyLine(checked.tooLarge);
    }

    // The target is read only when its length, or that of its ROM part, is one of the two the
    // patch names, so the memory it takes stays within the bound as well.
    File target;
    FileIdentity seen;
    OpenTarget(target, targetName, patch, seen);
    const std::uint64_t length = target.Length();
    const auto named = [&](std::uint64_t size) {
        return size == checked.sourceSize || size == checked.resultSize;
    };
    const bool wholeFits = named(length);
    const bool romFits = length >= kSmartCardHeaderSize && named(length - kSmartCardHeaderSize) &&
                         InCopierForm(target);
    if (PendingIoError != kNoError) {
        Defer(target.Close());
        FinishWithIoCheck();
    }
    const LargeBuffer fileBuffer(wholeFits || romFits ? static_cast<std::size_t>(length) : 0);
    const std::span<const std::uint8_t> file = fileBuffer.Bytes();
    ReadTarget(target, 0, fileBuffer.Bytes());
    std::vector<TargetPart> parts;
    if (wholeFits) {
        parts.push_back({0, file, Crc32(file)});
    }
    if (romFits) {
        const std::span<const std::uint8_t> rom = file.subspan(kSmartCardHeaderSize);
        parts.push_back({kSmartCardHeaderSize, rom, Crc32(rom)});
    }
    const auto find = [&](std::uint64_t size, std::uint32_t crc) {
        return std::find_if(parts.begin(), parts.end(), [&](const TargetPart& part) {
            return part.bytes.size() == size && part.crc == crc;
        });
    };
    if (find(checked.resultSize, checked.resultCrc) != parts.end()) {
        EndWithMessageAfterEmptyLine(kPatchedAlready);
    }
    const auto source = find(checked.sourceSize, checked.sourceCrc);
    if (source == parts.end()) {
        EndWithMessageAfterEmptyLine(kNotTheSource);
    }

    // A copier-form target keeps its header, with the block count of the new ROM's length.
    const auto bias = static_cast<std::size_t>(source->bias);
    const LargeBuffer resultBuffer(bias + static_cast<std::size_t>(checked.resultSize));
    const std::span<std::uint8_t> result = resultBuffer.Bytes();
    std::copy_n(file.begin(), bias, result.begin());
    if (bias > 0 && checked.resultSize != checked.sourceSize) {
        result[0] = SmartCardBlockCount(checked.resultSize);
    }
    if (!checked.build(source->bytes, result.subspan(bias))) {
        RefuseInvalid(patchName, checked.notValid);
    }
    const std::array<TargetStretch, 1> whole = {TargetStretch{0, file, result.size()}};
    const NewBytes newBytes = {[&](std::uint64_t from, std::span<const std::uint8_t>,
                                   std::size_t size, std::span<std::uint8_t>) {
                                   return std::span<const std::uint8_t>(
                                       result.subspan(static_cast<std::size_t>(from), size));
                               },
                               {}};
    Commit(target, targetName, seen, whole, newBytes, result.size(),
           file.subspan(std::min(file.size(), result.size())));
    return bias > 0 ? kHeaderKept : std::string_view();
}

}  // namespace

void ApplyPatch(const CommandLine& commandLine) {
    const std::string patchName = commandLine.Argument(2);
    if (!FileExists(patchName)) {
        EndWithMessageAfterEmptyLine(kIpsFileNotFound);
    }
    std::string targetName = commandLine.Argument(3);
    if (!FileExists(targetName)) {
        EndWithMessageAfterEmptyLine(messages::kTargetfileNotFound);
    }
    // Patching the patch with itself, by whatever name, would change it while it is read.
    if (SameExistingFile(patchName, targetName)) {
        EndWithMessageAfterEmptyLine(messages::kPatchIsTarget);
    }
    const Patch patch = ReadPatch(patchName);
    std::string_view note;
    switch (patch.format) {
        case PatchFormat::Ips:
            ApplyIpsPatch(patch, patchName, targetName);
            break;
        case PatchFormat::Bps:
            note = ApplyWholeFilePatch(patch, CheckBps(patch.bytes.Bytes()), patchName, targetName);
            break;
        case PatchFormat::Ups:
            note = ApplyWholeFilePatch(patch, CheckUps(patch.bytes.Bytes()), patchName, targetName);
            break;
    }
    ReportPatched(targetName, note);
}

}  // namespace cartix
