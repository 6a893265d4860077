#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/io_error.hpp"

namespace cartix {

// The operating system's file calls, implemented once per platform. Handles are plain
// integers; positions are absolute.
IoError PlatformOpenExisting(const std::string& name, AccessMode mode, std::intptr_t* handle,
                             std::uint64_t* length);
IoError PlatformCreate(const std::string& name, std::intptr_t* handle);
// Reads until `size` bytes are in or the file ends; `got` tells how many.
IoError PlatformReadAt(std::intptr_t handle, std::uint64_t position, std::uint8_t* data,
                       std::size_t size, std::size_t* got);
// Writes all `size` bytes, or reports why not; `stored` tells how many went in.
IoError PlatformWriteAt(std::intptr_t handle, std::uint64_t position, const std::uint8_t* data,
                        std::size_t size, std::size_t* stored);
IoError PlatformTruncate(std::intptr_t handle, std::uint64_t length);
IoError PlatformClose(std::intptr_t handle);
bool PlatformSameFile(const std::string& first, const std::string& second);

// How this platform's file system reads a name: the file-name part starts at `fileStart`,
// after the folders (and drive) before it, and counts up to `fileEnd`; what follows is
// ignored by the system (trailing dots and blanks on Windows).
struct NameSplit {
    std::size_t fileStart;
    std::size_t fileEnd;
};
NameSplit PlatformSplitName(const std::string& name);

}  // namespace cartix
