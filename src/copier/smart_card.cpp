#include "copier/smart_card.hpp"

#include <array>
#include <cstddef>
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
#include "common/text.hpp"
#include "copier/smart_card_header.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"

namespace cartix {

namespace {

// The copy moves the image through one buffer of this size; only the last block is shorter.
constexpr std::size_t CopyBlockSize = 8192;

constexpr std::string_view kNotASmartCardFile = "Error:  File is not a Smart Card file!";
constexpr std::string_view kNotABinaryFile = " is not a binary file!";
constexpr std::string_view kHeaderRemoved = "Header successfully removed!";
constexpr std::string_view kHeaderAdded = "Header successfully added!";

// The two progress words have the same length, so each covers the other.
constexpr std::string_view kReading = "Reading ";
constexpr std::string_view kWriting = "Writting";

// Argument 3, or the name derived from the input when it is not given; refused (and the
// program ended) when it names the input itself.
std::string OutputName(const CommandLine& commandLine, const std::string& input,
                       std::string_view extension) {
    std::string output = commandLine.Argument(3);
    if (output.empty()) {
        output = DefaultOutputName(input, extension);
    }
    OutputNameCheck(input, output);
    return output;
}

void ShowProgress(std::string_view word) {
    MoveToColumn(1);
    WriteText(word);
}

// Copies the input from its position to its end, block by block, under deferred checking. A
// file that is not open counts as being at its end; a failed read ends the copy as well, and
// so does a read that finds nothing (the file got shorter since it was opened).
void CopyBlocks(File& input, File& output) {
    std::array<std::uint8_t, CopyBlockSize> block{};
    while (!input.AtEnd()) {
        ShowProgress(kReading);
        const ReadResult read = input.ReadUpTo(block);
        if (!Defer(read.error) || read.count == 0) {
            break;
        }
        ShowProgress(kWriting);
        Defer(output.Write(std::span(block).first(read.count)));
    }
}

// The last steps of both commands: the success line over the progress words, both files
// closed, and the I/O error trailer when any file step has failed.
void FinishCopy(File& input, File& output, std::string_view successMessage) {
    MoveToColumn(1);
    WriteLine(successMessage);
    Defer(input.Close());
    Defer(output.Close());
    FinishWithIoCheck();
}

}  // namespace

void StripHeader(const CommandLine& commandLine) {
    const std::string inputName = commandLine.Argument(2);
    if (!FileExists(inputName)) {
        WriteLineEnd();
        EndWithMessage(messages::kInputfileNotFound);
    }
    const std::string outputName = OutputName(commandLine, inputName, ".bin");
    if (!ProbeImage(inputName)) {
        EndWithMessage(kNotASmartCardFile);
    }

    File input;
    File output;
    Defer(input.Open(inputName, OpenMode));
    Defer(input.SetPosition(kSmartCardHeaderSize));  // the header's bytes are never read
    Defer(output.Create(outputName));
    CopyBlocks(input, output);
    FinishCopy(input, output, kHeaderRemoved);
}

void AppendHeader(const CommandLine& commandLine) {
    const std::string inputName = commandLine.Argument(2);
    if (!FileExists(inputName)) {
        EndWithMessage(messages::kFileNotFound);
    }
    const std::string outputName = OutputName(commandLine, inputName, ".gb");
    if (ProbeImage(inputName)) {
        std::string shownName = inputName;
        UpperCaseInPlace(shownName);
        EndWithMessage("Error:  " + shownName + std::string(kNotABinaryFile));
    }

    File input;
    File output;
    Defer(input.Open(inputName, OpenMode));
    Defer(output.Create(outputName));
    Defer(output.Write(SmartCardHeader(input.Length())));
    CopyBlocks(input, output);
    FinishCopy(input, output, kHeaderAdded);
}

}  // namespace cartix
