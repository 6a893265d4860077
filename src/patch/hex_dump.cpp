#include "patch/hex_dump.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_names.hpp"
#include "common/io_error.hpp"
#include "common/messages.hpp"
#include "image/probe.hpp"
#include "patch/hex_record.hpp"

namespace cartix {

namespace {

constexpr std::string_view kHexExtension = ".HEX";

// Writes text to the hex file. Like console text, it is dropped from the first pending failure
// on, so the file stops where the failure struck.
void WriteHexText(File& output, std::span<const char> text) {
    if (PendingIoError != kNoError) {
        return;
    }
    Defer(output.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

}  // namespace

void WriteHexRecords(File& input, File& output) {
    // One data record per 16 ROM bytes. The first 9 characters of a record go out before its
    // bytes are read, so a ROM that ends inside a record leaves them as the file's last text.
    // The loop ends at the end of the input and at any failure, after which nothing more would
    // reach the file.
    std::array<std::uint8_t, kHexRecordDataSize> data{};
    std::uint32_t offset = 0;
    while (!input.AtEnd() && PendingIoError == kNoError) {
        if (StartsAddressSegment(offset)) {
            WriteHexText(output, ExtendedAddressLine(offset));
        }
        WriteHexText(output, DataRecordPrefix(offset));
        Defer(input.ReadExactly(data));
        const HexDataLine line = DataLine(offset, data);
        WriteHexText(output, std::span(line).subspan(kHexRecordPrefixSize));
        offset += kHexRecordDataSize;
    }
    WriteHexText(output, kHexEndOfFileLine);
}

void CreateHexDump(const CommandLine& commandLine) {
    const std::string inputName = commandLine.Argument(2);
    if (!FileExists(inputName)) {
        WriteLineEnd();
        EndWithMessage(messages::kInputfileNotFound);
    }
    std::string outputName = commandLine.Argument(3);
    if (outputName.empty()) {
        outputName = DefaultOutputName(inputName, kHexExtension);
    }
    OutputNameCheck(inputName, outputName);

    File input;
    Defer(input.Open(inputName, OpenMode));
    // Probed before the output is created: a file that is refused leaves no output behind and
    // never empties an existing file of the output's name.
    const bool headerPresent = ProbeImage(inputName);
    File output;
    Defer(output.Create(outputName, WriteBuffering::On));
    if (headerPresent) {
        Defer(input.SetPosition(HeaderBias(headerPresent)));
    }

    WriteHexRecords(input, output);

    Defer(input.Close());
    Defer(output.Close());
    FinishWithIoCheck();
}

}  // namespace cartix
