#pragma once

#include <memory>
#include <string>

#include "run_cartix.hpp"
#include "temp_dir.hpp"

namespace cartix::fixtures {

// A file whose writes fail as on a full disk. That is /dev/full where it refuses both a write
// and a change of length. Elsewhere (macOS has no /dev/full, FreeBSD's takes a length change),
// or when the environment variable CARTIX_TEST_FILE_SIZE_LIMIT is set to anything but "" or
// "0", it is an empty file in a scratch folder of its own, and the run gets a file-size limit
// of 0 bytes: each write that would grow the file then fails with EFBIG (the program ignores
// SIGXFSZ), which it reports as a full disk, with the same console output.
// On Windows there is neither: no device is always full and no limit applies to the size of
// the files a process writes.
class FullDisk {
  public:
    FullDisk();

    // The name to give the program as its output or target.
    const std::string& Path() const { return path_; }
    // True when the file-size limit stands in for /dev/full.
    bool Limited() const { return dir_ != nullptr; }
    // The options of a run that writes to Path(): `options` with the file-size limit when it
    // is the stand-in.
    RunOptions For(RunOptions options) const;

  private:
    std::unique_ptr<TempDir> dir_;
    std::string path_;
};

// Why no such file can be had here, for a test that needs one to skip with; empty when it can.
std::string WhyNoFullDisk();

}  // namespace cartix::fixtures
