#pragma once

// What the fuzz targets that work on real files share: a check that stops the run, a scratch
// directory (in memory where the machine has one) and writing a whole file.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace cartix::fuzzing {

inline void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/cartix-fuzz-XXXXXX"
                                                            : "/tmp/cartix-fuzz-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    return dir;
}

inline void WriteWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Require(fd >= 0);
    Require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

}  // namespace cartix::fuzzing
