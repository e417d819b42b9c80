// The two small dialogs of the colour profiles: "Add Profile" (a name and the kind) and
// "Colour Profile Type" (the kind of a profile file).
#pragma once

#include "registry_profiles.h"

#include "ovforms/controls.h"
#include "hue_form.h"

#include <vector>

namespace hue {

class AddProfileDialog : public HueForm {
public:
    AddProfileDialog(QWidget* owner, const QString& proposedName,
                     const std::vector<ProfileRecord>& profiles);
    QString Name() const { return Ctl1025->Text(); }
    bool ByPercentile() const { return Ctl1019->Checked(); }

    forms::TEdit* Ctl1025;
    forms::TRadioButton *Ctl1024, *Ctl1019;
    forms::TButton *Ctl1, *Ctl2;

private:
    void OkClick(forms::TObject*);
    const std::vector<ProfileRecord>& profiles_;
};

class ProfileTypeDialog : public HueForm {
public:
    explicit ProfileTypeDialog(QWidget* owner);
    bool ByPercentile() const { return Ctl1019->Checked(); }

    forms::TRadioButton *Ctl1018, *Ctl1019;
    forms::TButton *Ctl1, *Ctl2;
};

}  // namespace hue
