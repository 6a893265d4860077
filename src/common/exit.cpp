#include "common/exit.hpp"

#include <cstdlib>
#include <string>

#include "common/console.hpp"
#include "common/messages.hpp"

namespace cartix {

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

void ExitProgram(int status) {
    FlushConsole();
    RestoreConsole();
    if (status == kExitSuccess && ConsoleWriteFailed()) {
        // The report is lost, whatever the file work did: say so where it can still be seen,
        // and end as a write that could not be stored.
        WriteErrorLine("cartix: write error on standard output");
        status = kShortWrite;
    }
    std::exit(status);
}

void EndWithMessage(std::string_view message) {
    WriteLine(message);
    ExitProgram(kExitRefusal);
}

void EndWithMessageAfterEmptyLine(std::string_view message) {
    WriteLineEnd();
    EndWithMessage(message);
}

void EndForWantOfMemory() {
    TakeIoError();  // the refusal is to be seen, whatever failed before
    EndWithMessageAfterEmptyLine(messages::kNotEnoughMemory);
}

void FatalIoError(IoError error) {
    // Written where the cursor stands: F's running sum may still be on the line.
    WriteLine("Fatal I/O error " + std::to_string(error));
    ExitProgram(error);
}

void FinishWithIoCheck() {
    const IoError error = TakeFirstIoError();
    if (error == kNoError) {
        return;
    }
    WriteLineEnd();
    WriteLine(messages::kIoErrorReported);
    ExitProgram(error);
}

}  // namespace cartix
