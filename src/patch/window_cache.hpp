#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/file.hpp"
#include "common/io_error.hpp"
#include "common/large_buffer.hpp"

namespace cartix {

// A write-back cache for a file that is written in small pieces all over, as a patch's records
// write their target. Writes below the file's end (its length when the writes began, or after a
// cut if that is less) are kept in windows of kWindowSize bytes (at multiples of it) and go to
// the file when the cache is full and at Flush(); writes at or past that end go to the file at
// once, so that the file grows, and fills the gaps its growth left, as writing the pieces one by
// one makes it, and fails where that fails. As long as the writes only move forward, each window is
// written back as soon as a write goes past it, so that a file written front to back holds one
// window in memory.
//
// Only the bytes that writes changed go back. A window whose changed bytes form one run is
// written as that run; one with several over a span of at least File::kDirectReadSize bytes has
// the bytes between them read from the file just before it is written back, and goes back in one
// write (one read and one write per window, where the runs one by one would take a write each);
// when that read does not deliver all of them, and over a shorter span, the runs go one by one.
// While the writes only move forward, a window is read from the file when it is first written
// instead, and goes back as that read left it as soon as the writes pass it: the same read and
// write, a moment apart, without merging the two. Windows go back in offset order, each one tried
// whatever befell the one before, as writing piece by piece tries every piece; the first failure is
// reported.
//
// Memory is taken as the cache grows, kChunkWindows windows at a time, up to the bound given on
// the windows' bytes; when more cannot be had, the cache makes do with what it has. Nothing is
// written back by the destructor: the caller flushes, and reports the failure, before anything can
// end the program.
class WindowCache {
  public:
    static constexpr std::size_t kWindowSize = std::size_t{64} * 1024;
    static constexpr std::size_t kDefaultBytes = std::size_t{32} << 20;
    // The windows of one piece of memory: a large page with the bits that mark the bytes
    // written, asked for its pages in one request.
    static constexpr std::size_t kChunkBytes = LargeBuffer::kLargePage;

    explicit WindowCache(File& target, std::size_t memoryBytes = kDefaultBytes);
    WindowCache(const WindowCache&) = delete;
    WindowCache& operator=(const WindowCache&) = delete;

    // Takes the memory of the first windows; false when it cannot be had.
    bool Reserve();

    // Writes the bytes at `at`; a failure of the bytes that went to the file at once, or of
    // windows written back to make room, is reported here.
    IoError Write(std::uint64_t at, std::span<const std::uint8_t> bytes) {
        if (current_ != nullptr && at >= current_->start &&
            at - current_->start + bytes.size() <= kWindowSize && at + bytes.size() <= keptBelow_ &&
            !bytes.empty()) {
            Put(*current_, at, bytes);
            return kNoError;
        }
        return WriteSlow(at, bytes);
    }
    // Fetches the memory that a write at `at` will go to, if its window is cached, while the
    // caller prepares the write.
    void Expect(std::uint64_t at);
    // Writes everything back, then makes the file end at `length`; the first failure.
    IoError Cut(std::uint64_t length);
    std::uint64_t Length() const { return target_.Length(); }
    // Writes every window back and empties the cache; the first failure.
    IoError Flush();

  private:
    // A window's bytes, then a bit for each of them, set when it was written.
    static constexpr std::size_t kDirtyWords = kWindowSize / 64;
    static constexpr std::size_t kSlotBytes = kWindowSize + kDirtyWords * sizeof(std::uint64_t);
    static constexpr std::size_t kChunkWindows = kChunkBytes / kSlotBytes;

    // One window: the bytes to go to the file from `start` on, of which those whose bits are
    // set in `dirty` were written, all of them in [dirtyFrom, dirtyTo).
    struct Window {
        std::uint64_t start = 0;
        std::size_t dirtyFrom = kWindowSize;
        std::size_t dirtyTo = 0;
        std::uint8_t* bytes = nullptr;
        std::uint64_t* dirty = nullptr;
        bool filled = false;  // holds the file's bytes between those written
    };
    // The memory of one window.
    struct Slot {
        std::uint8_t* bytes;
        std::uint64_t* dirty;
    };

    void Put(Window& window, std::uint64_t at, std::span<const std::uint8_t> bytes) {
        const auto from = static_cast<std::size_t>(at - window.start);
        const std::size_t to = from + bytes.size();
        std::memcpy(window.bytes + from, bytes.data(), bytes.size());
        Mark(window.dirty, from, to);
        window.dirtyFrom = std::min(window.dirtyFrom, from);
        window.dirtyTo = std::max(window.dirtyTo, to);
    }
    static void Mark(std::uint64_t* dirty, std::size_t from, std::size_t to);
    IoError WriteSlow(std::uint64_t at, std::span<const std::uint8_t> bytes);
    // The cached window that starts at `start`, made if it is not cached (after writing back
    // the cache when it is full, or when the writes have moved forward past it); the failure
    // of that write-back goes to `error` unless it holds one.
    Window& Touch(std::uint64_t start, IoError& error);
    // Memory for one more window, by growing when there is no free one; false when there is
    // none and none can be had.
    bool TakeSlot(Slot& slot);
    bool Grow();
    // The first cached window that starts at or after `start`.
    std::vector<Window>::iterator FirstWindowFrom(std::uint64_t start);
    IoError WriteBack(Window& window);
    IoError WriteAt(std::uint64_t at, std::span<const std::uint8_t> bytes);

    File& target_;
    std::size_t maxWindows_;
    std::size_t madeWindows_ = 0;
    std::vector<LargeBuffer> chunks_;  // the windows' bytes, each followed by its bits
    std::vector<Slot> free_;
    // The cache, in offset order; current_ is the window written last.
    std::vector<Window> cache_;
    Window* current_ = nullptr;
    std::unique_ptr<std::uint8_t[]> scratch_;  // a window's span on its way back
    // Writes below this end are cached.
    std::uint64_t keptBelow_ = ~std::uint64_t{0};
    // While forwardOnly_, no write has gone below the furthest window written (furthest_).
    bool forwardOnly_ = true;
    std::uint64_t furthest_ = 0;
};

// Puts the bytes of `written` whose bits are set over those of `file`, for the 64-byte groups
// `first` to `last` of a window: the merge of a window's written bytes into the file's bytes
// around them.
void MergeWritten(const std::uint8_t* written, const std::uint64_t* bits, std::uint8_t* file,
                  std::size_t first, std::size_t last);
// The same, a byte at a time: the plain form that MergeWritten is tested against.
void MergeWrittenPlain(const std::uint8_t* written, const std::uint64_t* bits, std::uint8_t* file,
                       std::size_t first, std::size_t last);

}  // namespace cartix
