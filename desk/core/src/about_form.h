// The About box, also shown as the start-up splash screen.
#pragma once
#include <QWidget>

#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

// The product's artwork, drawn by us: contour rings over a colour ramp.
class AboutArtwork : public QWidget {
public:
    explicit AboutArtwork(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TovAbout : public forms::TForm {
public:
    explicit TovAbout(QWidget *owner);

    // The splash form: no border, client height 293, OK hidden.
    void MakeSplash();
    // The form callovAbout shows: dialog border, client height 304, OK shown.
    void MakeDialog();

    forms::TLabel *ProductLabel;
    forms::TLabel *BuildLabel;
    forms::TButton *OKButton;
    AboutArtwork *Artwork;
};

} // namespace ovdesk
