// ovscript FILE: runs a host script headless (see README.md) and exits with 0 when every line
// succeeded, 1 when a line failed, 2 for a wrong command line.
#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ovhost/script.h"

int main(int argc, char **argv) {
    if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
        std::cerr << "usage: ovscript FILE\n";
        return 2;
    }
    // Letters in map windows need a Gui application; without a display it draws offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    std::unique_ptr<ovhost::Host> host = ovhost::Host::Create();
    int rc = ovhost::RunScript(*host, argv[1], std::cout, std::cerr);
    host->CloseAll();
    return rc;
}
