/*
 * Shows modal dialogs for line, region and text styles and for picking a table file, and hands the
 * choices back through the caller's pointers. The style dialogs share one form class, to which
 * each method adds its rows before calling Run, which adds the buttons and shows the form. Edits
 * stay in the controls and in local colour copies until OK. On cancel the method returns false and
 * the caller's values are as they were.
 */
#include "host_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <vector>

#include "ovforms/application.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"

namespace ovhostapp {

// Captions and patterns alternate between the bars, and semicolons part the patterns of one entry.
// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this file.
const char *const kTableFilter =
    "Tables (*.tab)|*.tab|Grids (*.grd;*.grc)|*.grd;*.grc|Delimited text (*.csv;*.txt)|*.csv;*.txt|"
    "All files (*)|*";

namespace {

// A host colour (red * 65536 + green * 256 + blue) and the forms layer's 0x00BBGGRR.
forms::TColor ToFormsColour(int32_t c) {
    // Orange, 0xFF8000, splits into red 255, green 128 and blue 0 and becomes 0x000080FF.
    return forms::RGBColor((c >> 16) & 255, (c >> 8) & 255, c & 255);
}
int32_t FromFormsColour(forms::TColor c) {
    // The reverse swap: 0x000080FF gives 0xFF8000 again. The masks drop whatever lies above the
    // low 24 bits.
    return static_cast<int32_t>((c & 255) << 16 | (c >> 8 & 255) << 8 | (c >> 16 & 255));
}

// One dialog for every style: a number box per field, a colour button per colour.
class TStyleDialog : public forms::TForm {
public:
    TStyleDialog(QWidget *owner, const QString &name, const QString &caption) : TForm(owner, name) {
        SetCaption(caption);
        SetBorderStyle(forms::bsDialog);
        SetPosition(forms::poOwnerFormCenter);
        grid_ = new QGridLayout(this);
    }

    // The returned control belongs to the form, so its value must be read while the dialog object
    // still exists.
    forms::TSpinEdit *AddNumber(const QString &name, const QString &caption, int value, int low,
                                int high) {
        auto *label = new forms::TLabel(this, name + "Label", caption);
        auto *edit = new forms::TSpinEdit(this, name, low, high);
        edit->SetValue(value);
        label->SetFocusControl(edit);
        AddRow(label, edit);
        return edit;
    }

    // The colour is chosen in the colour dialog; the button shows it.
    forms::TButton *AddColour(const QString &name, const QString &caption, int32_t *colour) {
        auto *label = new forms::TLabel(this, name + "Label", caption);
        auto *button = new forms::TButton(this, name, "Colour...");
        Paint(button, *colour);
        // The handler keeps the pointer, so *colour must outlive the form. It is written as soon
        // as the colour dialog is accepted, even if the style dialog is cancelled later, which is
        // why callers pass the address of a local copy.
        button->OnClick = [this, button, colour](forms::TObject *) {
            forms::TColorDialog dialog(this);
            dialog.Color = ToFormsColour(*colour);
            forms::LoadCustomColours(dialog);
            if (dialog.Execute()) {
                forms::StoreCustomColours(dialog);
                *colour = FromFormsColour(dialog.Color);
                Paint(button, *colour);
            }
        };
        AddRow(label, button);
        return button;
    }

    forms::TEdit *AddText(const QString &name, const QString &caption, const QString &value) {
        auto *label = new forms::TLabel(this, name + "Label", caption);
        auto *edit = new forms::TEdit(this, name);
        edit->SetText(value);
        label->SetFocusControl(edit);
        AddRow(label, edit);
        return edit;
    }

    // Call this once, after the last row is added: the buttons take the grid row that rows_ has
    // reached by then.
    bool Run() {
        auto *buttons = new QHBoxLayout;
        auto *ok = new forms::TButton(this, "OKButton", "OK");
        ok->ModalResult = forms::mrOk;
        ok->SetDefault(true);
        auto *cancel = new forms::TButton(this, "CancelButton", "Cancel");
        cancel->ModalResult = forms::mrCancel;
        cancel->SetCancel(true);
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        grid_->addLayout(buttons, rows_, 0, 1, 2);
        return ShowModal() == forms::mrOk;
    }

private:
    void AddRow(QWidget *label, QWidget *control) {
        grid_->addWidget(label, rows_, 0);
        grid_->addWidget(control, rows_, 1);
        ++rows_;
    }
    static void Paint(QWidget *button, int32_t colour) {
        QColor c = forms::ToQColor(ToFormsColour(colour));
        // The caption contrasts with the fill: dark blue 0x000080 has lightness 64 and gets white
        // text, while a white fill has 255 and gets black.
        button->setStyleSheet(QString("background-color: %1; color: %2")
                                  .arg(c.name(), c.lightness() < 128 ? "white" : "black"));
    }

