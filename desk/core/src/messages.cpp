/*
 * Shows ovdesk's message boxes and looks up translations. The box functions go through Box, which
 * supplies the owner window and the application title, and differ in their buttons, icon and
 * result. None of them calls Tr, so a caller that wants translated text must pass it through Tr
 * first.
 */
#include "messages.h"

#include "desk_state.h"
#include "grid_manager_form.h"
#include "ovforms/application.h"
#include "ovforms/dictionary.h"
#include "ovwin/message_box.h"

namespace ovdesk {

forms::TTranslationDictionary &Dictionary() {
    if (TGridManager *manager = Desk().GridManager.Get())
        return manager->Dictionary;
    // Built at the first call that finds no Grid Manager and kept from then on, so the reference
    // stays valid after the return.
    static forms::TTranslationDictionary english;
    return english;
}

std::string Tr(const std::string &english) {
    return Dictionary().Translate(english);
}

namespace {

int Box(const std::string &text, unsigned type) {
    return win::MessageBox(Desk().OwnerWindow.data(), text, forms::ApplicationTitle().toStdString(),
                           type);
}

} // namespace

void ShowInfo(const std::string &text) {
    Box(text, win::MB_OK | win::MB_ICONINFORMATION);
}

bool AskYesNo(const std::string &text) {
    return Box(text, win::MB_YESNO | win::MB_ICONWARNING) == win::IDYES;
}

bool AskOkCancel(const std::string &text) {
    return Box(text, win::MB_OKCANCEL | win::MB_ICONWARNING) == win::IDOK;
}

void ShowError(const std::string &text) {
    Box(text, win::MB_OK | win::MB_ICONERROR);
}

void ShowToolFailure(const std::string &tool, const std::string &reason) {
    // The Grid Import dialog reports any failure inside it with one notice of its own.
    if (tool == "GridImport") {
        ShowInfo("Error on GridImport");
        return;
    }
    ShowError("Error in " + tool + ": " + reason);
}

} // namespace ovdesk
