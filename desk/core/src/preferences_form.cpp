/*
 * Runs the Preferences dialog, whose values live in the registry under kPreferencesKey. The
 * constructor builds the controls and loads them with ReadPreferences; OK stores them with
 * SavePreferences, and Cancel reads the stored values again to drop the edits. Colour profiles
 * follow another path: choosing, adding or removing one writes to the registry at once, so Cancel
 * does not undo it. The decimal places are also copied to Desk(), and the Grid Manager's position
 * is saved and restored along with the settings.
 */
#include "preferences_form.h"

#include <QPalette>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "desk_state.h"
#include "grid_manager_form.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/placement.h"
#include "ovwin/registry.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

constexpr int kDefaultDecimalPlaces = 4;
constexpr int kDefaultSamples = 100;
// Index of "Meters" in kCrossUnits, counted from 0; it must move with that entry.
constexpr int kMeters = 6;

// The registry holds the position in this list and not the name, so a change of order would give
// stored numbers another unit. The combo box is filled in the same order.
const char *const kCrossUnits[] = {
    "Centimeters", "Chains",      "Feet",           "Inches", "Kilometers",     "Links", "Meters",
    "Miles",       "Millimeters", "Nautical Miles", "Rods",   "US Survey Feet", "Yards"};
constexpr int kCrossUnitCount = int(sizeof kCrossUnits / sizeof kCrossUnits[0]);

// The Grid Manager's top and left, "GMT" and "GML".
forms::WindowPlacement GridManagerPlace() {
    forms::WindowPlacement place;
    place.prefix = "GM";
    place.withSize = false;
    return place;
}

// Booleans are kept as 32-bit numbers, 0 or 1.
bool ReadBool(const char *name) {
    // A missing value reads as false, and any number other than 0 as true.
    uint32_t v = 0;
    return win::RegReadDWord(kPreferencesKey, name, &v) && v != 0;
}

void WriteBool(const char *name, bool on) {
    win::RegWriteDWord(kPreferencesKey, name, on);
}

// Integers are 32-bit numbers; the value comes back signed.
bool ReadInt(const char *name, int *value) {
    // On failure *value is left alone, so the caller's default stands. A stored 0xFFFFFFFF comes
    // back as -1, which the range checks in ReadPreferences then refuse.
    uint32_t v = 0;
    if (!win::RegReadDWord(kPreferencesKey, name, &v))
        return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// The sample count is kept as an 8-byte real.
bool ReadReal(const char *name, double *value) {
    std::vector<uint8_t> bytes;
    // Data of any length but eight bytes is refused, which keeps the copy below within the vector.
    if (!win::RegReadBinary(kPreferencesKey, name, &bytes) || bytes.size() != sizeof(double))
        return false;
    std::memcpy(value, bytes.data(), sizeof(double));
    return true;
}

void WriteReal(const char *name, double value) {
    std::vector<uint8_t> bytes(sizeof(double));
    std::memcpy(bytes.data(), &value, sizeof(double));
    win::RegWriteBinary(kPreferencesKey, name, bytes);
}

constexpr char kProfilesKey[] = "Software\\Brivane\\Ovrelle\\GRD Profiles";
// The first line of a profile file must equal one of these two texts exactly, including case. The
// match decides whether the profile's Type is stored as "Value" or "Percent".
constexpr char kByValue[] = "BVQT_OVCP_AA_QxTeLo";
constexpr char kByPercent[] = "BVQT_OVCP_AB_QXTELO";

std::string ProfileKey(const std::string &subKey) {
    return std::string(kProfilesKey) + "\\" + subKey;
}

// The subkeys of "GRD Profiles", in the registry's order; none when the key is missing.
std::vector<std::string> ProfileSubKeys() {
    std::vector<std::string> names;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kProfilesKey, &key) != 0)
        return names;
    std::string name;
    // The names are collected before the key is closed, so callers walk a copy and can delete a
    // subkey without disturbing the enumeration.
    for (uint32_t i = 0; win::RegEnumKeyEx(key, i, &name) == 0; ++i)
        names.push_back(name);
    win::RegCloseKey(key);
    return names;
}

bool KeyExists(const std::string &path) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, path, &key) != 0)
        return false;
    win::RegCloseKey(key);
    return true;
}

// Copies exactly four bytes in the machine's own byte order; the pointer must lead to a 32-bit
// number or a float.
std::vector<uint8_t> FourBytes(const void *value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), value, 4);
    return bytes;
}

