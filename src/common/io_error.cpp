#include "common/io_error.hpp"

#include "common/exit.hpp"

namespace cartix {

AccessMode OpenMode = AccessMode::ReadWrite;
IoError PendingIoError = kNoError;

IoError TakeIoError() {
    const IoError error = PendingIoError;
    PendingIoError = kNoError;
    return error;
}

bool Defer(IoError error) {
    if (error == kNoError) {
        return true;
    }
    PendingIoError = error;
    return false;
}

void Must(IoError error) {
    if (error != kNoError) {
        FatalIoError(error);
    }
}

}  // namespace cartix
