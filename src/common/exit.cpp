#include "common/exit.hpp"

#include <cstdlib>
#include <string>

#include "common/console.hpp"
#include "common/messages.hpp"

namespace cartix {

void ExitProgram(int status) {
    FlushConsole();
    RestoreConsole();
    std::exit(status);
}

void FatalIoError(IoError error) {
    // Written where the cursor stands: F's running sum may still be on the line.
    WriteLine("Fatal I/O error " + std::to_string(error));
    ExitProgram(error);
}

void FinishWithIoCheck() {
    if (TakeIoError() == kNoError) {
        return;
    }
    WriteLineEnd();
    WriteLine(messages::kIoErrorReported);
    ExitProgram(kExitSuccess);
}

}  // namespace cartix
