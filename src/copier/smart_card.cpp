#include "copier/smart_card.hpp"

#include <algorithm>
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

// The blocks that the copy reads up to the input's end, from its position: the end test comes
// before each block, so the last block read may reach past the end.
std::uint64_t BlocksToEnd(const File& input) {
    return (input.Length() - input.Position() + CopyBlockSize - 1) / CopyBlockSize;
}

// Writes a batch of blocks read as one and shows the progress words that the block-by-block
// copy shows for them: "Writting" before each block's write, "Reading " before the next
// block's read (the first block's came before the batch was read). A write that fails is
// recorded at the block that did not fit, so the words after it are silenced as they would
// be; their column moves still go out.
void WriteBatch(File& output, std::span<const std::uint8_t> bytes) {
    const std::uint64_t before = output.Position();
    const IoError error = output.Write(bytes);
    const std::size_t blocks = (bytes.size() + CopyBlockSize - 1) / CopyBlockSize;
    const std::size_t failed =
        error == kNoError
            ? blocks
            : std::min<std::size_t>(
                  static_cast<std::size_t>(output.Position() - before) / CopyBlockSize, blocks - 1);
    for (std::size_t block = 0; block < blocks; ++block) {
        if (block > 0) {
            ShowProgress(kReading);
        }
        ShowProgress(kWriting);
        if (block == failed) {
            Defer(error);
        }
    }
}

// Copies the input from its position to its end, under deferred checking, as a copy block by
// block of CopyBlockSize bytes would, with the same progress words, the same bytes in the output
// and the same end; only the bytes move kBlocksPerBatch blocks at a time. A file that is not
// open counts as being at its end; a failed read ends the copy as well, and so does a read that
// finds nothing (the file got shorter since it was opened). When a batch cannot be read, it is
// read again block by block, so that the copy ends at the very block that fails.
void CopyBlocks(File& input, File& output) {
    constexpr std::size_t kBlocksPerBatch = 8;
    std::array<std::uint8_t, kBlocksPerBatch * CopyBlockSize> batch;
    std::uint64_t singleBlocks = 0;  // blocks still to read one at a time after a failed batch
    bool readingShown = false;
    while (!input.AtEnd()) {
        const std::uint64_t blocks =
            singleBlocks > 0 ? 1 : std::min<std::uint64_t>(kBlocksPerBatch, BlocksToEnd(input));
        if (!readingShown) {
            ShowProgress(kReading);
        }
        readingShown = false;
        const ReadResult read = input.ReadUpTo(
            std::span(batch).first(static_cast<std::size_t>(blocks) * CopyBlockSize));
        if (read.error != kNoError && blocks > 1) {
            singleBlocks = blocks;
            readingShown = true;
            continue;
        }
        if (singleBlocks > 0) {
            --singleBlocks;
        }
        if (!Defer(read.error) || read.count == 0) {
            break;
        }
        WriteBatch(output, std::span(batch).first(read.count));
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