// Accepts both kinds of slash; a path without either is returned whole.
std::string FileNameOf(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A line of a text file written on either platform.
bool ReadLine(std::istream &in, std::string *line) {
    // The import opens its file in binary mode, so the carriage return of a Windows line end is
    // still there and has to be removed, or the header comparison would fail.
    if (!std::getline(in, *line))
        return false;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

// The limits passed here are repeated in the range checks of ReadPreferences and in the messages
// of DecimalPlacesVoid and SamplesVoid: 0 to 14 and 1 to 2000. Change them together.
void SetupWholeNumberEdit(forms::TDoubleEdit &edit, int minimum, int maximum) {
    edit.SetIntegerMode(true);
    edit.AllowNegative = false;
    edit.SetMinValue(minimum);
    edit.SetMinCompare(forms::dMinLessThan);
    edit.SetMaxValue(maximum);
    edit.SetMaxCompare(forms::dMaxMoreThan);
}

} // namespace

TPreferences::TPreferences(QWidget *owner) : TForm(owner, "Preferences") {
    SetCaption("Preferences");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(24000);
    SetClientSize(490, 300);

    GridInfoGroup = new forms::TGroupBox(this, "GridInfoGroup", "Grid Info Options");
    GridInfoGroup->setGeometry(8, 8, 232, 72);
    GI1 = new forms::TCheckBox(GridInfoGroup, "GI1", "S&how for all open grids");
    GI1->setGeometry(8, 20, 218, 20);
    GI2 = new forms::TCheckBox(GridInfoGroup, "GI2", "&Skip if grid value is NULL");
    GI2->setGeometry(8, 44, 218, 20);

    GridManagerGroup = new forms::TGroupBox(this, "GridManagerGroup", "Grid Manager Options");
    GridManagerGroup->setGeometry(8, 88, 232, 96);
    GM1 = new forms::TCheckBox(GridManagerGroup, "GM1", "Show Grid Manager on grid &open");
    GM1->setGeometry(8, 20, 218, 20);
    GM2 = new forms::TCheckBox(GridManagerGroup, "GM2", "Show grid &path names");
    GM2->setGeometry(8, 44, 218, 20);
    // Full paths or file names in the Grid Manager's list, at once.
    GM2->OnClick = [](forms::TObject *) {
        if (TGridManager *manager = Desk().GridManager.Get())
            manager->RefreshEntryTexts();
    };
    Docked = new forms::TCheckBox(GridManagerGroup, "Docked", "&Dock toolbar on startup");
    Docked->setGeometry(8, 68, 218, 20);

    DecimalPlacesLabel = new forms::TLabel(this, "DecimalPlacesLabel", "D&ecimal places:");
    DecimalPlacesLabel->setGeometry(8, 196, 110, 16);
    DecimalPlacesEdit = new forms::TDoubleEdit(this, "DecimalPlacesEdit");
    DecimalPlacesEdit->setGeometry(120, 192, 88, 22);
    SetupWholeNumberEdit(*DecimalPlacesEdit, 0, 14);
    // One handler serves both limits, since its message names both.
    DecimalPlacesEdit->OnMaxVoid = Bind(&TPreferences::DecimalPlacesVoid);
    DecimalPlacesEdit->OnMinVoid = Bind(&TPreferences::DecimalPlacesVoid);
    DecimalPlacesLabel->SetFocusControl(DecimalPlacesEdit);

    CrossSectionGroup = new forms::TGroupBox(this, "CrossSectionGroup", "Cross Section");
    CrossSectionGroup->setGeometry(248, 8, 234, 96);
    SamplesLabel = new forms::TLabel(CrossSectionGroup, "SamplesLabel", "&No. of samples:");
    SamplesLabel->setGeometry(8, 24, 100, 16);
    SamplesEdit = new forms::TDoubleEdit(CrossSectionGroup, "SamplesEdit");
    SamplesEdit->setGeometry(110, 20, 88, 22);
    SetupWholeNumberEdit(*SamplesEdit, 1, 2000);
    SamplesEdit->OnMaxVoid = Bind(&TPreferences::SamplesVoid);
    SamplesEdit->OnMinVoid = Bind(&TPreferences::SamplesVoid);
    SamplesLabel->SetFocusControl(SamplesEdit);
    CrossUnitLabel = new forms::TLabel(CrossSectionGroup, "CrossUnitLabel", "&X-axis units:");
    CrossUnitLabel->setGeometry(8, 56, 100, 16);
    CrossUnitCombo = new forms::TComboBox(CrossSectionGroup, "CrossUnitCombo");
    CrossUnitCombo->setGeometry(110, 52, 116, 22);
    for (const char *unit : kCrossUnits)
        CrossUnitCombo->AddItem(QString::fromLatin1(unit));
    CrossUnitLabel->SetFocusControl(CrossUnitCombo);

    ColourGroup = new forms::TGroupBox(this, "ColourGroup", "Colourizer preferences");
    ColourGroup->setGeometry(248, 112, 234, 104);
    ProfileLabel = new forms::TLabel(ColourGroup, "ProfileLabel", "Default P&rofile:");
    ProfileLabel->setGeometry(8, 20, 180, 16);
    ProfileCombo = new forms::TComboBox(ColourGroup, "ProfileCombo");
    ProfileCombo->setGeometry(8, 38, 180, 22);
    ProfileCombo->OnChange = Bind(&TPreferences::ProfileComboChange);
    ProfileLabel->SetFocusControl(ProfileCombo);
    AddButton = new forms::TButton(ColourGroup, "AddButton", "&Add...");
    AddButton->setGeometry(8, 70, 75, 25);
    AddButton->OnClick = Bind(&TPreferences::AddButtonClick);
    RemoveButton = new forms::TButton(ColourGroup, "RemoveButton", "Re&move");
    RemoveButton->setGeometry(113, 70, 75, 25);
    RemoveButton->OnClick = Bind(&TPreferences::RemoveButtonClick);
    OpenDialog = std::make_unique<forms::TOpenDialog>(this);
    OpenDialog->DefaultExt = "ocp";
    OpenDialog->Options |= forms::ofFileMustExist | forms::ofPathMustExist;

    OKButton = new forms::TButton(this, "OKButton", "OK");
    OKButton->setGeometry(326, 268, 75, 25);
    OKButton->SetDefault(true);
    OKButton->ModalResult = forms::mrOk;
    OKButton->OnClick = Bind(&TPreferences::OKButtonClick);
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->setGeometry(407, 268, 75, 25);
    CancelButton->SetCancel(true);
    CancelButton->ModalResult = forms::mrCancel;
    CancelButton->OnClick = Bind(&TPreferences::CancelButtonClick);

    // Comes last because it writes into the controls made above.
    ReadPreferences();
}

void TPreferences::FormShow() {
    SetCaption("Preferences");
    OpenDialog->Title = "Add OV Colour Profile to Defaults";
    OpenDialog->Filter = "OV Colour Profiles (*.ocp)|*.ocp";
    // Only the profile list is filled again here; the other controls keep the values they had from
    // ReadPreferences or from the user.
    FillProfiles();
    GI1->setFocus(Qt::OtherFocusReason);
}

// Add is left out on purpose of the switch, since it is the way to get a first profile into an
// empty list. The combo box takes the button colour while disabled.
void TPreferences::EnableProfiles(bool on) {
    ProfileCombo->setEnabled(on);
    ProfileCombo->SetColor(palette().color(on ? QPalette::Base : QPalette::Button));
    RemoveButton->setEnabled(on);
}

void TPreferences::FillProfiles() {
    ProfileCombo->Clear();
    std::string defaultName;
    // DefaultName holds a subkey such as "Profile3" and not the name shown in the list, so it is
    // compared with subKey below.
    win::RegReadString(kProfilesKey, "DefaultName", &defaultName);
    for (const std::string &subKey : ProfileSubKeys()) {
        std::string name;
        win::RegReadString(ProfileKey(subKey), "Name", &name);
        int index = ProfileCombo->AddItem(QString::fromStdString(name));
        if (subKey == defaultName)
            ProfileCombo->SetItemIndex(index);
    }
    EnableProfiles(ProfileCombo->Count() > 0);
}

// Finds the subkey behind the shown name and stores it as the default at once. The first subkey
// with that Name is taken; if none matches, the default stays as it was.
void TPreferences::ProfileComboChange(forms::TObject *) {
    std::string chosen = ProfileCombo->Text().toStdString();
    for (const std::string &subKey : ProfileSubKeys()) {
        std::string name;
        if (win::RegReadString(ProfileKey(subKey), "Name", &name) && name == chosen) {
            win::RegWriteString(kProfilesKey, "DefaultName", subKey);
            return;
        }
    }
}

void TPreferences::AddButtonClick(forms::TObject *) {
    OpenDialog->InitialDir = QString::fromStdString(Desk().LastDirectory);
    OpenDialog->FileName = "*.ocp";
    if (!OpenDialog->Execute())
        return;
    std::string path = OpenDialog->FileName.toStdString();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // Keeps the folder with its closing slash: "C:\maps\a.ocp" has 13 characters, less 5 for the
    // file name, which leaves "C:\maps\". This happens even if the import then fails.
    Desk().LastDirectory = path.substr(0, path.size() - FileNameOf(path).size());

    // A profile of a few hundred entries written value by value took seconds: the import is
    // one rewrite of the store. Its message waits until the store is written and free again.
    std::string failure;
    {
        win::RegistryBatch batch;
        failure = ImportProfile(in, FileNameOf(path));
    }
    if (!failure.empty())
        ShowInfo(failure);
}

// Reads a profile file into a new subkey and returns an empty string on success, or the text to
// show. It shows no box itself, because the caller's registry batch is still open while it runs.
std::string TPreferences::ImportProfile(std::istream &in, const std::string &fileName) {
    // Takes the lowest free number: with Profile1 and Profile3 present, the new subkey is
    // Profile2.
    int i = 1;
    while (KeyExists(ProfileKey("Profile" + std::to_string(i))))
        ++i;
    const std::string subKey = "Profile" + std::to_string(i);
    const std::string key = ProfileKey(subKey);
    win::HKEY made = nullptr;
    // Only makes the key; the handle is closed at once because the writes below name the key by
    // its path.
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, key, &made) == 0)
        win::RegCloseKey(made);

    std::string line;
    // The result needs no check: an empty file leaves line empty, which the header test refuses.
    ReadLine(in, &line);
    if (line != kByValue && line != kByPercent) {
        // Removes the key made above, so a refused file leaves no empty profile behind and its
        // number is free again.
        win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, key);
        return Tr("Not a Ovrelle Colour Profile");
    }
    const bool byValue = line == kByValue;
    win::RegWriteString(key, "Name", fileName);
    ProfileCombo->SetItemIndex(ProfileCombo->AddItem(QString::fromStdString(fileName)));

    // A file that ends early or holds something else than numbers stops the import; the
    // entries read so far stay in the new profile.
    bool lineRead = false;
    // Captures by reference and so judges the latest read: a line that was read but not understood
    // is quoted, otherwise the message speaks of the end of the file.
    auto readFailure = [&] {
        return lineRead ? "'" + line + "' is not a valid colour profile line"
                        : std::string("Read beyond end of file");
    };
    uint32_t entries = 0;
    lineRead = ReadLine(in, &line);
    // Only the number at the start of the line is used; text after it is ignored.
    if (!lineRead || !(std::istringstream(line) >> entries))
        return readFailure();
    win::RegWriteBinary(key, "Entries", FourBytes(&entries));
    win::RegWriteString(key, "Type", byValue ? "Value" : "Percent");
    // Entries are numbered from 1, giving the pairs Value1 and Colour1, Value2 and Colour2, up to
    // the count.
    for (uint32_t n = 1; n <= entries; ++n) {
        double value = 0;
        unsigned red = 0, green = 0, blue = 0;
        std::istringstream fields;
        lineRead = ReadLine(in, &line);
        if (lineRead)
            fields.str(line);
        // At the end of the file the stream has no text, so the first extraction fails and this
        // one test covers both a missing line and a bad one. Colour parts above 255 are refused
        // because they would spill into the next byte of the packed colour.
        if (!(fields >> value >> red >> green >> blue) || red > 255 || green > 255 || blue > 255)
            return readFailure();
        // Narrowed to a float because the registry value holds four bytes, so digits beyond float
        // precision are lost.
        float stored = static_cast<float>(value);
        // Red goes into the lowest byte, then green, then blue: red 255, green 128, blue 0 gives
        // 255 + 32768 = 33023.
        uint32_t colour = red + green * 256 + blue * 65536;
        win::RegWriteBinary(key, "Value" + std::to_string(n), FourBytes(&stored));
        win::RegWriteBinary(key, "Colour" + std::to_string(n), FourBytes(&colour));
    }
    // Reached only after the last entry has been stored, so an import that stops early does not
    // write itself as the default.
    win::RegWriteString(kProfilesKey, "DefaultName", subKey);
    EnableProfiles(true);
    return std::string();
}

