// The legend generator's "Text" page: the three titles, the fonts of the labels and titles
// (picked in the host's text style dialog) and where the labels stand.
#include "desk_state.h"
#include "host_bridge.h"
#include "legend_form.h"
#include "legend_style_picker.h"
#include "messages.h"

namespace ovdesk {

namespace {

// One limit for all three titles, in characters, applied by titleRow.
constexpr int kTitleLength = 200;

// Prepares a rotation edit: integers only, with limits one full turn either way.
void WholeDegrees(forms::TDoubleEdit &edit) {
    edit.SetIntegerMode(true);
    edit.AllowNegative = true;
    edit.SetMinValue(-360);
    edit.SetMinCompare(forms::dMinLessThan);
    edit.SetMaxValue(360);
    edit.SetMaxCompare(forms::dMaxMoreThan);
}

// Integer mode is not set here, unlike for the rotations, so these edits keep whatever mode they
// were created with.
void Offset(forms::TDoubleEdit &edit) {
    edit.AllowNegative = true;
    edit.SetMinValue(-99999);
    edit.SetMinCompare(forms::dMinLessThan);
    edit.SetMaxValue(99999);
    edit.SetMaxCompare(forms::dMaxMoreThan);
}

} // namespace

// Builds three group boxes at fixed positions, each filled by a local lambda called once per row.
// The object names given to the font buttons matter beyond layout: FontButtonClick identifies its
// sender by them.
void TLegends::CreateTextPage() {
    GroupBoxTitles = new forms::TGroupBox(TabSheet2, "GroupBoxTitles", "Titles");
    GroupBoxTitles->setGeometry(8, 8, 444, 100);
    // The pointers are taken by reference, so each call stores its new widgets in the form's own
    // fields. The y is the row's top inside the group box; the label sits 4 pixels lower to line
    // up with the edit's text.
    auto titleRow = [&](forms::TLabel *&label, forms::TEdit *&edit, forms::TBRVBitBtn *&font,
                        const char *name, const char *caption, const char *button, int y) {
        label = new forms::TLabel(GroupBoxTitles, QStringLiteral("Label%1").arg(name), caption);
        label->setGeometry(8, y + 4, 80, 16);
        edit = new forms::TEdit(GroupBoxTitles, name);
        edit->setGeometry(90, y, 270, 22);
        edit->SetMaxLength(kTitleLength);
        // Gives the mnemonic marked by & in the caption an edit to lead to.
        label->SetFocusControl(edit);
        font = new forms::TBRVBitBtn(GroupBoxTitles, button, "Font");
        font->setGeometry(368, y, 68, 24);
        font->OnClick = Bind(&TLegends::FontButtonClick);
    };
    // Rows are 26 pixels apart and the edits 22 high, which leaves a gap of 4.
    titleRow(LabelTitle, Title, BRVBitBtn6, "Title", "&Main title:", "BRVBitBtn6", 18);
    titleRow(LabelSubTitle, SubTitle, BRVBitBtn7, "SubTitle", "S&ubtitle:", "BRVBitBtn7", 44);
    titleRow(LabelOther, Aditionnal, BRVBitBtn8, "Aditionnal", "&Other:", "BRVBitBtn8", 70);

    GroupBoxFont = new forms::TGroupBox(TabSheet2, "GroupBoxFont", "Label font");
    GroupBoxFont->setGeometry(8, 116, 150, 110);
    auto fontRow = [&](forms::TLabel *&label, forms::TBRVBitBtn *&button, const char *name,
                       const char *labelName, const char *caption, int y) {
        label = new forms::TLabel(GroupBoxFont, labelName, caption);
        label->setGeometry(8, y + 4, 70, 16);
        button = new forms::TBRVBitBtn(GroupBoxFont, name, "Font");
        button->setGeometry(80, y, 62, 24);
        button->OnClick = Bind(&TLegends::FontButtonClick);
    };
    // These three buttons are kinds 0, 1 and 2 in FontButtonClick; the title buttons above are 3,
    // 4 and 5.
    fontRow(LabelFontValue, BRVBitBtn3, "BRVBitBtn3", "LabelFontValue", "&Value:", 20);
    fontRow(LabelFontPercentile, BRVBitBtn4, "BRVBitBtn4", "LabelFontPercentile", "&Percentile:",
            50);
    fontRow(LabelFontScale, BRVBitBtn5, "BRVBitBtn5", "LabelFontScale", "&Scale:", 80);

    GroupBoxPosition = new forms::TGroupBox(TabSheet2, "GroupBoxPosition", "Label position");
    GroupBoxPosition->setGeometry(166, 116, 286, 140);
    // The three headings share their left edges, 80, 156 and 220, with the columns that
    // positionRow lays out, so a column and its heading must move together.
    LabelPlacement = new forms::TLabel(GroupBoxPosition, "LabelPlacement", "&Placement:");
    LabelPlacement->setGeometry(80, 16, 70, 16);
    LabelOffset = new forms::TLabel(GroupBoxPosition, "LabelOffset", "Offse&t:");
    LabelOffset->setGeometry(156, 16, 60, 16);
    LabelRotation = new forms::TLabel(GroupBoxPosition, "LabelRotation", "&Rotation:");
    LabelRotation->setGeometry(220, 16, 60, 16);
    auto positionRow = [&](forms::TLabel *&label, forms::TComboBox *&list, forms::TDoubleEdit *&offset,
                           forms::TDoubleEdit *&rotation, const char *labelName,
                           const char *caption, const char *listName, const char *offsetName,
                           const char *rotationName, int y) {
        label = new forms::TLabel(GroupBoxPosition, labelName, caption);
        label->setGeometry(8, y + 4, 70, 16);
        list = new forms::TComboBox(GroupBoxPosition, listName);
        list->setGeometry(80, y, 70, 22);
        // Left is added first and Right second. Their texts are translated, so the order is what
        // stays the same in every language.
        list->AddItem(QString::fromStdString(Tr("Left")));
        list->AddItem(QString::fromStdString(Tr("Right")));
        offset = new forms::TDoubleEdit(GroupBoxPosition, offsetName);
        offset->setGeometry(156, y, 58, 22);
        Offset(*offset);
        rotation = new forms::TDoubleEdit(GroupBoxPosition, rotationName);
        rotation->setGeometry(220, y, 58, 22);
        WholeDegrees(*rotation);
    };
    // Rows are 32 pixels apart; the last starts at 100 and ends at 122, inside the box's height of
    // 140.
    positionRow(LabelPosValue, ComboBoxvalue, DoubleEdit3, DoubleEdit6, "LabelPosValue", "Value",
                "ComboBoxvalue", "DoubleEdit3", "DoubleEdit6", 36);
    positionRow(LabelPosPercentile, ComboBoxPercentile, DoubleEdit4, DoubleEdit7,
                "LabelPosPercentile", "Percentile", "ComboBoxPercentile", "DoubleEdit4",
                "DoubleEdit7", 68);
    positionRow(LabelPosScale, ComboBoxScale, DoubleEdit5, DoubleEdit8, "LabelPosScale", "Scale",
                "ComboBoxScale", "DoubleEdit5", "DoubleEdit8", 100);
}

// Finds which clause a font button edits: the place of its name in kButtons is the index into
// fonts_. BRVBitBtn3 gives 0, the value labels, and BRVBitBtn8 gives 5, the "Other" title. A
// button renamed in CreateTextPage but not here would do nothing when clicked.
void TLegends::FontButtonClick(forms::TObject *Sender) {
    static const char *const kButtons[] = {"BRVBitBtn3", "BRVBitBtn4", "BRVBitBtn5",
                                           "BRVBitBtn6", "BRVBitBtn7", "BRVBitBtn8"};
    // A cast across to the Qt side of the widget, where the object name lives. It yields null for
    // a null sender or one that is not a QObject.
    auto *button = dynamic_cast<QObject *>(Sender);
    if (!button)
        return;
    for (int kind = 0; kind < 6; ++kind)
        if (button->objectName() == QLatin1String(kButtons[kind])) {
            // The address of the stored clause is passed, so the choice is written in place and
            // nothing is copied back here.
            PickStyle(this, "CurrentFont()", kTextStyleDialog, &fonts_[kind]);
            return;
        }
}

} // namespace ovdesk
