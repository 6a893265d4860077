#pragma once

#include <string>

#include "common/file.hpp"
#include "common/file_identity.hpp"
#include "common/io_error.hpp"

namespace cartix {

// After the answer Y: sets OpenMode to read/write and opens the image of that name again, for
// writing, in place of the read-only `image`. The repair may only go into the file that was
// checked, as it was then: when the name now denotes another file, or the file has changed
// since `checked` was taken of it (its length, the time of its last change), the program ends
// with an empty line and the "Targetfile has changed" refusal, nothing written. Returns the
// failure of the opening (nothing else is done then), else 0.
IoError ReopenForRepair(File& image, const std::string& name, const FileIdentity& checked);

// Ends the program with the "Targetfile has changed" refusal, as ReopenForRepair does: for a
// caller that finds the bytes its value came from changed when it reads them again.
[[noreturn]] void RefuseChangedTarget();

}  // namespace cartix
