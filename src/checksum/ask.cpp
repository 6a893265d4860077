#include "checksum/ask.hpp"

#include "common/console.hpp"
#include "common/exit.hpp"

namespace cartix {

bool AskYesNo(std::string_view prompt) {
    for (;;) {
        WriteText(prompt);
        int key = ReadKey();
        while (key == kKeyAfterContinue) {
            // Back from a stop: the shell has written its lines since, so the question is
            // written again, over itself when it still stands on the line.
            MoveToColumn(1);
            WriteText(prompt);
            key = ReadKey();
        }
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
