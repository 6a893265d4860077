#include "checksum/repair.hpp"

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/messages.hpp"

namespace cartix {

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
