// ovscript FILE: `ovhost --script FILE` under a name of its own (see ../README.md): the host's
// script runner headless, with the system's forms answered by the script's form lines. Exits
// with 0 when every line succeeded, 1 when a line failed or showed an error box, 2 for a wrong
// command line.
#include <iostream>
#include <string>

#include "script_mode.h"

int main(int argc, char **argv) {
    if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
        std::cerr << "usage: ovscript FILE\n";
        return 2;
    }
    return ovhostapp::RunScriptProgram(argv[0], argv[1], std::string());
}
