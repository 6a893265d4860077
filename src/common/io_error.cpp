#include "common/io_error.hpp"

#include "common/exit.hpp"

namespace cartix {

AccessMode OpenMode = AccessMode::ReadWrite;
IoError PendingIoError = kNoError;

namespace {

// The first failure since the last take. It belongs to PendingIoError: set by the same failure
// that makes PendingIoError non-zero, and reset with it, so it is no state of its own.
IoError firstIoError = kNoError;

}  // namespace

IoError TakeIoError() {
    const IoError error = PendingIoError;
    PendingIoError = kNoError;
    firstIoError = kNoError;
    return error;
}

IoError TakeFirstIoError() {
    // A number stored in PendingIoError by hand (a test does that) has no first beside it.
    const IoError first = firstIoError != kNoError ? firstIoError : PendingIoError;
    TakeIoError();
    return first;
}

bool Defer(IoError error) {
    if (error == kNoError) {
        return true;
    }
    if (PendingIoError == kNoError) {
        firstIoError = error;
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
