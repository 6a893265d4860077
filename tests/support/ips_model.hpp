#pragma once

// A plain in-memory model of the IPS rules, one field at a time, on a target kept in pages: what
// the unit and end-to-end tests and the fuzz targets hold the program's IPS steps and its IPS
// patches against. Pages keep a far record cheap, so the fuzzers can try offsets up to 16 MB.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace cartix::fixtures {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPageSize = 4096;
using Page = std::array<std::uint8_t, kPageSize>;

// A target of any length up to 16 MB and more: the pages written to, every other byte zero.
class SparseTarget {
  public:
    explicit SparseTarget(std::span<const std::uint8_t> start) { Put(0, start); }

    std::uint64_t Length() const { return length_; }
    const std::map<std::uint64_t, Page>& Pages() const { return pages_; }

    // Every byte, the ones never written as zeros.
    Bytes Whole() const {
        Bytes bytes(static_cast<std::size_t>(length_), 0);
        for (const auto& [index, page] : pages_) {
            for (std::size_t i = 0; i < kPageSize && index * kPageSize + i < bytes.size(); ++i) {
                bytes[index * kPageSize + i] = page[i];
            }
        }
        return bytes;
    }

    void Put(std::uint64_t at, std::span<const std::uint8_t> bytes) {
        Each(at, bytes.size(), [&](std::uint8_t* to, std::size_t done, std::size_t size) {
            std::memcpy(to, bytes.data() + done, size);
        });
    }

    void Fill(std::uint64_t at, std::size_t count, std::uint8_t value) {
        Each(at, count, [&](std::uint8_t* to, std::size_t, std::size_t size) {
            std::memset(to, value, size);
        });
    }

    // Cuts or lengthens; bytes past a cut are gone, so a later lengthening brings zeros.
    void Resize(std::uint64_t length) {
        if (length < length_) {
            pages_.erase(pages_.lower_bound((length + kPageSize - 1) / kPageSize), pages_.end());
            if (const auto last = pages_.find(length / kPageSize); last != pages_.end()) {
                const std::size_t keep = length % kPageSize;
                std::fill(last->second.begin() + static_cast<long>(keep), last->second.end(), 0);
            }
        }
        length_ = length;
    }

  private:
    // Calls `write(page bytes, bytes done so far, size)` for each page piece of [at, at+count).
    template <typename Write>
    void Each(std::uint64_t at, std::size_t count, Write write) {
        if (count == 0) {
            return;  // nothing written, nothing grown
        }
        std::size_t done = 0;
        while (done < count) {
            const std::uint64_t position = at + done;
            const std::size_t within = position % kPageSize;
            const std::size_t size = std::min(count - done, kPageSize - within);
            auto [page, added] = pages_.try_emplace(position / kPageSize);
            if (added) {
                page->second.fill(0);
            }
            write(page->second.data() + within, done, size);
            done += size;
        }
        length_ = std::max<std::uint64_t>(length_, at + count);
    }

    std::uint64_t length_ = 0;
    std::map<std::uint64_t, Page> pages_;
};

inline std::uint32_t Value(std::span<const std::uint8_t> patch, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | patch[at + i];
    }
    return value;
}

// The rules, one field at a time. Returns false when the patch ends inside a record or inside
// the new length; what was applied before that point is then to be discarded.
inline bool IpsModel(std::span<const std::uint8_t> patch, SparseTarget& target) {
    std::size_t at = 0;
    const std::size_t end = patch.size();
    while (at < end) {
        if (end - at < 3) {
            return false;
        }
        const std::uint32_t offset = Value(patch, at, 3);
        at += 3;
        if (offset == 0x454F46) {  // "EOF"
            if (at == end) {
                return true;
            }
            if (end - at < 3) {
                return false;
            }
            target.Resize(Value(patch, at, 3));
            return true;
        }
        if (end - at < 2) {
            return false;
        }
        const std::uint32_t size = Value(patch, at, 2);
        at += 2;
        if (size > 0) {
            if (end - at < size) {
                return false;
            }
            target.Put(offset, patch.subspan(at, size));
            at += size;
            continue;
        }
        if (end - at < 3) {
            return false;
        }
        target.Fill(offset, Value(patch, at, 2), patch[at + 2]);
        at += 3;
    }
    return true;
}

// A whole patch, its magic included, applied by the model to `target`; empty when the patch ends
// inside a record or inside the new length, which leaves the target as it was.
inline std::optional<Bytes> ApplyIpsModel(std::span<const std::uint8_t> patch,
                                          std::span<const std::uint8_t> target) {
    SparseTarget model(target);
    if (patch.size() < 5 || !IpsModel(patch.subspan(5), model)) {
        return std::nullopt;
    }
    return model.Whole();
}

}  // namespace cartix::fixtures