void TPreferences::RemoveButtonClick(forms::TObject *) {
    int current = ProfileCombo->ItemIndex();
    // A negative index means nothing is selected, so there is nothing to remove.
    if (current < 0)
        return;
    std::string chosen = ProfileCombo->Item(current).toStdString();
    for (const std::string &subKey : ProfileSubKeys()) {
        std::string name;
        if (win::RegReadString(ProfileKey(subKey), "Name", &name) && FileNameOf(name) == chosen) {
            win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, ProfileKey(subKey));
            // At most one subkey is deleted, in step with the single list entry removed below.
            break;
        }
    }
    ProfileCombo->removeItem(current);
    // Selects the first remaining profile, or nothing when the list is empty; the next line then
    // disables the list and the Remove button.
    ProfileCombo->SetItemIndex(ProfileCombo->Count() > 0 ? 0 : -1);
    EnableProfiles(ProfileCombo->Count() > 0);
}

// Loads the stored settings into the controls, for the constructor as well as for Cancel. Besides
// the form it sets the shared decimal places and moves an existing Grid Manager to its stored
// position.
void TPreferences::ReadPreferences() {
    win::HKEY key = nullptr;
    // The key is opened for writing as well, and made when it is missing.
    if (win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kPreferencesKey, &key) == 0)
        win::RegCloseKey(key);
    GI1->SetChecked(ReadBool("GI1"));
    GI2->SetChecked(ReadBool("GI2"));
    GM1->SetChecked(ReadBool("GM1"));
    GM2->SetChecked(ReadBool("GM2"));
    Docked->SetChecked(ReadBool("Docked"));

    // A stored value out of range is never shown: the default takes its place.
    int places = kDefaultDecimalPlaces;
    // ReadInt has already overwritten places when the range test fails, so the default must be
    // assigned again: a stored 20 or -1 becomes 4.
    if (!ReadInt("DEC", &places) || places < 0 || places > 14)
        places = kDefaultDecimalPlaces;
    DecimalPlacesEdit->ForceValue(places);
    double samples = kDefaultSamples;
    // Written as a negated range so that a stored NaN, which fails both comparisons, also gets the
    // default of 100.
    if (!ReadReal("Cross", &samples) || !(samples >= 1 && samples <= 2000))
        samples = kDefaultSamples;
    // The cast drops a fraction, so 99.9 is shown as 99; the range test before it keeps the value
    // within an int.
    SamplesEdit->ForceValue(static_cast<int>(samples));
    int unit = kMeters;
    // With 13 units the valid positions are 0 to 12; others fall back to Meters.
    if (!ReadInt("CrossUnit", &unit) || unit < 0 || unit >= kCrossUnitCount)
        unit = kMeters;
    CrossUnitCombo->SetItemIndex(unit);

    // Cleared first so that text from an earlier read does not linger when a value is missing.
    help_.clear();
    helpDir_.clear();
    win::RegReadString(kPreferencesKey, "Help", &help_);
    win::RegReadString(kPreferencesKey, "HelpDir", &helpDir_);
    Desk().DecimalPlaces = places;
    if (TGridManager *manager = Desk().GridManager.Get())
        forms::RestorePlacement(*manager, GridManagerPlace());
}

