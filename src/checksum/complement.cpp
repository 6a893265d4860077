#include "checksum/complement.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "checksum/ask.hpp"
#include "checksum/checksums.hpp"
#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_identity.hpp"
#include "common/file_names.hpp"
#include "common/io_error.hpp"
#include "common/messages.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"

namespace cartix {

namespace {

constexpr std::string_view kNotCorrupted = "Complement checksum is not corrupted!";
constexpr std::string_view kCorruptQuestion =
    "Complement checksum is corrupt! Do you want to fix it? [Y/N] ";
constexpr std::string_view kFixed = "Complement checksum is fixed!";

// Reads the 25 summed bytes and the stored complement of the image at `bias`.
bool ReadComplemented(File& image, std::uint32_t bias,
                      std::array<std::uint8_t, kComplementedSize>& complemented,
                      std::array<std::uint8_t, 1>& stored) {
    return Defer(image.SetPosition(bias + CartridgeHeader::kTitle)) &&
           Defer(image.ReadExactly(complemented)) && Defer(image.ReadExactly(stored));
}

// What the check found, for the line that ends the command once the image is closed.
enum class Verdict { Failed, NotCorrupted, Fixed, LeftCorrupt };

// Checks the image and repairs it on request; the image stays locked from its opening to its
// closing. Returns early at the first failed file operation, which is then pending: nothing
// the command would do after it makes sense.
Verdict CheckComplement(File& image, const std::string& name) {
    FileIdentity checked;
    if (!Defer(OpenLocked(image, name, LockKind::Exclusive)) || !Defer(image.Identify(checked))) {
        return Verdict::Failed;
    }
    const std::uint32_t bias = HeaderBias(ProbeImage(name, image));
    std::array<std::uint8_t, kComplementedSize> complemented{};
    std::array<std::uint8_t, 1> stored{};
    if (!ReadComplemented(image, bias, complemented, stored)) {
        return Verdict::Failed;
    }
    const std::uint8_t computed = ComplementChecksum(complemented);

    if (computed == stored[0]) {
        return Verdict::NotCorrupted;
    }
    WriteLineEnd();
    if (!AskYesNo(kCorruptQuestion)) {
        return Verdict::LeftCorrupt;
    }

    // Only now is the image opened for writing, and only the file that was checked. It is
    // probed again through the new handle, so the byte goes where the file as it now stands
    // puts it, and the bytes the value came from are read once more: they must be as they were.
    if (!Defer(ReopenForRepair(image, name, checked))) {
        return Verdict::Failed;
    }
    const std::uint32_t writeBias = HeaderBias(ProbeImage(name, image));
    std::array<std::uint8_t, kComplementedSize> complementedNow{};
    std::array<std::uint8_t, 1> storedNow{};
    if (!ReadComplemented(image, writeBias, complementedNow, storedNow)) {
        return Verdict::Failed;
    }
    if (complementedNow != complemented || storedNow != stored) {
        RefuseChangedTarget();
    }
    const std::array<std::uint8_t, 1> repaired{computed};
    if (!Defer(image.SetPosition(writeBias + CartridgeHeader::kComplementChecksum)) ||
        !Defer(image.Write(repaired))) {
        return Verdict::Failed;
    }
    return Verdict::Fixed;
}

}  // namespace

void FixComplementChecksum(const CommandLine& commandLine) {
    const std::string name = commandLine.Argument(2);
    if (!FileExists(name)) {
        WriteLineEnd();
        EndWithMessage(messages::kTargetfileNotFound);
    }
    File image;
    const Verdict verdict = CheckComplement(image, name);
    if (image.IsOpen()) {
        Defer(image.Close());
    }
    // The last line only for a closed image: a failure, the closing's included, shows only the
    // trailer.
    if (verdict == Verdict::NotCorrupted || verdict == Verdict::Fixed) {
        WriteLineEnd();
        WriteLine(verdict == Verdict::Fixed ? kFixed : kNotCorrupted);
    }
    FinishWithIoCheck();
    if (verdict == Verdict::LeftCorrupt) {
        ExitProgram(kExitLeftCorrupt);
    }
}

}  // namespace cartix
