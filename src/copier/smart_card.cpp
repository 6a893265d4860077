#include "copier/smart_card.hpp"

#include <algorithm>
#include <array>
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
#include "common/messages.hpp"
#include "common/text.hpp"
#include "copier/smart_card_header.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"

namespace cartix {

namespace {

// The copy moves the image through one buffer of this size; only the last block is shorter.
constexpr std::size_t kCopyBlockSize = 8192;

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
    return (input.Length() - input.Position() + kCopyBlockSize - 1) / kCopyBlockSize;
}

// The progress words of the copy, in the order the block-by-block copy shows them: for every
// block "Reading " before its read and "Writting" before its write. The batched copy shows them
// when it knows how far the bytes got, which gives the same text: what a failure silences
// depends only on the block it strikes.
class ProgressWords {
  public:
    // "Reading " for the next block, unless it is out already.
    void Reading() {
        if (!readingShown_) {
            ShowProgress(kReading);
            readingShown_ = true;
        }
    }
    // The words of every block before `end` that are not out yet.
    void Through(std::uint64_t end) {
        for (; next_ < end; ++next_) {
            Reading();
            ShowProgress(kWriting);
            readingShown_ = false;
        }
    }

  private:
    std::uint64_t next_ = 0;
    bool readingShown_ = false;  // "Reading " of block next_ is out
};

// The copy reads this many blocks at a time, into a buffer that has room before them for the
// bytes of the prefix that wait.
constexpr std::size_t kBlocksPerBatch = 8;
constexpr std::size_t kBatchSize = kBlocksPerBatch * kCopyBlockSize;
constexpr std::size_t kRoom = kSmartCardHeaderSize;
constexpr std::size_t kCopyMemorySize = kRoom + kBatchSize;

// Copies the input from its position to its end behind `prefix` (the copier header, or
// nothing), under deferred checking, as writing the prefix and then copying block by block of
// kCopyBlockSize bytes would: the same progress words, the same bytes in the output, the same end.
// Only the bytes move differently: kBlocksPerBatch blocks are read at a time, and each write
// ends where a batch would end in the output without the prefix, so that the writes after the
// first start at whole batches of the output file (the last prefix.size() bytes of a batch wait
// for the next write). A file that is not open counts as being at its end; a failed read ends
// the copy as well, and so does a read that finds nothing before the input's end (the file got
// shorter since it was opened), which is a short read. When a batch cannot be read, it is read
// again block by block, so that the copy ends at the very block that fails; when every block
// of it reads then, the copy goes on, but the failure is still the run's: a medium that fails
// now and then is failing.
//
// `memory` is the copy's buffer, kCopyMemorySize bytes, taken before the output was created.
void CopyBlocks(File& input, File& output, std::span<const std::uint8_t> prefix,
                std::span<std::uint8_t> memory) {
    std::uint8_t* const batch = memory.data() + kRoom;
    std::size_t waiting = prefix.size();
    std::copy(prefix.begin(), prefix.end(), batch - waiting);

    ProgressWords words;
    std::uint64_t read = 0;    // input bytes read
    std::uint64_t stored = 0;  // output bytes stored, the prefix's included
    const auto blocksRead = [&read] { return (read + kCopyBlockSize - 1) / kCopyBlockSize; };
    // Writes what waits and `count` bytes of the batch, then shows the words of the blocks
    // whose bytes are all out; a failed write shows them up to the block that did not fit, and
    // silences the rest.
    const auto write = [&](std::size_t count) {
        const std::uint64_t before = output.Position();
        const IoError error = output.Write(std::span(batch - waiting, waiting + count));
        stored += output.Position() - before;
        waiting = 0;
        const std::uint64_t inputStored = stored > prefix.size() ? stored - prefix.size() : 0;
        if (error == kNoError) {
            words.Through(inputStored == read ? blocksRead() : inputStored / kCopyBlockSize);
            return;
        }
        if (stored >= prefix.size()) {
            words.Through(inputStored / kCopyBlockSize + 1);
        }
        Defer(error);
        words.Through(blocksRead());
    };

    std::uint64_t singleBlocks = 0;  // blocks still to read one at a time after a failed batch
    // The failure of the first batch that could not be read, made pending only when the copy
    // is over, so that the words of the blocks the retry copies still show.
    IoError batchError = kNoError;
    while (!input.AtEnd()) {
        const std::uint64_t blocks =
            singleBlocks > 0 ? 1 : std::min<std::uint64_t>(kBlocksPerBatch, BlocksToEnd(input));
        const ReadResult got =
            input.ReadUpTo(std::span(batch, static_cast<std::size_t>(blocks) * kCopyBlockSize));
        if (got.error != kNoError && blocks > 1) {
            if (waiting > 0) {
                write(0);
            }
            // Read again from the batch's start: what it delivered before the failure is
            // taken again with the block it belongs to.
            Defer(input.SetPosition(input.Position() - got.count));
            singleBlocks = blocks;
            batchError = batchError != kNoError ? batchError : got.error;
            continue;
        }
        if (singleBlocks > 0) {
            --singleBlocks;
        }
        if (got.error != kNoError || got.count == 0) {
            if (waiting > 0) {
                write(0);
            }
            words.Reading();
            // Nothing to read before the length measured at the start: the input has got
            // shorter since, and the copy is short of bytes.
            Defer(got.error != kNoError ? got.error : kShortRead);
            Defer(batchError);
            return;
        }
        read += got.count;
        // The batch's last bytes wait for the next write, unless nothing more will come.
        const std::size_t keep =
            singleBlocks > 0 || input.AtEnd() ? 0 : std::min(prefix.size(), got.count);
        write(got.count - keep);
        std::copy(batch + got.count - keep, batch + got.count, batch - keep);
        waiting = keep;
    }
    if (waiting > 0) {
        write(0);  // an input with nothing to read still gets the prefix
    }
    Defer(batchError);
}

// The last steps of both commands: both files closed, the success line over the progress words
// unless a file step has failed, the closing included, and then the I/O error trailer.
void FinishCopy(File& input, File& output, std::string_view successMessage) {
    Defer(input.Close());
    Defer(output.Close());
    MoveToColumn(1);
    WriteLine(successMessage);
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
    File input;
    Defer(OpenLocked(input, inputName, LockKind::Shared));
    if (!ProbeImage(inputName, input)) {
        EndWithMessage(kNotASmartCardFile);
    }

    std::vector<std::uint8_t> memory = TakeBuffer<std::uint8_t>(kCopyMemorySize);
    File output;
    Defer(input.SetPosition(kSmartCardHeaderSize));  // the header's bytes are never read
    CreateOutput(output, outputName, input);
    CopyBlocks(input, output, {}, memory);
    FinishCopy(input, output, kHeaderRemoved);
}

void AppendHeader(const CommandLine& commandLine) {
    const std::string inputName = commandLine.Argument(2);
    if (!FileExists(inputName)) {
        EndWithMessage(messages::kFileNotFound);
    }
    const std::string outputName = OutputName(commandLine, inputName, ".gb");
    File input;
    Defer(OpenLocked(input, inputName, LockKind::Shared));
    if (ProbeImage(inputName, input)) {
        std::string shownName = inputName;
        UpperCaseInPlace(shownName);
        EndWithMessage("Error:  " + shownName + std::string(kNotABinaryFile));
    }

    std::vector<std::uint8_t> memory = TakeBuffer<std::uint8_t>(kCopyMemorySize);
    File output;
    CreateOutput(output, outputName, input);
    CopyBlocks(input, output, SmartCardHeader(input.Length()), memory);
    FinishCopy(input, output, kHeaderAdded);
}

}  // namespace cartix
