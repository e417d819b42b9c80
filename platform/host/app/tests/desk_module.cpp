// A stand-in for the system's user-interface library as ovhost loads it (named ovdesk.so in a
// folder of its own): initDll and clearDll, tool exports that report what the host's tool
// event left (CommandInfo, SearchPoint), a menu export, the export of a pad's push button, a
// status-bar callback object, an export that asks for a name in a form of the forms layer and
// one that reports a failed gridding in an error box. Every call is written as one line to the
// file that OVHOST_DESK_LOG names.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ovforms/application.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovhost/automation.h"
#include "ovwin/export.h"
#include "ovwin/message_box.h"
#include "status_watcher.h"

namespace {

ovhost::HostApplication *gHost = nullptr;

void Log(const std::string &line) {
    const char *path = std::getenv("OVHOST_DESK_LOG");
    if (!path)
        return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Eval(const std::string &e) {
    return ovtest::EvalText(gHost, e);
}

std::string Number(const std::string &e) {
    return Eval("format$(" + e + ", \"###############.###\")");
}

ovtest::StatusWatcher gWatcher(Log);

} // namespace

extern "C" {

OV_EXPORT int32_t initDll(int32_t checkValue, uint8_t dispatchGiven, void *host) {
    if (dispatchGiven != 1 || !host)
        return 10;
    gHost = static_cast<ovhost::HostApplication *>(host);
    Log("initDll " + std::to_string(checkValue) + " owner " + Eval("SystemInfo(9)"));
    return 0;
}

OV_EXPORT void clearDll() {
    Log("clearDll");
    gHost = nullptr;
}

OV_EXPORT void callOVPickTool() {
    Log("pick " + Number("CommandInfo(1)") + " " + Number("CommandInfo(2)") + " hits " +
        Eval("SearchPoint (frontwindow() , CommandInfo(1) , CommandInfo(2) )"));
}

OV_EXPORT void callPointToPoint() {
    Log("p2p " + Number("CommandInfo(1)") + " " + Number("CommandInfo(2)") + " " +
        Number("CommandInfo(5)") + " " + Number("CommandInfo(6)"));
}

OV_EXPORT void callCrossSection() {
    std::string error;
    gHost->Do("Dim aPLine as object", &error);
    gHost->Do("aPline = commandInfo(1)", &error);
    Log("section " + Eval("str$(aPline)") + " " + Eval("ObjectInfo (aPline, 22)"));
}

OV_EXPORT void callGridManager() {
    Log("manager");
}

OV_EXPORT void callInterpolate() {
    Log("interpolate");
}

OV_EXPORT void callAskName() {
    forms::TForm form(forms::ApplicationOwner(), "NameForm");
    form.SetCaption("Name");
    auto *edit = new forms::TEdit(&form, "NameEdit");
    auto *ok = new forms::TButton(&form, "OKButton", "OK");
    ok->ModalResult = forms::mrOk;
    bool given = form.ShowModal() == forms::mrOk;
    Log("name " + (given ? edit->Text().toStdString() : std::string("cancelled")));
}

OV_EXPORT void callStatusWatch() {
    ovhost::Variant v(static_cast<ovhost::AutomationObject *>(&gWatcher));
    std::string error;
    gHost->SetCallBack(v, &error);
}
OV_EXPORT void callFailGridding() {
    Log("gridding failed");
    win::MessageBox(nullptr, "Not enough points to make a grid.", "Ovrelle",
                    win::MB_OK | win::MB_ICONERROR);
}
}
