/*
 * Prepares the console, then hands the arguments to RunProgram, which never returns here.
 */
#include "app/program.hpp"
#include "common/command_line.hpp"
#include "common/command_line_platform.hpp"
#include "common/console.hpp"

int main(int argc, char** argv) {
    cartix::InitConsole();
    cartix::RunProgram(cartix::CommandLine(cartix::PlatformArguments(argc, argv)));
}
