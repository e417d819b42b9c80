// A stand-in for the system's user-interface library in the host's script tests: initDll and
// clearDll, tool exports that read CommandInfo and SearchPoint through the host object, an
// export that asks a question in a message box, one that shows notices and failures in boxes,
// one that writes into its text argument, and a status-bar callback object. What it sees goes
// into the host variable desk_log.
#include <cstring>
#include <string>

#include "ovhost/automation.h"
#include "ovhost/quote.h"
#include "ovwin/export.h"
#include "ovwin/message_box.h"
#include "status_watcher.h"

namespace {

ovhost::HostApplication *gHost = nullptr;
bool gFailAtClose = false;

std::string Eval(const std::string &e) {
    return ovtest::EvalText(gHost, e);
}

void Do(const std::string &s) {
    std::string error;
    if (gHost)
        gHost->Do(s, &error);
}

void Log(const std::string &entry) {
    if (auto quoted = ovhost::QuoteMB(entry + ";"))
        Do("desk_log = desk_log + " + *quoted);
}

ovtest::StatusWatcher gWatcher(Log);

} // namespace

extern "C" {

OV_EXPORT int32_t initDll(int32_t, uint8_t dispatchGiven, void *host) {
    if (dispatchGiven != 1 || !host)
        return 10;
    gHost = static_cast<ovhost::HostApplication *>(host);
    ovhost::Variant v;
    std::string error;
    if (gHost->Eval("SystemInfo(9)", &v, &error) != 0) {
        gHost = nullptr;
        return 10;
    }
    Do("Dim desk_log as string");
    return 0;
}

OV_EXPORT void clearDll() {
    if (gFailAtClose)
        win::MessageBox(nullptr, "Error on Close \nthe settings were not saved", "Ovrelle",
                        win::MB_OK | win::MB_ICONSTOP);
    gFailAtClose = false;
    gHost = nullptr;
}

// The boxes the system shows: notices, failures with the error icon, and its report of a
// failure caught at an export in the plain information box.
OV_EXPORT void callShowMessage(int32_t kind) {
    static const struct {
        const char *text;
        unsigned type;
    } kBoxes[] = {
        {"The grid was written.", win::MB_OK | win::MB_ICONINFORMATION},
        {"Not enough points to make a grid.", win::MB_OK | win::MB_ICONERROR},
        {"Error in Interpolate: the table is empty", win::MB_OK | win::MB_ICONINFORMATION},
        {"Errors in 2 rows were mended.", win::MB_OK | win::MB_ICONINFORMATION},
        {"Error in Legend: no grid", win::MB_OK | win::MB_ICONWARNING},
    };
    if (kind >= 0 && kind < 5)
        win::MessageBox(nullptr, kBoxes[kind].text, "Ovrelle", kBoxes[kind].type);
}

OV_EXPORT void callFailAtClose() {
    gFailAtClose = true;
}

OV_EXPORT void callOVPickTool() {
    std::string n = Eval("SearchPoint (frontwindow() , CommandInfo(1) , CommandInfo(2) )");
    std::string hit = n == "0" ? ""
                               : std::string(1, ' ')
                                     .append(Eval("SearchInfo(1, 1)"))
                                     .append(1, ' ')
                                     .append(Eval("SearchInfo (1,2)"));
    Log("pick " + n + hit);
    Do("Alter Button ID 1118 Disable run menu command 1701");
}

OV_EXPORT void callCrossSection() {
    Do("Dim aPLine as object ");
    Do("aPline = commandInfo(1) ");
    Log("section " + Eval("str$(aPline)") + " " + Eval("ObjectInfo (aPline, 22)"));
}

OV_EXPORT void callPointToPoint() {
    Log("p2p " + Eval("format$(CommandInfo(5) - CommandInfo(1), \"#\")"));
}

OV_EXPORT void callAskQuestion() {
    int answer = win::MessageBox(nullptr, "Replace the table?", "Ovrelle",
                                 win::MB_YESNO | win::MB_ICONQUESTION);
    Log(answer == win::IDYES ? "yes" : "no");
}

OV_EXPORT int32_t OvDrawLegend(int32_t mode) {
    return mode + 1;
}

OV_EXPORT int32_t callContourDialogMode1(char *path) {
    std::strncat(path, "_contours", 1023 - std::strlen(path));
    return 0;
}

OV_EXPORT void callStatusWatch() {
    ovhost::Variant v(static_cast<ovhost::AutomationObject *>(&gWatcher));
    std::string error;
    gHost->SetCallBack(v, &error);
}

OV_EXPORT void callStatusStop() {
    ovhost::Variant v(static_cast<ovhost::AutomationObject *>(gHost));
    std::string error;
    gHost->SetCallBack(v, &error);
}

OV_EXPORT void callGridManager() {
    Log("manager");
}
}
