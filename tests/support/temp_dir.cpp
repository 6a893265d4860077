/*
 * Gives the scratch directory its file operations and the snapshot that tests compare before and
 * after a run. Names are joined to the folder's path, which the platform's constructor sets, and
 * the work goes to ReadFile, WriteFile or std::filesystem.
 */
#include "temp_dir.hpp"

#include <algorithm>
#include <filesystem>

namespace cartix::fixtures {

TempDir::~TempDir() {
    // A destructor must not throw, so a folder that cannot be removed is left behind quietly.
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
    // The link itself is looked at, not its target, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(*this / name, ignored));
}

void TempDir::MakeDirectory(const std::string& name) const {
    std::filesystem::create_directory(*this / name);
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

Snapshot TakeSnapshot(const TempDir& dir) {
    Snapshot snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        const std::string name =
            std::filesystem::relative(entry.path(), dir.Path()).generic_string();
        if (entry.is_directory()) {
            snapshot[name] = std::nullopt;
        } else {
            snapshot[name] = ReadFile(entry.path().string());
        }
    }
    return snapshot;
}

bool ScratchNamesDistinguishCase() {
    // The first call probes and later calls reuse its answer.
    static const bool distinguish = [] {
        const TempDir probe;
        probe.Write("a", "");
        return !probe.Exists("A");
    }();
    return distinguish;
}

}  // namespace cartix::fixtures
