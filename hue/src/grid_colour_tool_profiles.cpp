// The colour profiles of the Grid Colour Tool: profile files (Save, Load) and the registry
// profiles of the drop-down list (Add, Remove, choosing one).
#include "grid_colour_tool.h"
#include "profile_dialogs.h"

#include "ovforms/dialogs.h"
#include "ovforms/dictionary.h"

#include "ovwin/message_box.h"

#include <QFileInfo>

namespace hue {

namespace {
// Pairs of description and pattern separated by bars, with a double bar at the end.
const char* const kProfileFilter = "Colour Profiles (*.ocp)|*.ocp|All Files (*.*)|*.*||";
}  // namespace

// The kind is asked for first because the suggested file name depends on it: a grid "dem.v1.grd"
// saved by percentile suggests "dem.v1_pct.ocp". The stops are passed as z values in both cases,
// together with the range and bins. The proposed name changes only after a successful write.
void GridColourToolDialog::SaveClick(forms::TObject*) {
    ProfileTypeDialog type(this);
    if (type.ShowModal() != forms::mrOk)
        return;
    const bool byPercentile = type.ByPercentile();
    forms::TSaveDialog save(this);
    save.Filter = QString::fromLatin1(kProfileFilter);
    save.DefaultExt = QStringLiteral("ocp");
    save.Options = forms::ofHideReadOnly | forms::ofOverwritePrompt;
    save.FileName = QFileInfo(QString::fromStdString(gridPath_)).completeBaseName() +
                    (byPercentile ? QStringLiteral("_pct") : QStringLiteral("_val")) +
                    QStringLiteral(".ocp");
    if (!save.Execute())
        return;
    const std::string path = save.FileName.toStdString();
    if (!WriteProfileFile(path, byPercentile, StopsByValue(), Range())) {
        win::MessageBox(reinterpret_cast<void*>(Handle()),
                        forms::Translate(QStringLiteral("Cannot create file \"%1\".")).arg(save.FileName).toStdString(),
                        Caption().toStdString(), win::MB_OK | win::MB_ICONERROR);
        return;
    }
    proposedName_ = QFileInfo(save.FileName).fileName().toStdString();
}

// A file that is not a profile is ignored without a message and changes nothing. A damaged one is
// reported and leaves the gradient as it was, though its name is already the proposed one. The
// stops are sent to the control only past both tests.
void GridColourToolDialog::LoadClick(forms::TObject*) {
    forms::TOpenDialog open(this);
    open.Title = QStringLiteral("Load Colour Profile");
    open.Filter = QString::fromLatin1(kProfileFilter);
    open.DefaultExt = QStringLiteral("ocp");
    open.Options = forms::ofHideReadOnly | forms::ofFileMustExist;
    if (!open.Execute())
        return;
    std::vector<ColourGradientEntry> stops;
    const ProfileRead read = ReadProfileFile(open.FileName.toStdString(), Range(), &stops);
    if (read == ProfileRead::NotAProfile)
        return;
    proposedName_ = QFileInfo(open.FileName).fileName().toStdString();
    if (read == ProfileRead::Damaged) {
        const QString path = QFileInfo(open.FileName).absoluteFilePath();
        win::MessageBox(reinterpret_cast<void*>(Handle()),
                        forms::Translate(QStringLiteral("Error reading or decoding file %1.")).arg(path).toStdString(),
                        Caption().toStdString(), win::MB_OK | win::MB_ICONERROR);
        return;
    }
    Send(KCM_SETGRADIENT, intptr_t(stops.size()), reinterpret_cast<intptr_t>(stops.data()));
}

// The combo box sorts its items, so a row number says nothing about the record. Each item
// therefore carries the index of its record in profiles_, which the other handlers read back.
void GridColourToolDialog::FillProfileList() {
    bool anySubkey = false;
    profiles_ = ListProfiles(&profileKeyOpened_, &anySubkey);
    for (size_t i = 0; i < profiles_.size(); ++i)
        Ctl1023->AddItem(QString::fromStdString(profiles_[i].name), intptr_t(i));
    EnableProfileList(anySubkey);
}

void GridColourToolDialog::EnableProfileList(bool on) {
    Ctl1023->setEnabled(on);
    Ctl1031->setEnabled(on);
    Ctl1022->setEnabled(on);
}

void GridColourToolDialog::ProfileChange(forms::TObject*) {
    const int item = Ctl1023->ItemIndex();
    if (item < 0)
        return;
    const size_t index = size_t(Ctl1023->ItemData(item));
    if (index >= profiles_.size() || !profiles_[index].used)
        return;
    const ProfileRecord& profile = profiles_[index];
    // This message states whether the stops are percentiles or values, which the plain
    // KCM_SETGRADIENT has no field for.
    KcmKindGradient gradient{profile.byPercentile ? kKindPercentile : kKindValue,
                             int32_t(profile.stops.size()), profile.stops.data()};
    Send(KCM_SETGRADIENTAS, 0, reinterpret_cast<intptr_t>(&gradient));
    // Add then proposes the chosen name, which makes replacing that profile easy.
    proposedName_ = profile.name;
}

void GridColourToolDialog::AddClick(forms::TObject*) {
    AddProfileDialog add(this, QString::fromStdString(proposedName_), profiles_);
    if (add.ShowModal() != forms::mrOk)
        return;
    const std::string name = add.Name().trimmed().toStdString();
    if (name.empty())
        return;
    // The profile of that name is replaced; else the lowest empty entry takes the new one.
    int existing = -1, empty = -1;
    // Runs from the end so that the last unused entry met is the lowest one: with entries 1 and 2
    // unused, empty becomes 2 and then 1.
    for (int i = int(profiles_.size()) - 1; i >= 0; --i) {
        if (!profiles_[size_t(i)].used)
            empty = i;
        else if (existing < 0 && profiles_[size_t(i)].name == name)
            existing = i;
    }
    ProfileRecord record;
    if (existing >= 0) {
        DeleteProfile(profiles_[size_t(existing)].number);
        // Copying the old record keeps its number; name, kind and stops are overwritten below.
        record = profiles_[size_t(existing)];
    }
    record.name = name;
    record.byPercentile = add.ByPercentile();
    // The vector must have its full size before the message, since the control writes straight
    // into it, in the kind the user chose.
    record.stops.assign(size_t(Send(KCM_GETCOUNT)), ColourGradientEntry{});
    if (!record.stops.empty()) {
        KcmKindRange range{record.byPercentile ? kKindPercentile : kKindValue, 0,
                           int32_t(record.stops.size()), record.stops.data()};
        Send(KCM_GETGRADIENTAS, 0, reinterpret_cast<intptr_t>(&range));
    }
    if (!WriteProfile(record))
        return;
    record.used = true;
    // A replaced profile keeps its index and name, so its combo box item needs no change.
    if (existing >= 0) {
        profiles_[size_t(existing)] = record;
    } else {
        // Taken before push_back, when the size is still the index the new record will get: with
        // three used entries it is 3.
        size_t index = empty >= 0 ? size_t(empty) : profiles_.size();
        if (empty >= 0)
            profiles_[index] = record;
        else
            profiles_.push_back(record);
        Ctl1023->AddItem(QString::fromStdString(name), intptr_t(index));
        // Sorting may have put the new item in any row, so it is found by its stored index.
        for (int item = 0; item < Ctl1023->Count(); ++item)
            if (size_t(Ctl1023->ItemData(item)) == index)
                Ctl1023->SetItemIndex(item);
    }
    EnableProfileList(true);
}

// The stored index is read before the item is removed, as it goes with the item. The record is
// blanked and not erased: erasing entry 1 of four would make the item that holds 2 point at the
// former entry 3.
void GridColourToolDialog::RemoveClick(forms::TObject*) {
    const int item = Ctl1023->ItemIndex();
    if (item < 0)
        return;
    const size_t index = size_t(Ctl1023->ItemData(item));
    Ctl1023->removeItem(item);
    if (index < profiles_.size() && profiles_[index].used) {
        DeleteProfile(profiles_[index].number);
        profiles_[index] = ProfileRecord{};
    }
    proposedName_.clear();
    EnableProfileList(Ctl1023->Count() > 0);
}

}  // namespace hue
