// The Preferences window: ovdesk's user settings under HKEY_LOCAL_MACHINE
// "Software\Brivane\Ovrelle". Created once per start after the libraries are bound; creating
// it reads the stored values (which also places the Grid Manager window), and clearDll /
// clearVornick save them again. The values live in the controls between a read and a save.
#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

inline constexpr char kPreferencesKey[] = "Software\\Brivane\\Ovrelle";

class TPreferences : public forms::TForm {
public:
    explicit TPreferences(QWidget *owner);

    // Stored values, or the defaults for missing ones; sets DecimalPlaces and moves the Grid
    // Manager window to its stored place.
    void ReadPreferences();
    // Writes the values back; a failure is ignored. Sets DecimalPlaces.
    void SavePreferences();

    // "Help" and "HelpDir": read only, empty by default.
    const std::string &Help() const { return help_; }
    const std::string &HelpDir() const { return helpDir_; }
    bool ShowGridPathNames() const { return GM2->Checked(); }
    int DecimalPlaces() const { return static_cast<int>(DecimalPlacesEdit->IntValue()); }
    int CrossSamples() const { return static_cast<int>(SamplesEdit->IntValue()); }
    // The index in the sorted unit list.
    int CrossUnit() const { return CrossUnitCombo->ItemIndex(); }

    forms::TGroupBox *GridInfoGroup, *GridManagerGroup, *CrossSectionGroup, *ColourGroup;
    forms::TCheckBox *GI1, *GI2, *GM1, *GM2, *Docked;
    forms::TLabel *DecimalPlacesLabel, *SamplesLabel, *CrossUnitLabel, *ProfileLabel;
    forms::TDoubleEdit *DecimalPlacesEdit, *SamplesEdit;
    forms::TComboBox *CrossUnitCombo;
    // The colour profiles under "GRD Profiles": they change in the registry at once.
    forms::TComboBox *ProfileCombo;
    forms::TButton *AddButton, *RemoveButton;
    forms::TButton *OKButton, *CancelButton;
    std::unique_ptr<forms::TOpenDialog> OpenDialog;

protected:
    void FormShow() override;

private:
    void OKButtonClick(forms::TObject *Sender);
    void CancelButtonClick(forms::TObject *Sender);
    void DecimalPlacesVoid(forms::TObject *Sender);
    void SamplesVoid(forms::TObject *Sender);
    void ProfileComboChange(forms::TObject *Sender);
    void AddButtonClick(forms::TObject *Sender);
    void RemoveButtonClick(forms::TObject *Sender);
    // Reads a colour profile file into a new profile key; the message to show, or "".
    std::string ImportProfile(std::istream &in, const std::string &fileName);
    void FillProfiles();
    void EnableProfiles(bool on);

    std::string help_;
    std::string helpDir_;
};

} // namespace ovdesk
