// POSIX side of the full disk: /dev/full, or the file-size limit standing in for it.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "full_disk.hpp"

namespace cartix::fixtures {

namespace {

constexpr const char* kDevFull = "/dev/full";

// True when /dev/full fails a write as a full disk does and refuses a length change.
bool DevFullFails() {
    const int fd = open(kDevFull, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const char byte = 0;
    const bool writeFails = write(fd, &byte, 1) < 0 && errno == ENOSPC;
    const bool lengthFails = ftruncate(fd, 1) != 0;
    close(fd);
    return writeFails && lengthFails;
}

bool LimitForced() {
    const char* value = getenv("CARTIX_TEST_FILE_SIZE_LIMIT");
    return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

}  // namespace

FullDisk::FullDisk() {
    static const bool useDevFull = !LimitForced() && DevFullFails();
    if (useDevFull) {
        path_ = kDevFull;
        return;
    }
    dir_ = std::make_unique<TempDir>();
    dir_->Write("full", "");
    path_ = *dir_ / "full";
    // A run with dropped privileges writes to it too.
    chmod(path_.c_str(), 0666);
}

std::string WhyNoFullDisk() {
    return {};
}

RunOptions FullDisk::For(RunOptions options) const {
    if (Limited()) {
        options.fileSizeLimit = 0;
    }
    return options;
}

}  // namespace cartix::fixtures
