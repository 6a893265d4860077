#include "patch/window_cache.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

namespace cartix {

namespace {

constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// The first bit from `from` on, before `to`, that is set (or, with `set` false, clear); `to`
// when there is none.
std::size_t NextBit(const std::uint64_t* bits, std::size_t from, std::size_t to, bool set) {
    const std::uint64_t flip = set ? 0 : kAllBits;
    std::size_t word = from / 64;
    std::uint64_t value = (bits[word] ^ flip) & (kAllBits << (from % 64));
    while (value == 0) {
        ++word;
        if (word * 64 >= to) {
            return to;
        }
        value = bits[word] ^ flip;
    }
    return std::min(to, word * 64 + static_cast<std::size_t>(std::countr_zero(value)));
}

// Calls `use(from, to)` for each run of set bits in [from, to), in order.
template <typename Use>
void ForEachRun(const std::uint64_t* bits, std::size_t from, std::size_t to, Use use) {
    while (from < to) {
        const std::size_t start = NextBit(bits, from, to, true);
        if (start == to) {
            return;
        }
        from = NextBit(bits, start, to, false);
        use(start, from);
    }
}

// For each pattern of 8 bits, the 8 bytes whose byte k is 0xFF where bit k is set.
constexpr std::array<std::uint64_t, 256> ByteMasks() {
    std::array<std::uint64_t, 256> masks{};
    for (std::size_t pattern = 0; pattern < masks.size(); ++pattern) {
        for (std::size_t k = 0; k < 8; ++k) {
            if (((pattern >> k) & 1) != 0) {
                masks[pattern] |= std::uint64_t{0xFF} << (8 * k);
            }
        }
    }
    return masks;
}
constexpr std::array<std::uint64_t, 256> kByteMasks = ByteMasks();

}  // namespace

// Sixteen bytes at a time in vector operations (GCC and Clang compile them to the processor's
// vector instructions, or to plain ones), each half under the mask of its eight bits; a group
// with no bit set is passed over. The written bytes have mostly left the processor's caches by
// the time they go back, so the groups a little ahead are fetched meanwhile.
void MergeWritten(const std::uint8_t* written, const std::uint64_t* bits, std::uint8_t* file,
                  std::size_t first, std::size_t last) {
    using Lanes = std::uint64_t __attribute__((vector_size(16)));
    constexpr std::size_t kAhead = 32;
    for (std::size_t word = first; word <= last; ++word) {
        __builtin_prefetch(written + std::min(word + kAhead, last) * 64);
        const std::uint64_t set = bits[word];
        if (set == 0) {
            continue;
        }
        for (std::size_t at = word * 64; at < word * 64 + 64; at += 16) {
            const std::size_t bit = at % 64;
            const Lanes mask = {kByteMasks[(set >> bit) & 0xFF],
                                kByteMasks[(set >> (bit + 8)) & 0xFF]};
            Lanes mine;
            Lanes theirs;
            std::memcpy(&mine, written + at, sizeof mine);
            std::memcpy(&theirs, file + at, sizeof theirs);
            theirs = (mine & mask) | (theirs & ~mask);
            std::memcpy(file + at, &theirs, sizeof theirs);
        }
    }
}

void MergeWrittenPlain(const std::uint8_t* written, const std::uint64_t* bits, std::uint8_t* file,
                       std::size_t first, std::size_t last) {
    for (std::size_t at = first * 64; at < last * 64 + 64; ++at) {
        if (((bits[at / 64] >> (at % 64)) & 1) != 0) {
            file[at] = written[at];
        }
    }
}

WindowCache::WindowCache(File& target, std::size_t memoryBytes)
    : target_(target), maxWindows_(std::max<std::size_t>(1, memoryBytes / kWindowSize)) {}

bool WindowCache::Reserve() {
    try {
        const std::size_t chunks = (maxWindows_ + kChunkWindows - 1) / kChunkWindows;
        chunks_.reserve(chunks);
        free_.reserve(std::min(maxWindows_, chunks * kChunkWindows));
        cache_.reserve(maxWindows_);
        scratch_ = std::make_unique<std::uint8_t[]>(kWindowSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return Grow();
}

bool WindowCache::Grow() {
    if (madeWindows_ >= maxWindows_ || scratch_ == nullptr) {
        return false;
    }
    const std::size_t windows = std::min(kChunkWindows, maxWindows_ - madeWindows_);
    // A whole chunk (whose last few kilobytes the windows leave unused) is one large page where
    // the system has them, which saves the processor a page-table walk for most writes of a
    // patch whose records land all over the file.
    const std::size_t size = windows == kChunkWindows ? kChunkBytes : windows * kSlotBytes;
    std::uint8_t* bytes = nullptr;
    try {
        bytes = chunks_.emplace_back(size).Bytes().data();  // room reserved: no reallocation
    } catch (const std::bad_alloc&) {
        maxWindows_ = madeWindows_;  // make do with what there is
        return false;
    }
    for (std::size_t i = windows; i-- > 0;) {
        std::uint8_t* const slot = bytes + i * kSlotBytes;
        auto* const dirty = reinterpret_cast<std::uint64_t*>(slot + kWindowSize);
        std::fill_n(dirty, kDirtyWords, 0);
        free_.push_back({slot, dirty});
    }
    madeWindows_ += windows;
    return true;
}

bool WindowCache::TakeSlot(Slot& slot) {
    if (free_.empty() && !Grow()) {
        return false;
    }
    slot = free_.back();
    free_.pop_back();
    return true;
}

void WindowCache::Mark(std::uint64_t* dirty, std::size_t from, std::size_t to) {
    std::size_t word = from / 64;
    const std::size_t last = (to - 1) / 64;
    const std::uint64_t first = kAllBits << (from % 64);
    const std::uint64_t end = kAllBits >> (63 - (to - 1) % 64);
    if (word == last) {
        dirty[word] |= first & end;
        return;
    }
    dirty[word] |= first;
    for (++word; word < last; ++word) {
        dirty[word] = kAllBits;
    }
    dirty[last] |= end;
}

std::vector<WindowCache::Window>::iterator WindowCache::FirstWindowFrom(std::uint64_t start) {
    // A search without branches to guess: the records of a patch land anywhere, so a branch on
    // each comparison would be guessed wrong half the time.
    std::size_t first = 0;
    std::size_t count = cache_.size();
    while (count > 1) {
        const std::size_t half = count / 2;
        first = cache_[first + half - 1].start < start ? first + half : first;
        count -= half;
    }
    if (count == 1 && cache_[first].start < start) {
        ++first;
    }
    return cache_.begin() + static_cast<std::ptrdiff_t>(first);
}

void WindowCache::Expect(std::uint64_t at) {
    if (cache_.empty()) {
        return;
    }
    // The record's data are read before they are written: the memory they will go to is
    // fetched meanwhile (a record lands anywhere in its file, mostly where the processor's
    // caches do not reach).
    const std::uint64_t start = at - at % kWindowSize;
    const auto found = FirstWindowFrom(start);
    if (found != cache_.end() && found->start == start) {
        current_ = &*found;
        __builtin_prefetch(found->bytes + (at - start), 1);
        __builtin_prefetch(found->dirty + (at - start) / 64, 1);
    }
}

WindowCache::Window& WindowCache::Touch(std::uint64_t start, IoError& error) {
    if (start < furthest_) {
        forwardOnly_ = false;
    }
    furthest_ = std::max(furthest_, start);
    auto place = FirstWindowFrom(start);
    if (place != cache_.end() && place->start == start) {
        return *place;
    }
    Slot slot{};
    // Writes that have only moved forward (a patch with its records in order) never come back
    // to the windows behind them: those go out now, and the cache keeps one window.
    if ((forwardOnly_ && !cache_.empty()) || !TakeSlot(slot)) {
        const IoError flushed = Flush();
        if (error == kNoError) {
            error = flushed;
        }
        TakeSlot(slot);
        place = cache_.end();
    }
    Window window;
    window.start = start;
    window.bytes = slot.bytes;
    window.dirty = slot.dirty;
    const auto size = static_cast<std::size_t>(
        std::min<std::uint64_t>(kWindowSize, keptBelow_ - std::min(keptBelow_, start)));
    if (forwardOnly_ && size >= File::kDirectReadSize) {
        // At least File::kDirectReadSize bytes: the read then needs no read-ahead buffer,
        // nor the memory for it.
        const IoError placed = target_.SetPosition(start);
        const ReadResult read = target_.ReadUpTo(std::span(window.bytes, size));
        window.filled = placed == kNoError && read.error == kNoError && read.count == size;
    }
    return *cache_.insert(place, window);
}

IoError WindowCache::WriteAt(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    const IoError placed = target_.SetPosition(at);
    const IoError written = target_.Write(bytes);
    return placed != kNoError ? placed : written;
}

IoError WindowCache::WriteSlow(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    // The file's length when the first write comes, less after a cut; the file grows only by
    // writes past it.
    keptBelow_ = std::min(keptBelow_, target_.Length());
    IoError error = kNoError;
    while (!bytes.empty()) {
        const std::uint64_t length = keptBelow_;
        if (at >= length || scratch_ == nullptr) {
            // Past the end (or without memory): to the file at once.
            const IoError written = WriteAt(at, bytes);
            return error != kNoError ? error : written;
        }
        const std::uint64_t start = at - at % kWindowSize;
        const auto piece = static_cast<std::size_t>(
            std::min<std::uint64_t>({bytes.size(), kWindowSize - (at - start), length - at}));
        current_ = &Touch(start, error);
        Put(*current_, at, bytes.first(piece));
        at += piece;
        bytes = bytes.subspan(piece);
    }
    return error;
}

IoError WindowCache::WriteBack(Window& window) {
    const std::size_t from = window.dirtyFrom;
    const std::size_t to = window.dirtyTo;
    if (from >= to) {
        return kNoError;
    }
    IoError first = kNoError;
    const auto write = [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
        const IoError error = WriteAt(at, bytes);
        if (first == kNoError) {
            first = error;
        }
    };
    const std::span<const std::uint8_t> bytes(window.bytes, kWindowSize);
    const auto writeRuns = [&] {
        ForEachRun(window.dirty, from, to, [&](std::size_t runFrom, std::size_t runTo) {
            write(window.start + runFrom, bytes.subspan(runFrom, runTo - runFrom));
        });
    };
    if (NextBit(window.dirty, from, to, false) == to || (window.filled && forwardOnly_)) {
        write(window.start + from, bytes.subspan(from, to - from));
    } else if (to - from >= File::kDirectReadSize) {
        // The bytes between the runs as the file holds them now, under the runs. The scratch
        // buffer stands for the window, the span at its place in it.
        std::uint8_t* const file = scratch_.get();
        const IoError placed = target_.SetPosition(window.start + from);
        const ReadResult read = target_.ReadUpTo(std::span(file + from, to - from));
        if (placed == kNoError && read.error == kNoError && read.count == to - from) {
            MergeWritten(window.bytes, window.dirty, file, from / 64, (to - 1) / 64);
            write(window.start + from, std::span<const std::uint8_t>(file + from, to - from));
        } else {
            writeRuns();
        }
    } else {
        writeRuns();  // a few runs close together: not worth a read
    }
    std::fill(window.dirty + from / 64, window.dirty + (to - 1) / 64 + 1, 0);
    window.dirtyFrom = kWindowSize;
    window.dirtyTo = 0;
    return first;
}

IoError WindowCache::Flush() {
    IoError first = kNoError;
    for (Window& window : cache_) {
        const IoError error = WriteBack(window);
        if (first == kNoError) {
            first = error;
        }
        free_.push_back({window.bytes, window.dirty});
    }
    cache_.clear();
    current_ = nullptr;
    return first;
}

IoError WindowCache::Cut(std::uint64_t length) {
    const IoError flushed = Flush();
    const IoError placed = target_.SetPosition(length);
    const IoError cut = target_.CutHere();
    keptBelow_ = std::min(keptBelow_, target_.Length());
    return flushed != kNoError ? flushed : placed != kNoError ? placed : cut;
}

}  // namespace cartix
