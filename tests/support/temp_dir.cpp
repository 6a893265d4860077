#include "temp_dir.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace cartix::fixtures {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cartix-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    // Readable by everyone, so that a run with dropped privileges can reach its files.
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    WriteFile(*this / name, bytes);
}

void TempDir::Write(const std::string& name, std::string_view text) const {
    WriteFile(*this / name, text);
}

Bytes TempDir::Read(const std::string& name) const {
    return ReadFile(*this / name);
}

bool TempDir::Exists(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(*this / name, ignored));
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

}  // namespace cartix::fixtures
