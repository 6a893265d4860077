#pragma once

#include <cstdint>

namespace cartix {

// What the system tells of an open file: the device (the volume) and the file's number on it
// name the file, whatever name reached it; its length and the times of its last change show
// whether it has changed since it was looked at.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t length = 0;
    std::int64_t changeTime = 0;  // of its contents or its attributes, in the system's units
    std::int64_t writeTime = 0;   // of its contents
    // A pipe or a device where the system numbers no such thing (Windows: NUL, CON, a pipe): no
    // file on a volume, the same as no other.
    bool stream = false;

    bool SameFile(const FileIdentity& other) const {
        return !stream && !other.stream && device == other.device && index == other.index;
    }
    bool operator==(const FileIdentity&) const = default;
};

}  // namespace cartix
