// The Preferences window: ovdesk's user settings under HKEY_LOCAL_MACHINE
// "Software\Brivane\Ovrelle". Created once per start after the libraries are bound; creating
// it reads the stored values, and clearDll / clearVornick save them again.
//
// The core reads the help file names, the decimal places and whether grid lists show full
// paths; the window's controls and the colour-profile list join it with their own code.
#pragma once
#include <string>

#include "ovforms/form.h"

namespace ovdesk {

inline constexpr char kPreferencesKey[] = "Software\\Brivane\\Ovrelle";

class TPreferences : public forms::TForm {
public:
    explicit TPreferences(QWidget *owner);

    // Stored values, or the defaults for missing ones; sets DecimalPlaces.
    void ReadPreferences();
    // Writes the values back; a failure is ignored. Sets DecimalPlaces.
    void SavePreferences();

    // "Help" and "HelpDir": read only, empty by default.
    const std::string &Help() const { return help_; }
    const std::string &HelpDir() const { return helpDir_; }
    // "Show grid &path names" ("GM2").
    bool ShowGridPathNames() const { return showGridPathNames_; }
    void SetShowGridPathNames(bool on) { showGridPathNames_ = on; }
    // "D&ecimal places:" ("DEC"), 0 to 14.
    int DecimalPlaces() const { return decimalPlaces_; }
    void SetDecimalPlaces(int places);

private:
    std::string help_;
    std::string helpDir_;
    bool showGridPathNames_ = false;
    int decimalPlaces_ = 4;
};

} // namespace ovdesk
