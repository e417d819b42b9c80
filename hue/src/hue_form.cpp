/*
 * Gives the dialogs a shared F1 key, which looks up the help file in the registry and opens the
 * form's topic beside the library.
 */
#include "hue_form.h"

#include "ovforms/help.h"

#include "ovwin/module.h"
#include "ovwin/registry.h"

namespace hue {

namespace {
constexpr uint16_t kKeyF1 = 0x70;
constexpr const char* kHelpSettingsKey = "software\\brivane\\ovrelle";
}  // namespace

std::string LibraryDirectory() {
    // The function's own address identifies the module holding this code.
    return win::DirectoryOf(win::ModulePathOf(reinterpret_cast<const void*>(&LibraryDirectory)));
}

HueForm::HueForm(QWidget* owner, const QString& name, int helpTopic)
    : TForm(owner, name), helpTopic_(helpTopic) {
    SetKeyPreview(true);
}

void HueForm::FormKeyDown(uint16_t& key, forms::TShiftState shift) {
    if (key != kKeyF1 || shift != 0)
        return;
    // Marks F1 as handled, even if either setting cannot be read.
    key = 0;
    std::string file, folder;
    if (win::RegReadString(kHelpSettingsKey, "HELP", &file) &&
        win::RegReadString(kHelpSettingsKey, "HELPDIR", &folder))
        forms::ShowHelpTopic(LibraryDirectory() + folder + "/" + file, helpTopic_);
}

}  // namespace hue
