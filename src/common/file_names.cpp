#include "common/file_names.hpp"

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_platform.hpp"
#include "common/messages.hpp"

namespace cartix {

bool FileExists(const std::string& name) {
    OpenMode = AccessMode::ReadOnly;
    TakeIoError();  // the answer is about this file alone
    if (name.empty()) {
        return false;
    }
    File file;
    Defer(file.Open(name, OpenMode));
    Defer(file.Close());
    // A pipe, a socket or a character device is there, but it is no file to work on: the
    // command's own opening of it reports that as the I/O failure it is.
    return TakeIoError() == kNoError || IsStream(name);
}

std::string DefaultOutputName(const std::string& input, std::string_view extension) {
    const NameSplit split = PlatformSplitName(input);
    std::string output = input.substr(0, split.fileEnd);
    const std::size_t dot = output.find('.', split.fileStart);
    if (dot != std::string::npos) {
        output.erase(dot, 4);
    }
    output.append(extension);
    return output;
}

void OutputNameCheck(const std::string& input, const std::string& output) {
    if (output == input || SameExistingFile(input, output)) {
        EndWithMessage(messages::kSpecifyOutputName);
    }
}

void CreateOutput(File& output, const std::string& name, const File& input) {
    CreateOutput(output, name, input, input);
}

void CreateOutput(File& output, const std::string& name, const File& input,
                  const File& otherInput) {
    if (!Defer(output.CreateUncut(name))) {
        return;
    }
    if (output.SameFileAs(input) || output.SameFileAs(otherInput)) {
        TakeIoError();  // the refusal is to be seen, whatever failed before
        EndWithMessage(messages::kSpecifyOutputName);
    }
    Defer(output.Empty());
}

IoError ReopenForRepair(File& image, const std::string& name, const FileIdentity& checked) {
    OpenMode = AccessMode::ReadWrite;
    // Straight to the file, so that a failed write is known before the success line.
    if (const IoError error = image.Open(name, OpenMode); error != kNoError) {
        return error;
    }
    FileIdentity now;
    if (const IoError error = image.Identify(now); error != kNoError) {
        return error;
    }
    if (now != checked) {
        RefuseChangedTarget();
    }
    return kNoError;
}

void RefuseChangedTarget() {
    WriteLineEnd();
    EndWithMessage(messages::kTargetfileChanged);
}

}  // namespace cartix