    QGridLayout *grid_;
    int rows_ = 0;
};

} // namespace

QWidget *HostDialogsForms::Owner(int64_t handle) const {
    if (QWidget *w = forms::WindowFromHandle(static_cast<intptr_t>(handle)))
        return w;
    // The QPointer turns null when its widget is destroyed, so a late call gets a null owner and
    // not a dangling one.
    return fallbackOwner_;
}

bool HostDialogsForms::LineStyle(int64_t owner, int32_t *width, int32_t *pattern, int32_t *colour) {
    TStyleDialog d(Owner(owner), "LineStyle", "Line Style");
    auto *w = d.AddNumber("WidthEdit", "&Width:", *width, 0, 7);
    auto *p = d.AddNumber("PatternEdit", "&Pattern:", *pattern, 1, 118);
    int32_t c = *colour;
    d.AddColour("ColourButton", "&Colour:", &c);
    if (!d.Run())
        return false;
    *width = w->Value();
    *pattern = p->Value();
    *colour = c;
    return true;
}

// brush holds pattern, foreground and background; pen holds width, pattern and colour. All six
// values are written together after OK.
bool HostDialogsForms::RegionStyle(int64_t owner, int32_t brush[3], int32_t pen[3]) {
    TStyleDialog d(Owner(owner), "RegionStyle", "Region Style");
    auto *pattern = d.AddNumber("PatternEdit", "Fill &pattern:", brush[0], 1, 71);
    int32_t fore = brush[1], back = brush[2], line = pen[2];
    d.AddColour("ForeButton", "&Foreground:", &fore);
    d.AddColour("BackButton", "&Background:", &back);
    auto *width = d.AddNumber("BorderWidthEdit", "Border &width:", pen[0], 0, 7);
    auto *style = d.AddNumber("BorderPatternEdit", "Border p&attern:", pen[1], 1, 118);
    d.AddColour("BorderColourButton", "Border &colour:", &line);
    if (!d.Run())
        return false;
    brush[0] = pattern->Value();
    brush[1] = fore;
    brush[2] = back;
    pen[0] = width->Value();
    pen[1] = style->Value();
    pen[2] = line;
    return true;
}

bool HostDialogsForms::TextStyle(int64_t owner, std::string *fontName, int32_t *style,
                                 int32_t *size, int32_t *colour) {
    TStyleDialog d(Owner(owner), "TextStyle", "Text Style");
    auto *name = d.AddText("FontEdit", "&Font:", QString::fromStdString(*fontName));
    auto *s = d.AddNumber("StyleEdit", "&Style:", *style, 0, 1023);
    auto *z = d.AddNumber("SizeEdit", "Si&ze:", *size, 1, 240);
    int32_t c = *colour;
    d.AddColour("ColourButton", "&Colour:", &c);
    // A font name that is blank after trimming counts as a cancel even when OK was pressed, so
    // none of the four values changes.
    if (!d.Run() || name->Text().trimmed().isEmpty())
        return false;
    *fontName = name->Text().trimmed().toStdString();
    *style = s->Value();
    *size = z->Value();
    *colour = c;
    return true;
}

bool HostDialogsForms::OpenTable(int64_t owner, std::string *path) {
    forms::TOpenDialog dialog(Owner(owner));
    dialog.Title = "Open Table";
    dialog.Filter = kTableFilter;
    dialog.Options = forms::ofHideReadOnly | forms::ofFileMustExist | forms::ofPathMustExist;
    // An accepted dialog without a file name is treated like a cancel, and *path keeps its value.
    if (!dialog.Execute() || dialog.FileName.isEmpty())
        return false;
    *path = dialog.FileName.toStdString();
    return true;
}

} // namespace ovhostapp
