/*
 * Carries out the verify command from its arguments to its exit status. The image is opened and
 * probed, then read whole; a DAT file, if named, is read and parsed in place of the built-in
 * table. File errors are deferred and settled at two points, before the DAT text is parsed and
 * before the image is judged, so that neither step works on bytes from a failed read. The report
 * is then written, and the verdict becomes the exit status.
 */
#include "verify/verify.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_names.hpp"
#include "common/large_buffer.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"
#include "report/report_line.hpp"
#include "verify/dat_file.hpp"
#include "verify/known_dumps.hpp"
#include "verify/verification.hpp"
#include "verify/verify_report.hpp"

namespace cartix {

namespace {

constexpr std::string_view kHeading = "******** IMAGE VERIFICATION ********";
constexpr std::string_view kDatNotFound = "Error:  DAT file not found!";

// Files are read whole; past this, the memory of a small machine (or the web edition's) is
// better not asked for.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 30;

// Reads the whole of an open file into memory, under deferred checking.
LargeBuffer ReadWhole(File& file) {
    // Checked before the length is narrowed to size_t and before memory is asked for; a file of
    // exactly 1 GiB is still accepted.
    if (file.Length() > kLargestFile) {
        EndForWantOfMemory();
    }
    LargeBuffer bytes(static_cast<std::size_t>(file.Length()));
    // ProbeImage has already been given this open file, so reading must go back to the start.
    Defer(file.SetPosition(0));
    Defer(file.ReadExactly(bytes.Bytes()));
    Defer(file.Close());
    return bytes;
}

// A known bad dump keeps its own status however it was found. The header decides only when nothing
// was found: a match gives success or "holds a known dump" even if the checksums are wrong.
int VerdictStatus(const Verification& v, std::uint64_t romLength) {
    if (v.found != nullptr) {
        if (v.found->badDump) {
            return kExitKnownBadDump;
        }
        return v.foundBy == FoundBy::Rom ? kExitSuccess : kExitHoldsKnownDump;
    }
    return v.HeaderRight(romLength) ? kExitNotKnown : kExitHeaderWrong;
}

}  // namespace

void VerifyImage(const CommandLine& commandLine) {
    const std::string name = commandLine.Argument(2);
    const std::string datName = commandLine.Argument(3);
    // Only the copy is put in upper case, since the name itself is still needed to open the file.
    std::string shownName = name;
    UpperCaseInPlace(shownName);

    if (!FileExists(name)) {
        EndWithMessage(messages::kFileNotFound);
    }
    File image;
    Defer(image.Open(name, AccessMode::ReadOnly));
    const bool headerPresent = ProbeImage(name, image);
    // Looked for before the image is read whole, so that a missing DAT file does not cost that
    // read.
    if (!datName.empty() && !FileExists(datName)) {
        EndWithMessage(kDatNotFound);
    }

    const LargeBuffer file = ReadWhole(image);
    // Declared outside the branch that fills it, so that it lives as long as the table taken from
    // it is in use.
    OwnedDumpTable datTable;
    DumpTable table = BuiltInDumps();
    if (!datName.empty()) {
        File dat;
        Defer(dat.Open(datName, AccessMode::ReadOnly));
        const LargeBuffer datBytes = ReadWhole(dat);
        FinishWithIoCheck();
        const auto text = datBytes.Bytes();
        DatFault fault;
        if (!ReadDatFile({reinterpret_cast<char*>(text.data()), text.size()}, datName, datTable,
                         fault)) {
            EndWithMessage("Error:  DAT file " + datName + " is malformed at line " +
                           std::to_string(fault.line) + ": " + fault.what + "!");
        }
        table = datTable.View();
    }
    // A copier-form file cut inside the cartridge header: its logo was there, the rest is not.
    const std::uint64_t romLength = file.Bytes().size() - HeaderBias(headerPresent);
    if (romLength < CartridgeHeader::kEnd) {
        Defer(kShortRead);
    }
    // Has to come before VerifyDump, which indexes the header's bytes without checking the ROM's
    // length.
    FinishWithIoCheck();

    const Verification verification = VerifyDump(file.Bytes(), headerPresent, table);
    WriteLine(kHeading);
    WriteText(ReportLabel(kFilenameLabel));
    WriteLine(shownName);
    WriteText(ReportLabel(kSmartCardLabel));
    WriteLine(headerPresent ? "Yes, left out of the hashes" : "No");
    for (const std::string& line : VerificationReportLines(verification, table, romLength)) {
        WriteLine(line);
    }
    ExitProgram(VerdictStatus(verification, romLength));
}

}  // namespace cartix
