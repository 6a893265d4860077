#pragma once

#include <string>
#include <vector>

#include "image_builder.hpp"

namespace cartix::fixtures {

// A fresh scratch directory, removed with everything in it at the end of the test.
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
    // The names of the entries, sorted.
    std::vector<std::string> List() const;

  private:
    std::string path_;
};

bool RunningAsRoot();

}  // namespace cartix::fixtures
