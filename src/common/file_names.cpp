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

namespace {

[[noreturn]] void RefuseFileInUse(LockKind kind) {
    TakeIoError();  // the refusal is to be seen, whatever failed before
    WriteLineEnd();
    EndWithMessage(kind == LockKind::Shared ? messages::kInputfileInUse
                                            : messages::kTargetfileInUse);
}

}  // namespace

IoError OpenLocked(File& file, const std::string& name, LockKind kind) {
    // On Windows another program's share mode can refuse the opening itself.
    IoError error = file.Open(name, OpenMode);
    if (error == kNoError) {
        error = file.Lock(kind);
    }
    if (error == kFileInUse) {
        RefuseFileInUse(kind);
    }
    return error;
}

void CreateOutput(File& output, const std::string& name, const File& input) {
    CreateOutput(output, name, input, input);
}

void CreateOutput(File& output, const std::string& name, const File& input,
                  const File& otherInput) {
    if (!Defer(output.CreateUncut(name))) {
        return;
    }
    // An input whose opening failed has that failure pending, and gives nothing to copy over.
    bool same = false;
    for (const File* read : {&input, &otherInput}) {
        if (read->IsOpen() && !same && !Defer(output.SameFileAs(*read, same))) {
            // Not knowing which file the output is, it is left as it was.
            Defer(output.Close());
            FinishWithIoCheck();
        }
    }
    if (same) {
        TakeIoError();  // the refusal is to be seen, whatever failed before
        EndWithMessage(messages::kSpecifyOutputName);
    }
    Defer(output.Empty());
}

IoError ReopenForRepair(File& image, const std::string& name, const FileIdentity& checked) {
    OpenMode = AccessMode::ReadWrite;
    // Straight to the file, so that a failed write is known before the success line.
    if (const IoError error = image.Reopen(name, OpenMode); error != kNoError) {
        if (error == kFileInUse) {
            RefuseFileInUse(LockKind::Exclusive);
        }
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
