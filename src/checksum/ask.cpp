#include "checksum/ask.hpp"

#include "common/console.hpp"
#include "common/exit.hpp"

namespace cartix {

bool AskYesNo(std::string_view prompt) {
    for (;;) {
        WriteText(prompt);
        const int key = ReadKey();
        if (key < 0) {
            // Asking again could never get an answer.
            ExitProgram(kExitBreak);
        }
        WriteLineEnd();
        if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') {
            RestoreConsole();  // echo stays off until the answer is in
            return key == 'Y' || key == 'y';
        }
    }
}

}  // namespace cartix
