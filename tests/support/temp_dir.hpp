#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image_builder.hpp"

namespace cartix::fixtures {

// A fresh scratch directory, removed with everything in it at the end of the test. It lies in
// the system's temporary folder, or, when the tests run as root and the unprivileged user
// cannot enter that, in /tmp, so that a run with dropped privileges reaches its files.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    void Write(const std::string& name, std::string_view text) const;
    Bytes Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Creates the folder `name` inside.
    void MakeDirectory(const std::string& name) const;
    // The names of the entries, sorted.
    std::vector<std::string> List() const;

  private:
    std::string path_;
};

// Every entry under a directory, by relative name: a file's bytes (read through a link), or no
// bytes for a directory. Comparing two of these shows every file written or changed.
using Snapshot = std::map<std::string, std::optional<Bytes>>;

Snapshot TakeSnapshot(const TempDir& dir);

bool RunningAsRoot();

// True in the Windows build of the tests: there the tests of POSIX-only facilities are skipped,
// and the tests of behaviour that differs on Windows assert the Windows behaviour.
inline constexpr bool kOnWindows = CARTIX_TESTS_ON_WINDOWS != 0;

// True in the build with AddressSanitizer, whose shadow memory needs more address space and
// stack than a test of the program's own limits leaves it.
inline constexpr bool kSanitized = CARTIX_TESTS_SANITIZED != 0;

// Whether the file system of the scratch directories tells names apart by case (most do; the
// default file system of macOS does not): tried once by creating "a" and looking for "A".
bool ScratchNamesDistinguishCase();
// What a test that relies on that says when it skips.
inline constexpr const char* kNamesIgnoreCase =
    "the file system of the scratch folders does not tell names apart by case";

}  // namespace cartix::fixtures
