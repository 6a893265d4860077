#include "common/file.hpp"

#include <algorithm>

#include "common/file_platform.hpp"

namespace cartix {

File::~File() {
    if (IsOpen()) {
        Close();
    }
}

void File::Reset() {
    handle_ = kNoHandle;
    position_ = 0;
    length_ = 0;
    readStart_ = 0;
    readSize_ = 0;
    caching_ = false;
    cache_.clear();
    current_ = nullptr;
    arena_.reset();
    arenaStart_ = nullptr;
    arenaUsed_ = 0;
    freeWindows_.clear();
    forwardOnly_ = true;
    furthestStart_ = 0;
    fileLength_ = 0;
    lengthKnown_ = true;
}

IoError File::Open(const std::string& name, AccessMode mode, WriteBuffering buffering) {
    if (IsOpen()) {
        Close();
    }
    Reset();
    std::intptr_t handle = kNoHandle;
    std::uint64_t length = 0;
    const IoError error = kFileCalls.openExisting(name, mode, &handle, &length);
    if (error != kNoError) {
        return error;
    }
    handle_ = handle;
    length_ = length;
    fileLength_ = length;
    // A length of 0 may be a device that tells none; its windows are read whole.
    lengthKnown_ = length > 0;
    caching_ = buffering == WriteBuffering::On;
    return kNoError;
}

IoError File::Create(const std::string& name, WriteBuffering buffering) {
    if (const IoError error = CreateUncut(name); error != kNoError) {
        return error;
    }
    caching_ = buffering == WriteBuffering::On;
    const IoError emptied = Empty();
    if (emptied != kNoError) {
        kFileCalls.close(handle_);
        Reset();
    }
    return emptied;
}

IoError File::CreateUncut(const std::string& name) {
    if (IsOpen()) {
        Close();
    }
    Reset();
    std::intptr_t handle = kNoHandle;
    const IoError error = kFileCalls.create(name, &handle);
    if (error != kNoError) {
        return error;
    }
    // The length stays 0 until Empty makes it so: the command that takes the file uncut
    // writes nothing into it before.
    handle_ = handle;
    return kNoError;
}

IoError File::Empty() {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    if (const IoError error = PlatformEmpty(handle_); error != kNoError) {
        return error;
    }
    position_ = 0;
    length_ = 0;
    fileLength_ = 0;
    readSize_ = 0;
    return kNoError;
}

IoError File::Identify(FileIdentity& identity) const {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    return PlatformIdentify(handle_, &identity);
}

bool File::SameFileAs(const File& other) const {
    FileIdentity mine;
    FileIdentity theirs;
    return Identify(mine) == kNoError && other.Identify(theirs) == kNoError &&
           mine.SameFile(theirs);
}

ReadResult File::ReadUpToSlow(std::span<std::uint8_t> buffer) {
    if (!IsOpen()) {
        return {0, kFileNotOpen};
    }
    if (const IoError error = FlushWrites(); error != kNoError) {
        return {0, error};
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::span<std::uint8_t> rest = buffer.subspan(done);
        if (position_ >= readStart_ && position_ < readStart_ + readSize_) {
            const std::size_t take =
                std::min(rest.size(), static_cast<std::size_t>(readStart_ + readSize_ - position_));
            TakeBuffered(rest.first(take));
            done += take;
            continue;
        }
        std::size_t got = 0;
        if (rest.size() >= kDirectReadSize) {
            // Block-sized requests go straight to the caller's buffer: one read per block.
            const IoError error =
                kFileCalls.readAt(handle_, position_, rest.data(), rest.size(), &got);
            if (error != kNoError) {
                return {0, error};
            }
            position_ += got;
            done += got;
            break;
        }
        if (readBuffer_ == nullptr) {
            readBuffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
        }
        readSize_ = 0;
        // Asking for no more than the file holds saves the read that would only find its end.
        const std::size_t ask = position_ < length_
                                    ? static_cast<std::size_t>(
                                          std::min<std::uint64_t>(kBufferSize, length_ - position_))
                                    : kBufferSize;
        const IoError error = kFileCalls.readAt(handle_, position_, readBuffer_.get(), ask, &got);
        if (error != kNoError) {
            return {0, error};
        }
        readStart_ = position_;
        readSize_ = got;
        if (got == 0) {
            break;
        }
    }
    return {done, kNoError};
}

IoError File::ReadExactlySlow(std::span<std::uint8_t> buffer) {
    const ReadResult result = ReadUpToSlow(buffer);
    if (result.error != kNoError) {
        return result.error;
    }
    return result.count < buffer.size() ? kShortRead : kNoError;
}

IoError File::FlushWrites() {
    IoError first = kNoError;
    for (const Window& window : cache_) {
        if (window.dirtyFrom >= window.dirtyTo) {
            continue;
        }
        const std::uint64_t at = window.start + window.dirtyFrom;
        std::size_t stored = 0;
        const IoError error = kFileCalls.writeAt(handle_, at, window.bytes + window.dirtyFrom,
                                                 window.dirtyTo - window.dirtyFrom, &stored);
        fileLength_ = std::max(fileLength_, at + stored);
        if (first == kNoError) {
            first = error;
        }
    }
    for (const Window& window : cache_) {
        freeWindows_.push_back(window.bytes);
    }
    cache_.clear();
    current_ = nullptr;
    return first;
}

std::uint8_t* File::TakeWindowMemory() {
    if (!freeWindows_.empty()) {
        std::uint8_t* const bytes = freeWindows_.back();
        freeWindows_.pop_back();
        return bytes;
    }
    constexpr std::size_t kChunkBytes = kPrefaultWindows * kWindowSize;
    if (arena_ == nullptr) {
        // Left uninitialised, as make_unique_for_overwrite would (which libc++ 14 lacks); a chunk
        // more than the windows need, so that the first chunk can start at a multiple of its size.
        arena_ = std::unique_ptr<std::uint8_t[]>(
            new std::uint8_t[cacheLimit_ * kWindowSize + kChunkBytes]);
        const auto address = reinterpret_cast<std::uintptr_t>(arena_.get());
        arenaStart_ = arena_.get() + (kChunkBytes - address % kChunkBytes) % kChunkBytes;
        freeWindows_.reserve(cacheLimit_);
    }
    std::uint8_t* const bytes = arenaStart_ + arenaUsed_ * kWindowSize;
    if (arenaUsed_ % kPrefaultWindows == 0) {
        const std::size_t windows = std::min(kPrefaultWindows, cacheLimit_ - arenaUsed_);
        PlatformPrefaultMemory(bytes, windows * kWindowSize);
    }
    ++arenaUsed_;
    return bytes;
}

std::vector<File::Window>::iterator File::FirstWindowFrom(std::uint64_t start) {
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

File::Window* File::TouchWindow(std::uint64_t start, IoError& error) {
    if (start < furthestStart_) {
        forwardOnly_ = false;
    }
    furthestStart_ = std::max(furthestStart_, start);
    auto place = FirstWindowFrom(start);
    if (place != cache_.end() && place->start == start) {
        return &*place;
    }
    // Writes that have only moved forward (a patch with its records in order) never come back
    // to the windows behind them: those go out now, and the cache keeps one window.
    if (cache_.size() >= cacheLimit_ || (forwardOnly_ && !cache_.empty())) {
        const IoError flushed = FlushWrites();
        if (error == kNoError) {
            error = flushed;
        }
        place = cache_.end();
    }
    Window window;
    window.start = start;
    window.bytes = TakeWindowMemory();
    // Filled from what the file holds there, never from beyond its end: bytes past the end are
    // zeros, whatever an earlier, longer state of the file left on the disk.
    std::size_t size = kWindowSize;
    if (lengthKnown_) {
        size = start < fileLength_ ? static_cast<std::size_t>(
                                         std::min<std::uint64_t>(kWindowSize, fileLength_ - start))
                                   : 0;
    }
    std::size_t got = 0;
    if (size > 0) {
        if (const IoError read = kFileCalls.readAt(handle_, start, window.bytes, size, &got);
            read != kNoError) {
            if (error == kNoError) {
                error = read;
            }
            freeWindows_.push_back(window.bytes);
            return nullptr;
        }
    }
    std::memset(window.bytes + got, 0, kWindowSize - got);
    return &*cache_.insert(place, window);
}

IoError File::WriteSlow(std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    if (bytes.empty()) {
        return kNoError;
    }
    readSize_ = 0;
    if (!caching_) {
        return WriteDirect(bytes);
    }
    IoError error = kNoError;
    while (!bytes.empty()) {
        const std::uint64_t start = position_ - position_ % kWindowSize;
        const std::size_t piece = std::min<std::size_t>(
            bytes.size(), kWindowSize - static_cast<std::size_t>(position_ - start));
        current_ = TouchWindow(start, error);
        if (current_ == nullptr) {
            // The file cannot be read there, so the window cannot be filled: the piece goes
            // straight to the file.
            const IoError direct = WriteDirect(bytes.first(piece));
            if (direct != kNoError) {
                return direct;
            }
        } else {
            PutInWindow(*current_, bytes.first(piece));
        }
        bytes = bytes.subspan(piece);
    }
    return error;
}

IoError File::WriteDirect(std::span<const std::uint8_t> bytes) {
    std::size_t stored = 0;
    const IoError error =
        kFileCalls.writeAt(handle_, position_, bytes.data(), bytes.size(), &stored);
    position_ += stored;
    length_ = std::max(length_, position_);
    return error;
}

IoError File::SetPosition(std::uint64_t position) {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    position_ = position;
    if (!cache_.empty()) {
        // A write is likely to follow: its window is looked up now, and the memory it will
        // write is fetched while the caller reads what to write (a patch record lands anywhere
        // in its file, mostly where the processor's caches do not reach).
        const std::uint64_t start = position - position % kWindowSize;
        const auto found = FirstWindowFrom(start);
        if (found != cache_.end() && found->start == start) {
            current_ = &*found;
            __builtin_prefetch(found->bytes + (position - start), 1);
        }
    }
    return kNoError;
}

IoError File::CutHere() {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    readSize_ = 0;
    const IoError error = kFileCalls.truncate(handle_, position_);
    if (error != kNoError) {
        return error;
    }
    length_ = position_;
    fileLength_ = position_;
    // What was cached past the cut is gone, as if it had been written and then cut away.
    const auto kept = std::partition_point(cache_.begin(), cache_.end(),
                                           [this](const Window& w) { return w.start < position_; });
    for (auto dropped = kept; dropped != cache_.end(); ++dropped) {
        freeWindows_.push_back(dropped->bytes);
    }
    cache_.erase(kept, cache_.end());
    if (!cache_.empty() && cache_.back().start + kWindowSize > position_) {
        Window& window = cache_.back();
        const auto keep = static_cast<std::size_t>(position_ - window.start);
        std::memset(window.bytes + keep, 0, kWindowSize - keep);
        window.dirtyTo = std::min(window.dirtyTo, keep);
    }
    current_ = nullptr;
    return kNoError;
}

IoError File::Close() {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    const IoError flushed = FlushWrites();
    const IoError closed = kFileCalls.close(handle_);
    Reset();
    return flushed != kNoError ? flushed : closed;
}

bool IsStream(const std::string& name) {
    return PlatformIsStream(name);
}

bool SameExistingFile(const std::string& first, const std::string& second) {
    return PlatformSameFile(first, second);
}

}  // namespace cartix
