#include "common/file.hpp"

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
    windowActive_ = false;
    windowStart_ = 0;
    windowFilled_ = 0;
    windowBaseRead_ = false;
    writeBuffer_.reset();
}

IoError File::Open(const std::string& name, AccessMode mode, WriteBuffering buffering) {
    if (IsOpen()) {
        Close();
    }
    Reset();
    std::intptr_t handle = kNoHandle;
    std::uint64_t length = 0;
    const IoError error = PlatformOpenExisting(name, mode, &handle, &length);
    if (error != kNoError) {
        return error;
    }
    handle_ = handle;
    length_ = length;
    if (buffering == WriteBuffering::On) {
        writeBuffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
    }
    return kNoError;
}

IoError File::Create(const std::string& name, WriteBuffering buffering) {
    if (IsOpen()) {
        Close();
    }
    Reset();
    std::intptr_t handle = kNoHandle;
    const IoError error = PlatformCreate(name, &handle);
    if (error != kNoError) {
        return error;
    }
    handle_ = handle;
    if (buffering == WriteBuffering::On) {
        writeBuffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
    }
    return kNoError;
}

ReadResult File::ReadUpTo(std::span<std::uint8_t> buffer) {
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
                PlatformReadAt(handle_, position_, rest.data(), rest.size(), &got);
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
        const IoError error = PlatformReadAt(handle_, position_, readBuffer_.get(), ask, &got);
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
    const ReadResult result = ReadUpTo(buffer);
    if (result.error != kNoError) {
        return result.error;
    }
    return result.count < buffer.size() ? kShortRead : kNoError;
}

IoError File::FlushWrites() {
    if (!windowActive_) {
        return kNoError;
    }
    windowActive_ = false;
    std::size_t stored = 0;
    return PlatformWriteAt(handle_, windowStart_, writeBuffer_.get(), windowFilled_, &stored);
}

IoError File::WriteSlow(std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    if (bytes.empty()) {
        return kNoError;
    }
    readSize_ = 0;
    if (writeBuffer_ != nullptr) {
        // A write a little ahead of what the window holds: the bytes in between are filled from
        // the file (zeros past its end), read once for the rest of the window, so that they go
        // out unchanged with the next flush.
        if (windowActive_ && position_ > windowStart_ + windowFilled_ &&
            position_ - windowStart_ + bytes.size() <= kBufferSize) {
            if (!windowBaseRead_) {
                const std::uint64_t from = windowStart_ + windowFilled_;
                const std::size_t size = kBufferSize - windowFilled_;
                std::uint8_t* base = writeBuffer_.get() + windowFilled_;
                std::size_t got = 0;
                if (PlatformReadAt(handle_, from, base, size, &got) == kNoError) {
                    std::memset(base + got, 0, size - got);
                    windowBaseRead_ = true;
                }
            }
            if (windowBaseRead_) {
                windowFilled_ = static_cast<std::size_t>(position_ - windowStart_);
                PutInWindow(bytes);
                return kNoError;
            }
        }
        const IoError flushed = FlushWrites();
        if (bytes.size() < kBufferSize) {
            windowActive_ = true;
            windowStart_ = position_;
            windowFilled_ = 0;
            windowBaseRead_ = false;
            PutInWindow(bytes);
            return flushed;
        }
        // Too large to gather: it goes out at once, whatever became of the earlier bytes.
        const IoError direct = WriteDirect(bytes);
        return flushed != kNoError ? flushed : direct;
    }
    return WriteDirect(bytes);
}

IoError File::WriteDirect(std::span<const std::uint8_t> bytes) {
    std::size_t stored = 0;
    const IoError error = PlatformWriteAt(handle_, position_, bytes.data(), bytes.size(), &stored);
    position_ += stored;
    length_ = std::max(length_, position_);
    return error;
}

IoError File::SetPosition(std::uint64_t position) {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    position_ = position;
    return kNoError;
}

IoError File::CutHere() {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    const IoError flushed = FlushWrites();
    readSize_ = 0;
    const IoError error = PlatformTruncate(handle_, position_);
    if (error == kNoError) {
        length_ = position_;
    }
    return flushed != kNoError ? flushed : error;
}

IoError File::Close() {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    const IoError flushed = FlushWrites();
    const IoError closed = PlatformClose(handle_);
    Reset();
    return flushed != kNoError ? flushed : closed;
}

bool SameExistingFile(const std::string& first, const std::string& second) {
    return PlatformSameFile(first, second);
}

}  // namespace cartix
