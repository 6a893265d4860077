#pragma once

#include <string>
#include <string_view>

#include "common/io_error.hpp"

namespace cartix {

class File;
struct FileIdentity;

// True when the name can be opened for reading as a file (a directory cannot), and also for a
// pipe, a socket or a character device, which every command then fails to open as a file.
// Sets OpenMode to read-only and clears PendingIoError, whatever the result.
bool FileExists(const std::string& name);

// The output name for an input when none is given: within the file-name part (after the last
// "/", and on Windows the last "\" or a drive prefix), the first "." and up to three characters
// after it are removed, then `extension` is appended. The directory part stays as typed, so
// the output lands beside the input. On Windows the dots and blanks that end a name are dropped
// first, as the system drops them when it opens the input.
std::string DefaultOutputName(const std::string& input, std::string_view extension);

// Ends the program with the "specify a name" message when the output name equals the input
// name, or names the same existing file; returns otherwise.
void OutputNameCheck(const std::string& input, const std::string& output);

// Opens the existing file of that name in OpenMode and takes a lock of the kind on it, held
// until the file is closed: shared on an input that a command reads, exclusive on a target that
// it may write into, from this first opening to its end. When another program holds the file,
// the program ends with an empty line and the "Inputfile is in use" (shared) or "Targetfile is
// in use" (exclusive) refusal, nothing changed. Returns the failure of the opening or the lock.
IoError OpenLocked(File& file, const std::string& name, LockKind kind);

// Creates the output of a command that reads `input`, under deferred checking, without
// destroying the input: the output is opened without being cut, and when it turns out to be
// the open input itself (its name has become a link to the input since OutputNameCheck), the
// program ends with the same refusal as OutputNameCheck's, nothing written; only then is the
// output emptied. When the identity of either file cannot be had, the output is closed uncut
// and the program ends with the I/O error trailer.
void CreateOutput(File& output, const std::string& name, const File& input);
// The same for a command that reads two inputs: the output is emptied only when it is neither.
void CreateOutput(File& output, const std::string& name, const File& input, const File& otherInput);

// After the answer Y: sets OpenMode to read/write and opens the image of that name again, for
// writing, in place of the read-only `image`, whose lock stays held. The repair may only go into
// the file that was checked, as it was then: when the name now denotes another file, or the file
// has changed since `checked` was taken of it (its length, the time of its last change), the
// program ends with an empty line and the "Targetfile has changed" refusal, nothing written.
// Returns the failure of the opening (nothing else is done then), else 0.
IoError ReopenForRepair(File& image, const std::string& name, const FileIdentity& checked);

// Ends the program with the "Targetfile has changed" refusal, as ReopenForRepair does: for a
// caller that finds the bytes its value came from changed when it reads them again.
[[noreturn]] void RefuseChangedTarget();

}  // namespace cartix
