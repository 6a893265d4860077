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

}  // namespace cartix
