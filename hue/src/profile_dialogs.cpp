/*
 * Builds two small modal forms that ask how a colour profile is saved, the first of them also
 * asking for its name. The constructors lay out the controls in dialog units through Du and start
 * with the value kind chosen. The caller shows a form and, after OK, reads the answer from its
 * controls through the accessors in the header. Nothing is stored here: OkClick only decides
 * whether an existing name may be taken, and the overwriting is left to the caller.
 */
#include "profile_dialogs.h"

#include "dialog_units.h"

#include "ovforms/dictionary.h"

#include "ovwin/message_box.h"

namespace hue {

namespace {

// Adds OK and Cancel at column x, the second 17 units below the first. The buttons are returned
// through ok and cancel, so a dialog can still attach its own handler to OK.
void OkCancel(forms::TForm* form, forms::TButton** ok, forms::TButton** cancel, int x) {
    *ok = new forms::TButton(form, QStringLiteral("Ctl1"), QStringLiteral("OK"));
    Du::Place(*ok, x, 7, 50, 14);
    (*ok)->ModalResult = forms::mrOk;
    (*ok)->SetDefault(true);
    *cancel = new forms::TButton(form, QStringLiteral("Ctl2"), QStringLiteral("Cancel"));
    Du::Place(*cancel, x, 24, 50, 14);
    (*cancel)->ModalResult = forms::mrCancel;
    (*cancel)->SetCancel(true);
}

}  // namespace

// profiles is kept as a reference, not copied, so the caller's list must outlive the dialog.
AddProfileDialog::AddProfileDialog(QWidget* owner, const QString& proposedName,
                                   const std::vector<ProfileRecord>& profiles)
    : HueForm(owner, QStringLiteral("AddProfileDialog"), 60214), profiles_(profiles) {
    SetCaption(QStringLiteral("Add Profile"));
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poOwnerFormCenter);
    SetClientSize(Du::X(186), Du::Y(74));
    auto* label = new forms::TLabel(this, QStringLiteral("NameLabel"), QStringLiteral("Profile &Name:"));
    Du::Place(label, 7, 9, 50, 8);
    Ctl1025 = new forms::TEdit(this, QStringLiteral("Ctl1025"));
    Du::Place(Ctl1025, 58, 7, 65, 12);
    Ctl1025->SetText(proposedName);
    label->SetFocusControl(Ctl1025);
    auto* kind = new forms::TGroupBox(this, QStringLiteral("SaveBy"), QStringLiteral("Save by:"));
    Du::Place(kind, 7, 25, 116, 42);
    Ctl1024 = new forms::TRadioButton(kind, QStringLiteral("Ctl1024"), QStringLiteral("&Value"));
    Du::Place(Ctl1024, 8, 12, 80, 10);
    Ctl1019 = new forms::TRadioButton(kind, QStringLiteral("Ctl1019"), QStringLiteral("&Percentile"));
    Du::Place(Ctl1019, 8, 26, 80, 10);
    Ctl1024->SetChecked(true);
    OkCancel(this, &Ctl1, &Ctl2, 129);
    Ctl1->OnClick = Bind(&AddProfileDialog::OkClick);
}

// Asks before a used name is taken again. An answer other than Yes sets the modal result back to
// mrNone, so that the dialog stays open and the name can be changed.
void AddProfileDialog::OkClick(forms::TObject*) {
    const std::string name = Name().toStdString();
    for (const ProfileRecord& profile : profiles_) {
        // An unused entry may still carry the name of a removed profile, which is free without a
        // question. The comparison is exact, so "Ramp" and "ramp" are two names.
        if (!profile.used || profile.name != name)
            continue;
        const QString question =
            forms::Translate(QStringLiteral("Overwrite profile %1?")).arg(Name());
        if (win::MessageBox(reinterpret_cast<void*>(Handle()), question.toStdString(),
                            Caption().toStdString(), win::MB_YESNO | win::MB_ICONQUESTION) !=
            win::IDYES)
            SetModalResult(forms::mrNone);
        // One question is enough, even if a later entry has the same name.
        return;
    }
}

ProfileTypeDialog::ProfileTypeDialog(QWidget* owner)
    : HueForm(owner, QStringLiteral("ProfileTypeDialog"), 60213) {
    SetCaption(QStringLiteral("Colour Profile Type"));
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poOwnerFormCenter);
    SetClientSize(Du::X(176), Du::Y(47));
    auto* kind = new forms::TGroupBox(this, QStringLiteral("SaveBy"), QStringLiteral("Save profile by:"));
    Du::Place(kind, 7, 4, 106, 38);
    Ctl1018 = new forms::TRadioButton(kind, QStringLiteral("Ctl1018"), QStringLiteral("&Value"));
    Du::Place(Ctl1018, 8, 11, 80, 10);
    Ctl1019 = new forms::TRadioButton(kind, QStringLiteral("Ctl1019"), QStringLiteral("&Percentile"));
    Du::Place(Ctl1019, 8, 24, 80, 10);
    Ctl1018->SetChecked(true);
    OkCancel(this, &Ctl1, &Ctl2, 119);
}

}  // namespace hue
