#include "patch/ips.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file_names.hpp"
#include "common/io_error.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"

namespace cartix {

namespace {

constexpr std::array<std::uint8_t, 5> kIpsMagic = {'P', 'A', 'T', 'C', 'H'};
constexpr std::array<std::uint8_t, 3> kIpsEndMarker = {'E', 'O', 'F'};

constexpr std::string_view kIpsFileNotFound = "Error:  IPS file not found!";
constexpr std::string_view kNotAValidIpsFile = " is not a valid IPS file!";
constexpr std::string_view kSuccessfullyPatched = " successfully patched!";

// Record data and runs move through a buffer of this size, so memory use does not depend on
// record sizes; the file layer gathers the pieces into its own larger buffers.
constexpr std::size_t kChunkSize = 4096;

// Reads one field of the patch. False, with the failure recorded, when it is not all there.
bool ReadField(File& patch, std::span<std::uint8_t> field) {
    return Defer(patch.ReadExactly(field));
}

// Copies `size` data bytes from the patch to the target's position. False when the patch
// failed or ran short; the bytes it delivered before that are written all the same, as a
// byte-at-a-time copy would have written them.
bool CopyData(File& patch, File& target, std::size_t size, std::span<std::uint8_t> chunk) {
    while (size > 0) {
        const std::size_t wanted = std::min(size, chunk.size());
        const std::uint64_t before = patch.Position();
        const IoError error = patch.ReadUpTo(chunk.first(wanted)).error;
        // A read that fails reports no count, but the bytes it took from the read-ahead buffer
        // before the failure show in the position.
        const auto got = static_cast<std::size_t>(patch.Position() - before);
        if (got > 0) {
            Defer(target.Write(chunk.first(got)));
        }
        if (!Defer(error)) {
            return false;
        }
        if (got < wanted) {
            Defer(kShortRead);
            return false;
        }
        size -= got;
    }
    return true;
}

// Writes `value` `count` times from the target's position on.
void WriteRun(File& target, std::size_t count, std::uint8_t value, std::span<std::uint8_t> chunk) {
    std::fill(chunk.begin(), chunk.end(), value);
    while (count > 0) {
        const std::size_t piece = std::min(count, chunk.size());
        Defer(target.Write(chunk.first(piece)));
        count -= piece;
    }
}

}  // namespace

bool IsIpsMagic(std::span<const std::uint8_t> bytes) {
    return std::equal(bytes.begin(), bytes.end(), kIpsMagic.begin(), kIpsMagic.end());
}

bool IsIpsEndMarker(std::span<const std::uint8_t> offsetBytes) {
    return std::equal(offsetBytes.begin(), offsetBytes.end(), kIpsEndMarker.begin(),
                      kIpsEndMarker.end());
}

std::uint32_t BigEndianValue(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

void ApplyIpsRecords(File& patch, File& target) {
    std::array<std::uint8_t, kChunkSize> chunk{};
    std::array<std::uint8_t, 3> offset{};
    std::array<std::uint8_t, 2> size{};
    std::array<std::uint8_t, 2> runLength{};
    std::array<std::uint8_t, 1> runValue{};
    std::array<std::uint8_t, 3> newLength{};

    // The end test is made only here, before each record: a patch may end after any whole
    // record, but not inside one.
    while (!patch.AtEnd()) {
        if (!ReadField(patch, offset)) {
            return;
        }
        if (IsIpsEndMarker(offset)) {
            // The marker may be followed by the length the target is to have; whatever
            // follows that is not read.
            if (patch.AtEnd() || !ReadField(patch, newLength)) {
                return;
            }
            Defer(target.SetPosition(BigEndianValue(newLength)));
            Defer(target.CutHere());
            return;
        }
        Defer(target.SetPosition(BigEndianValue(offset)));
        if (!ReadField(patch, size)) {
            return;
        }
        if (BigEndianValue(size) > 0) {
            if (!CopyData(patch, target, BigEndianValue(size), chunk)) {
                return;
            }
            continue;
        }
        // A size of 0 makes a run record: a length (which may be 0) and the byte to repeat.
        if (!ReadField(patch, runLength) || !ReadField(patch, runValue)) {
            return;
        }
        WriteRun(target, BigEndianValue(runLength), runValue[0], chunk);
    }
}

void ApplyIpsPatch(const CommandLine& commandLine) {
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

    File patch;
    if (!Defer(patch.Open(patchName, OpenMode))) {
        // There, but no file that can be read at a position (a pipe), or gone since.
        FinishWithIoCheck();
    }
    std::array<std::uint8_t, kIpsMagic.size()> magic{};
    Defer(patch.ReadExactly(magic));
    if (!IsIpsMagic(magic)) {
        // A patch shorter than the magic has left its short read pending, which would
        // silence the message.
        TakeIoError();
        WriteLineEnd();
        WriteLine("Error:  " + patchName + std::string(kNotAValidIpsFile));
        Defer(patch.Close());
        ExitProgram(kExitRefusal);
    }

    // The target is written in place; gathered writes are safe here because no message
    // depends on a single write, and the close reports what did not go out.
    OpenMode = AccessMode::ReadWrite;
    File target;
    Defer(target.Open(targetName, OpenMode, WriteBuffering::On));
    ApplyIpsRecords(patch, target);
    Defer(patch.Close());
    Defer(target.Close());
    FinishWithIoCheck();

    UpperCaseInPlace(targetName);
    WriteLineEnd();
    WriteLine(targetName + std::string(kSuccessfullyPatched));
}

}  // namespace cartix
