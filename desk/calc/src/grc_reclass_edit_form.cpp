/*
 * Asks for the name and colour of a class, or the name of a group. The caller sets EditMode and
 * the starting values before ShowModal and, after mrOk, reads them back from the controls. Picked
 * carries the colour into and out of the colour dialog.
 */
#include "grc_reclass_form.h"

#include <QPalette>

namespace ovdesk {

TgrcReclassEdit::TgrcReclassEdit(QWidget *owner) : TForm(owner, "grcReclassEdit") {
    SetCaption("Add");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(400, 117);
    SetHelpContext(2905);
    Panel2 = new forms::TPanel(this, "Panel2");
    Panel2->setGeometry(0, 0, 400, 49);
    RadioGroup1 = new forms::TRadioGroup(Panel2, "RadioGroup1");
    RadioGroup1->setGeometry(8, 4, 384, 40);
    RadioGroup1->SetColumns(2);
    RadioGroup1->SetItems({"Add &class", "Add &group"});
    RadioGroup1->SetItemIndex(0);
    RadioGroup1->OnClick = Bind(&TgrcReclassEdit::RadioGroup1Click);
    Label1 = new forms::TLabel(this, "Label1", "&Name:");
    Label1->setGeometry(8, 60, 40, 16);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(52, 56, 200, 22);
    Edit1->SetText("Edit1");
    Label1->SetFocusControl(Edit1);
    Label2 = new forms::TLabel(this, "Label2", "C&olour:");
    Label2->setGeometry(264, 60, 40, 16);
    BRVBitBtn1 = new forms::TBRVBitBtn(this, "BRVBitBtn1");
    BRVBitBtn1->setGeometry(308, 55, 25, 25);
    BRVBitBtn1->SetColor(Qt::white);
    BRVBitBtn1->OnClick = Bind(&TgrcReclassEdit::BRVBitBtn1Click);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(236, 86, 75, 25);
    Button1->SetDefault(true);
    Button1->ModalResult = forms::mrOk;
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(317, 86, 75, 25);
    Button2->ModalResult = forms::mrCancel;
    Button2->SetCancel(true);
}

// An existing node cannot change its kind, so edit mode hides the choice and moves the other
// controls up by the panel's 49 pixels, giving a client height of 117 - 49 = 68. The visibility
// test keeps a repeated show from moving them again.
void TgrcReclassEdit::FormShow() {
    if (EditMode && Panel2->isVisible()) {
        Panel2->hide();
        const int h = Panel2->height();
        for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Edit1),
                           static_cast<QWidget *>(Label2), static_cast<QWidget *>(BRVBitBtn1),
                           static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2)})
            w->move(w->x(), w->y() - h);
        SetClientSize(400, 117 - h);
    }
}

// Choosing a class resets the button to white, so a caller that invokes this handler directly must
// set its own colour afterwards.
void TgrcReclassEdit::RadioGroup1Click(forms::TObject *) {
    const bool group = RadioGroup1->ItemIndex() == 1;
    Label2->setEnabled(!group);
    BRVBitBtn1->setEnabled(!group);
    BRVBitBtn1->SetColor(group ? palette().color(QPalette::Button) : QColor(Qt::white));
}

void TgrcReclassEdit::BRVBitBtn1Click(forms::TObject *) {
    forms::TColorDialog dialog(this);
    dialog.Color = Picked;
    forms::LoadCustomColours(dialog);
    if (!dialog.Execute())
        return;
    // Custom colours, Picked and the button change only once the dialog is accepted.
    forms::StoreCustomColours(dialog);
    Picked = dialog.Color;
    // Red is the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
    BRVBitBtn1->SetColor(QColor(int(Picked & 0xFF), int((Picked >> 8) & 0xFF),
                                int((Picked >> 16) & 0xFF)));
}

} // namespace ovdesk
