// Windows side of the scratch directories: a fresh folder under the user's temporary folder.

#include <windows.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "temp_dir.hpp"

namespace cartix::fixtures {

TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937 random(seed() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("cartix-test-" + std::to_string(random() % 1000000000u));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("no fresh temporary folder");
}

bool RunningAsRoot() {
    return false;  // no privileges to drop: read-only files are read-only for everyone
}

}  // namespace cartix::fixtures
