// The About box, also shown as the start-up splash screen.
#pragma once
#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

class TovAbout : public forms::TForm {
public:
    explicit TovAbout(QWidget *owner);

    // The splash form: no border, client height 293, OK hidden.
    void MakeSplash();
    // The form callovAbout shows: dialog border, client height 304, OK shown.
    void MakeDialog();

    forms::TLabel *ProductLabel;
    forms::TButton *OKButton;
};

} // namespace ovdesk
