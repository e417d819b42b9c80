/*
 * Runs a host script with the system's dialogs answered from the same file. RunScriptProgram sets
 * up Qt, the modal driver and a host, then calls RunHostScript, which reads the file once, queues
 * its form steps in the driver and hands the text to the host's runner with those lines turned
 * into comments. The driver is one shared instance, so its steps, failures and log are emptied
 * before the reading and again after the run.
 */
#include "script_mode.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ovforms/application.h"
#include "ovforms/modal_driver.h"
#include "ovhost/script.h"
#include "ovwin/files.h"
#include "ovwin/module.h"

namespace ovhostapp {
namespace {

// The search goes on behind the inserted value, so a value that holds its own name cannot loop.
// Names are replaced in table order: a ${TEMP} within the value of ${BIN} is expanded too, a
// ${SCRIPTDIR} there is not.
std::string Expand(std::string line, const ovhost::Host &host, const std::string &scriptDir) {
    const std::pair<const char *, std::string> kNames[] = {
        {"${SCRIPTDIR}", scriptDir},
        {"${BIN}", host.Options().programDirectory},
        {"${APPDIR}", host.Options().applicationDirectory},
        {"${TEMP}", win::GetTempPath()},
    };
    for (const auto &[name, value] : kNames) {
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at)) {
            line.replace(at, std::strlen(name), value);
            at += value.size();
        }
    }
    return line;
}

// Also strips the carriage return that Windows line ends leave, as the script is opened in binary.
// A blank string has no first character to find and gives an empty result.
std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Notes of Qt's window-less platform on what it cannot do (raise a window, find a runtime
// folder) say nothing about a script's run; a script's output is its results.
QtMessageHandler gQtHandler = nullptr;

void QuietPlatformNotes(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type == QtWarningMsg &&
        (text.startsWith(QLatin1String("This plugin does not support")) ||
         text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (gQtHandler)
        gQtHandler(type, context, text);
    else
        std::cerr << qFormatLogMessage(type, context, text).toStdString() << "\n";
}

} // namespace

int RunHostScript(ovhost::Host &host, const std::string &path, std::ostream &out,
                  std::ostream &err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << path << ": cannot be read\n";
        return 1;
    }
    std::string dir = win::DirectoryOf(path);
    std::string scriptDir = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : ".";
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    driver.ClearSteps();
    driver.TakeFailures();
    driver.TakeLog();

    // The runner sees every line it knows; a form step stays as a comment so that the line
    // numbers of its reports are the file's.
    std::string text, line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string trimmed = Trim(line);
        if (trimmed.rfind("form ", 0) == 0 || trimmed == "form") {
            std::string step = Trim(trimmed.substr(4));
            QString why;
            if (step.rfind("answer", 0) == 0)
                why = "message boxes are answered by the script's own answer lines";
            else if (!driver.AddScriptLine(QString::fromStdString(Expand(step, host, scriptDir)),
                                           &why) &&
                     why.isEmpty())
                why = "not a step";
            // A refused step ends the run before any line of the script has been executed; the
            // steps queued so far are cleared so that they cannot answer a later dialog.
            if (!why.isEmpty()) {
                err << path << ":" << number << ": form: " << why.toStdString() << "\n";
                driver.ClearSteps();
                return 1;
            }
            text += "# " + trimmed + "\n";
            continue;
        }
        text += line + "\n";
    }
    int rc = ovhost::RunScriptText(host, text, path, out, err);

    for (const QString &shown : driver.TakeLog())
        out << "form " << shown.toStdString() << "\n";
    QStringList failures = driver.TakeFailures();
    // Pending has to be read before ClearSteps empties the queue. One unused step is enough to
    // turn a result of 0 into 1.
    if (driver.Pending() > 0)
        failures << QString("%1 step(s) left for dialogs that did not come").arg(driver.Pending());
    driver.ClearSteps();
    for (const QString &f : failures)
        err << path << ": form: " << f.toStdString() << "\n";
    return failures.isEmpty() ? rc : 1;
}

int RunScriptProgram(char *programName, const std::string &path, const std::string &appdir) {
    // A script never waits for a display; letters in map windows need a Gui application and
    // the system's forms a widget one.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gQtHandler = qInstallMessageHandler(QuietPlatformNotes);
    // QApplication keeps a reference to argc and uses argv for its whole life, so both must
    // outlive app.
    int argc = 1;
    char *argv[] = {programName, nullptr};
    QApplication app(argc, argv);
    // The system's dialogs are answered, never waited for.
    forms::ModalDriver::Instance().SetMode(forms::ModalDriver::Mode::Scripted);
    forms::ModalDriver::Instance().Install();
    ovhost::HostOptions options;
    options.applicationDirectory = appdir;
    std::unique_ptr<ovhost::Host> host = ovhost::Host::Create(options);
    int rc = RunHostScript(*host, path, std::cout, std::cerr);
    // The host is closed and the pooled threads are ended while the QApplication still exists; it
    // is destroyed on return.
    host->CloseAll();
    forms::EndPooledThreads();
    return rc;
}

} // namespace ovhostapp
