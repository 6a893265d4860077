// Windows has no full disk to offer: the tests that need one skip (see WhyNoFullDisk).

#include "full_disk.hpp"

namespace cartix::fixtures {

FullDisk::FullDisk() = default;

RunOptions FullDisk::For(RunOptions options) const {
    return options;
}

std::string WhyNoFullDisk() {
    return "Windows has no device that is always full, nor a limit on the size of a process's "
           "files";
}

}  // namespace cartix::fixtures