// Counterpart of ReadPreferences: names and value types must agree in both, or a setting would
// fall back to its default at the next read.
void TPreferences::SavePreferences() {
    {
        // One save is one rewrite of the store.
        win::RegistryBatch batch;
        WriteBool("GI1", GI1->Checked());
        WriteBool("GI2", GI2->Checked());
        WriteBool("GM1", GM1->Checked());
        WriteBool("GM2", GM2->Checked());
        // The cast keeps the 32 bits as they are, and ReadInt turns them back into a signed
        // number.
        win::RegWriteDWord(kPreferencesKey, "DEC", static_cast<uint32_t>(DecimalPlaces()));
        WriteReal("Cross", CrossSamples());
        win::RegWriteDWord(kPreferencesKey, "CrossUnit", static_cast<uint32_t>(CrossUnit()));
        if (TGridManager *manager = Desk().GridManager.Get())
            forms::SavePlacement(*manager, GridManagerPlace());
        WriteBool("Docked", Docked->Checked());
    }
    // The shared value changes after the batch's block has ended; an exception thrown inside the
    // block would leave it as it was.
    Desk().DecimalPlaces = DecimalPlaces();
}

void TPreferences::OKButtonClick(forms::TObject *) {
    SavePreferences();
}

// As ReadPreferences also restores the Grid Manager's placement, Cancel moves that window back to
// its last saved position.
void TPreferences::CancelButtonClick(forms::TObject *) {
    ReadPreferences();
}

void TPreferences::DecimalPlacesVoid(forms::TObject *) {
    ShowInfo(Tr("Value cannot be greater than 14 or smaller than 0."));
}

void TPreferences::SamplesVoid(forms::TObject *) {
    ShowInfo(Tr("Value cannot be greater than 2000 or smaller than 1."));
}

} // namespace ovdesk

extern "C" OVDESK_API void callPreferences(void) {
    using namespace ovdesk;
    // Does nothing when Desk() holds no Preferences form. The result of ShowModal is not needed,
    // because the button handlers do the saving or the reloading.
    RunToolExport("Show Preferences", [] {
        if (TPreferences *preferences = Desk().Preferences.Get())
            preferences->ShowModal();
    });
}
