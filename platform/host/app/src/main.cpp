// ovhost: the host GIS stand-in as a desktop program.
//
//   ovhost [--appdir DIR] [--no-desk] [TABLE ...]   the main window; the tables opened and
//                                                    mapped together
//   ovhost [--appdir DIR] --script FILE              the headless script runner
//
// Exit codes: 0 done (every script line succeeded); 1 a script line failed or showed an error
// box; 2 a wrong command line.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "main_window.h"
#include "ovforms/application.h"
#include "script_mode.h"

namespace {

int Usage() {
    std::cerr << "usage: ovhost [--appdir DIR] [--no-desk] [TABLE ...]\n"
                 "       ovhost [--appdir DIR] --script FILE\n";
    return 2;
}

// SIGTERM and SIGINT close the main window as its close box does, so that the system is
// stopped (clearDll) and the tables are closed before the program ends.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    ssize_t ignored = write(gSignalPipe[1], &c, 1);
    (void)ignored;
}

} // namespace

int main(int argc, char **argv) {
    ovhostapp::StartOptions options;
    std::string script;
    QStringList tables;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--script" && i + 1 < argc && script.empty()) {
            script = argv[++i];
        } else if (a == "--appdir" && i + 1 < argc) {
            options.applicationDirectory = std::filesystem::absolute(argv[++i]).string();
        } else if (a == "--no-desk") {
            options.loadDesk = false;
        } else if (a.rfind("-", 0) == 0) {
            return Usage();
        } else {
            tables << QString::fromLocal8Bit(argv[i]);
        }
    }
    if (!script.empty()) {
        if (!tables.isEmpty() || !options.loadDesk)
            return Usage();
        return ovhostapp::RunScriptProgram(argv[0], script, options.applicationDirectory);
    }
    options.tables = tables;

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
    }
    ovhostapp::MainWindow window(options);
    std::unique_ptr<QSocketNotifier> notifier;
    if (gSignalPipe[0] >= 0) {
        notifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
            char c = 0;
            ssize_t ignored = read(gSignalPipe[0], &c, 1);
            (void)ignored;
            window.close();
        });
    }
    window.show();
    QString error;
    // A table that cannot be opened is told of; the program goes on with the others.
    if (!window.Start(&error))
        std::cerr << "ovhost: " << error.toStdString() << "\n";
    int rc = app.exec();
    window.Shutdown();
    forms::EndPooledThreads();
    return rc;
}
