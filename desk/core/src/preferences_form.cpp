#include "preferences_form.h"

#include "desk_state.h"
#include "ovwin/registry.h"

namespace ovdesk {

namespace {

constexpr int kDefaultDecimalPlaces = 4;
constexpr int kMaxDecimalPlaces = 14;

// Booleans are kept as 32-bit numbers, 0 or 1.
bool ReadBool(const char *name, bool fallback) {
    uint32_t v = 0;
    return win::RegReadDWord(kPreferencesKey, name, &v) ? v != 0 : fallback;
}

} // namespace

TPreferences::TPreferences(QWidget *owner) : TForm(owner, "Preferences") {
    SetCaption("Preferences");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(24000);
    ReadPreferences();
}

void TPreferences::SetDecimalPlaces(int places) {
    decimalPlaces_ = places < 0 || places > kMaxDecimalPlaces ? kDefaultDecimalPlaces : places;
}

void TPreferences::ReadPreferences() {
    win::HKEY key = nullptr;
    // The key is opened for writing as well, and made when it is missing.
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kPreferencesKey, &key) == 0)
        win::RegCloseKey(key);
    help_.clear();
    helpDir_.clear();
    win::RegReadString(kPreferencesKey, "Help", &help_);
    win::RegReadString(kPreferencesKey, "HelpDir", &helpDir_);
    showGridPathNames_ = ReadBool("GM2", false);
    uint32_t places = kDefaultDecimalPlaces;
    win::RegReadDWord(kPreferencesKey, "DEC", &places);
    SetDecimalPlaces(static_cast<int>(places));
    Desk().DecimalPlaces = decimalPlaces_;
}

void TPreferences::SavePreferences() {
    win::RegWriteDWord(kPreferencesKey, "GM2", showGridPathNames_ ? 1 : 0);
    win::RegWriteDWord(kPreferencesKey, "DEC", static_cast<uint32_t>(decimalPlaces_));
    Desk().DecimalPlaces = decimalPlaces_;
}

} // namespace ovdesk
