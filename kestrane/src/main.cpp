// Kestrane: the 3-D viewer of numeric grids.
//
//   Kestrane [GRID]
//
// Exit codes: 0 after the main window was closed; 1 when the start failed (ovgate missing,
// or the grid given on the command line could not be opened).
#include <QApplication>

#include <string>
#include <vector>

#include "main_frame.h"
#include "ovforms/application.h"
#include "ovforms/modal_driver.h"

#include <iostream>

int main(int argc, char **argv) {
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    forms::EnsureApplication();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int result = 1;
    {
        kestrane::CKsApp program;
        if (program.InitInstance(arguments)) {
            program.Frame()->show();
            result = app.exec();
        }
    }
    // Without a display the dialogs were answered by the driver: say what was shown.
    if (forms::IsHeadless())
        for (const QString &line : forms::ModalDriver::Instance().Log())
            std::cerr << line.toStdString() << "\n";
    forms::EndPooledThreads();
    return result;
}
