/*
 * Lets the user change a grid's description and unit, and the metadata keys of the host tables
 * opened on that grid. The description and unit are held in the controls until OK copies them into
 * the grid header and has the library write it to file. Metadata changes go to the host at once
 * through text statements, so Cancel does not undo them. The selected header, grid_, ties both
 * halves together: its fields fill the controls and its path finds the tables. After a key is
 * changed or dropped, the list is read back from the host.
 */
#include "change_metadata_form.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstring>

#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "result_display.h"
#include "tool_helpers.h"

namespace ovdesk {
namespace {

constexpr int kHelpContext = 38000;
constexpr uint8_t kUserDefinedCode = 65;

QString QTr(const char *english) {
    return QString::fromStdString(Tr(english));
}

// Strips spaces and tabs only; line breaks stay and are caught separately by HoldsLineBreak. For "
// ab " the first kept index is 2 and the last is 3, which gives a length of 2.
std::string Trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Upper(std::string text) {
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Keys are compared as the host stores them: letter case does not count.
bool StartsWithKey(const std::string &key, const char *reserved) {
    // rfind with a start of 0 can match only at the beginning, so this is a prefix test:
    // "\ov\Date" passes for "\Ov\", "\User\Ov\" does not.
    return Upper(key).rfind(Upper(reserved), 0) == 0;
}

bool SameKey(const std::string &key, const char *reserved) {
    return Upper(key) == Upper(reserved);
}

// A line of the list shown in red, which cannot be chosen for editing.
bool ReservedLine(const QString &line) {
    // The line is the key followed by its value, so only a prefix test can recognise a reserved
    // key here; the buttons work on the bare key and can use SameKey.
    const std::string text = line.toStdString();
    return StartsWithKey(text, "\\IsReadOnly") || StartsWithKey(text, "\\Ov\\");
}

bool HoldsLineBreak(const std::string &text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// A statement whose failure does not matter (a variable already there or already gone).
void TryHostDo(const std::string &statement) {
    try {
        HostDo(statement);
    } catch (const HostError &) {
    }
}

// The capacity includes the terminator: a 40-byte text going into 32 bytes keeps its first 31 and
// ends in a zero. A null target, such as an absent buffer, is skipped.
void CopyText(char *target, size_t capacity, const std::string &text) {
    if (!target || capacity == 0)
        return;
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

forms::TLabel *MakeLabel(QWidget *parent, const char *name, const char *text, int x, int y,
                       int width) {
    auto *label = new forms::TLabel(parent, name, text);
    // The offset of 3 centres the 16-pixel label against a 22-pixel edit or combo box placed at
    // the same y: (22 - 16) / 2.
    label->setGeometry(x, y + 3, width, 16);
    return label;
}

} // namespace

TChangeMetaData::TChangeMetaData(QWidget *owner) : TForm(owner, "ChangeMetaData") {
    SetCaption("Alter Meta Data");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(kHelpContext);
    SetClientSize(436, 400);

    Label1 = MakeLabel(this, "Label1", "&Grid:", 8, 8, 120);
    ComboBox2 = new forms::TComboBox(this, "ComboBox2");
    ComboBox2->setGeometry(132, 8, 296, 22);
    Label1->SetFocusControl(ComboBox2);
    Label2 = MakeLabel(this, "Label2", "D&ata description:", 8, 38, 120);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(132, 38, 296, 22);
    Edit1->SetMaxLength(31);
    Label2->SetFocusControl(Edit1);
    Label3 = MakeLabel(this, "Label3", "&Unit type:", 8, 68, 120);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(132, 68, 296, 22);
    Label3->SetFocusControl(ComboBox1);
    Label4 = MakeLabel(this, "Label4", "Custom &type entry: ", 8, 98, 120);
    Edit2 = new forms::TEdit(this, "Edit2");
    Edit2->setGeometry(132, 98, 296, 22);
    Edit2->SetMaxLength(31);
    Label4->SetFocusControl(Edit2);
    Label5 = MakeLabel(this, "Label5", "M&eta data:", 8, 128, 120);
    ListBox2 = new forms::TListBox(this, "ListBox2");
    ListBox2->setGeometry(8, 148, 420, 140);
    // Sorting means a new line may land anywhere in the list, which is why ListMetaData colours
    // the lines by their text after filling it.
    ListBox2->SetSorted(true);
    Label5->SetFocusControl(ListBox2);
    Label6 = MakeLabel(this, "Label6", "&Key:", 8, 296, 60);
    Edit3 = new forms::TEdit(this, "Edit3");
    Edit3->setGeometry(72, 296, 356, 22);
    Edit3->SetMaxLength(256);
    Label6->SetFocusControl(Edit3);
    Label7 = MakeLabel(this, "Label7", "&Value:", 8, 324, 60);
    Edit4 = new forms::TEdit(this, "Edit4");
    Edit4->setGeometry(72, 324, 356, 22);
    Edit4->SetMaxLength(239);
    Label7->SetFocusControl(Edit4);
    Button3 = new forms::TButton(this, "Button3", "&Modify / Add");
    Button3->setGeometry(8, 362, 100, 25);
    Button4 = new forms::TButton(this, "Button4", "&Delete");
    Button4->setGeometry(114, 362, 80, 25);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(266, 362, 78, 25);
    Button1->SetDefault(true);
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(350, 362, 78, 25);
    Button2->SetCancel(true);
    // Cancel closes the dialog by this result alone. OK gets none here, because Button1Click sets
    // it itself and can keep the dialog open when the file cannot be written.
    Button2->ModalResult = forms::mrCancel;

    // A key is a path of names: ":" would run into the value in the list's lines.
    Edit3->OnKeyPress = [](forms::TObject *, QChar &key) {
        if (key == ':')
            key = QChar(0);
    };
    ComboBox1->OnChange = Bind(&TChangeMetaData::ComboBox1Change);
    ComboBox2->OnChange = Bind(&TChangeMetaData::ComboBox2Change);
    ListBox2->OnClick = [this](forms::TObject *) { LineSelection(); };
    Button3->OnClick = Bind(&TChangeMetaData::Button3Click);
    Button4->OnClick = Bind(&TChangeMetaData::Button4Click);
    Button1->OnClick = Bind(&TChangeMetaData::Button1Click);

    FillGridCombo(*ComboBox2, 3);
    // Only the selection is made here; FormShow loads the controls from it. grid_ may stay null,
    // and the methods that use it test for that.
    grid_ = SelectCurrentGrid(*ComboBox2);
}

// Gives a key one leading backslash if it has none and drops one trailing backslash: "User\"
// becomes "\User". The size test keeps a lone "\" from being emptied.
std::string TChangeMetaData::NormalisedKey(std::string key) {
    if (key.empty() || key.front() != '\\')
        key.insert(0, "\\");
    if (key.size() > 1 && key.back() == '\\')
        key.pop_back();
    return key;
}

// Finds the host tables that belong to the grid by comparing table file paths, and returns their
// numbers. Several tables may match; the list is read from the first, while changes go to each of
// them. The numbers are looked up afresh on each use, since opening or closing a table can shift
// them.
std::vector<int> TChangeMetaData::GridTables() const {
    std::vector<int> tables;
    if (!grid_ || !grid_->path)
        return tables;
    std::string tab = grid_->path;
    // The table file sits beside the grid under the same name, so the last three characters are
    // swapped: "dem.grd" becomes "dem.tab". This relies on a three-letter extension.
    if (tab.size() >= 3)
        tab.replace(tab.size() - 3, 3, "tab");
    const std::string wanted = Upper(Trimmed(tab));
    const int count = HostEvalInt("NumTables()");
    // The host numbers its tables from 1, so the count itself is a valid index.
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        if (HostEvalText("TableInfo(" + n + ", 3)") == "4" &&
            Upper(Trimmed(HostEvalText("Tableinfo(" + n + ",19)"))) == wanted)
            tables.push_back(i);
    }
    return tables;
}

void TChangeMetaData::FormShow() {
    SetCaption("Alter Meta Data");
    LoadGrid();
}

void TChangeMetaData::EnableCustomUnits(bool on) {
    Edit2->setEnabled(on);
    Edit2->SetColor(palette().color(on ? QPalette::Base : QPalette::Button));
}

// Disabling also clears both texts. An empty key makes Button3Click and Button4Click return at
// once, so neither can act on a line that may not be edited.
void TChangeMetaData::EnableEntryEdits(bool on) {
    if (!on) {
        Edit3->SetText({});
        Edit4->SetText({});
    }
    for (forms::TEdit *edit : {Edit3, Edit4}) {
        edit->setEnabled(on);
        edit->SetColor(palette().color(on ? QPalette::Base : QPalette::Button));
    }
}

// Refills the whole dialog from grid_, both on showing and after another grid is chosen. Edits of
// the description or unit not yet confirmed with OK are overwritten.
void TChangeMetaData::LoadGrid() {
    if (!grid_) {
        ListBox2->Clear();
        EnableEntryEdits(false);
        return;
    }
    Edit1->SetText(QString::fromStdString(grid_->description ? grid_->description : ""));
    // Units exist only for a numeric grid that carries its numeric block; for other grids the unit
    // controls are emptied and disabled, and Button1Click makes the same test before storing.
    const bool numeric = grid_->gridType == OV_GRID_NUMERIC && grid_->numericInfo;
    Label3->setEnabled(numeric);
    ComboBox1->setEnabled(numeric);
    ComboBox1->SetColor(palette().color(numeric ? QPalette::Base : QPalette::Button));
    if (numeric) {
        FillUnitsCombo(*ComboBox1, false);
        const QString units =
            QString::fromStdString(grid_->numericInfo->zUnitsText ? grid_->numericInfo->zUnitsText
                                                                  : "");
        int index = ComboBox1->Items().indexOf(units);
        const QString userDefined = QTr("User Defined");
        // A unit the combo does not list counts as a custom one: "furlongs" would select "User
        // Defined" and appear in the custom edit, which is then enabled.
        if (index < 0)
            index = ComboBox1->Items().indexOf(userDefined);
        ComboBox1->SetItemIndex(index);
        Edit2->SetText(units);
        EnableCustomUnits(ComboBox1->Text() == userDefined);
    } else {
        ComboBox1->Clear();
        ComboBox1->SetItemIndex(-1);
        Edit2->SetText({});
        EnableCustomUnits(false);
    }
    Label4->setEnabled(numeric);
    ListMetaData();
    if (ListBox2->Count() > 0)
        ListBox2->SetItemIndex(0);
    LineSelection();
}

void TChangeMetaData::ListMetaData() {
    // The traversal needs variables in the host to receive its results. A failed Dim is ignored,
    // since a variable of that name may already be there.
    TryHostDo("Dim i_traversal as integer ");
    TryHostDo("Dim s_keyname as string ");
    TryHostDo("Dim s_keyvalue as string ");
    ListBox2->Clear();
    try {
        const std::vector<int> tables = GridTables();
        if (!tables.empty()) {
            const std::string i = std::to_string(tables.front());
            HostDo("Metadata Table TableInfo(" + i + ",1 ) SetTraverse " + Quote("\\") +
                   " Hierarchical Into ID i_traversal");
            // One pair is fetched before the loop and another at the end of each pass; an empty
            // key marks the end of the traversal.
            HostDo("metadata Traverse i_traversal next into key s_keyname into Value s_keyvalue");
            std::string key = HostEvalText("s_keyname");
            while (!key.empty()) {
                const std::string value = HostEvalText("s_keyvalue");
                ListBox2->AddItem(QString::fromStdString(key + ":  " + value));
                HostDo("MetaData Traverse i_traversal next into key s_keyname into value "
                       "s_keyvalue");
                key = HostEvalText("s_keyname");
            }
            HostDo("MetaData traverse i_traversal Destroy");
        }
    } catch (const std::exception &error) {
        ShowError(Tr("Error reading Meta Data: ") + error.what());
    }
    // Placed after the catch so that the host variables are removed whether the reading succeeded
    // or failed.
    TryHostDo("unDim i_traversal unDim s_keyname unDim s_keyvalue ");
    int widest = 0;
    const QFontMetrics metrics(ListBox2->font());
    // A second pass over the finished list marks reserved lines and measures the widest text in
    // pixels, which decides whether a horizontal scroll bar may appear.
    for (int row = 0; row < ListBox2->Count(); ++row) {
        QListWidgetItem *item = ListBox2->item(row);
        if (ReservedLine(item->text()))
            item->setForeground(Qt::red);
        widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    }
    ListBox2->setHorizontalScrollBarPolicy(widest > ListBox2->viewport()->width()
                                               ? Qt::ScrollBarAsNeeded
                                               : Qt::ScrollBarAlwaysOff);
}

void TChangeMetaData::LineSelection() {
    const int row = ListBox2->ItemIndex();
    if (row < 0 || ReservedLine(ListBox2->Item(row))) {
        EnableEntryEdits(false);
        return;
    }
    const QString line = ListBox2->Item(row);
    const int colon = line.indexOf(':');
    QString key = colon < 0 ? line : line.left(colon);
    if (key.isEmpty())
        key = "\\User";
    EnableEntryEdits(true);
    Edit3->SetText(key);
    // ListMetaData puts a colon and two spaces between key and value, so the value starts three
    // characters after the colon: in "\User:  abc" the colon is at 5 and the value at 8.
    Edit4->SetText(colon < 0 ? QString() : line.mid(colon + 3));
}

void TChangeMetaData::ComboBox1Change(forms::TObject *) {
    // The chosen name is copied even when it is "User Defined", where it becomes the starting text
    // of the custom edit that is enabled next.
    Edit2->SetText(ComboBox1->Text());
    EnableCustomUnits(ComboBox1->Text() == QTr("User Defined"));
}

void TChangeMetaData::ComboBox2Change(forms::TObject *) {
    const int index = ComboBox2->ItemIndex();
    if (index < 0)
        return;
    // The combo's item data holds the address of a grid header, so a header must outlive its entry
    // in the list.
    grid_ = reinterpret_cast<GridHeader *>(ComboBox2->ItemData(index));
    LoadGrid();
}

void TChangeMetaData::Button3Click(forms::TObject *) {
    std::string key = Trimmed(Edit3->Text().toStdString());
    if (key.empty())
        return;
    // Normalised before the test, so that "Ov\Date" is refused as "\Ov\Date" is.
    key = NormalisedKey(key);
    if (SameKey(key, "\\IsReadOnly")) {
        ShowInfo(Tr("Cannot modify this entry. MapInfo reserved."));
        return;
    }
    if (StartsWithKey(key, "\\Ov\\")) {
        ShowInfo(Tr("Cannot modify this entry. OV reserved."));
        return;
    }
    // The normalised key is shown back, so the edit holds exactly what is sent to the host.
    Edit3->SetText(QString::fromStdString(key));
    const std::string value = Edit4->Text().toStdString();
    if (HoldsLineBreak(key) || HoldsLineBreak(value)) {
        ShowInfo(Tr("A metadata key or value cannot hold a line break."));
        return;
    }
    try {
        for (int i : GridTables())
            HostDo("Metadata Table TableInfo(" + std::to_string(i) + ",1 ) SetKey " + Quote(key) +
                   " to " + Quote(value));
    } catch (const HostError &error) {
        ShowError(error.what());
    }
    ListMetaData();
}

void TChangeMetaData::Button4Click(forms::TObject *) {
    std::string key = Trimmed(Edit3->Text().toStdString());
    // The value only serves as a condition: with an empty one nothing is deleted, though the drop
    // statement itself names just the key.
    const std::string value = Trimmed(Edit4->Text().toStdString());
    if (key.empty() || value.empty())
        return;
    // Normalised first, so that "Ov\Grid" cannot drop the grid marker.
    key = NormalisedKey(key);
    if (SameKey(key, "\\IsReadOnly")) {
        ShowInfo(Tr("Cannot modify this entry. MapInfo reserved."));
        return;
    }
    if (SameKey(key, "\\Ov\\Grid")) {
        ShowInfo(Tr("Cannot modify this entry. OV reserved."));
        return;
    }
    Edit3->SetText(QString::fromStdString(key));
    Edit4->SetText(QString::fromStdString(value));
    if (HoldsLineBreak(key)) {
        ShowInfo(Tr("A metadata key or value cannot hold a line break."));
        return;
    }
    try {
        // A table that lacks the key makes its statement fail, which must not stop the others. The
        // outer catch is still needed for errors raised while GridTables queries the host.
        for (int i : GridTables())
            TryHostDo("Metadata Table TableInfo(" + std::to_string(i) + ",1 ) DropKey " +
                      Quote(key));
    } catch (const HostError &error) {
        ShowError(error.what());
    }
    ListMetaData();
    // The dropped key's text must not stay in the edits, so the first remaining line is selected
    // and loaded; with an empty list LineSelection clears and disables them.
    if (ListBox2->Count() > 0)
        ListBox2->SetItemIndex(0);
    LineSelection();
}

void TChangeMetaData::Button1Click(forms::TObject *) {
    if (!grid_) {
        SetModalResult(forms::mrOk);
        return;
    }
    // The header must have its new values before UpdateGridFile is called below, as that function
    // is handed nothing but the header.
    CopyText(grid_->description, OV_DESCRIPTION_CAPACITY,
             ShortenedToAnsi32(Edit1->Text().toStdString()));
    if (grid_->gridType == OV_GRID_NUMERIC && grid_->numericInfo) {
        std::string name;
        uint8_t code;
        // A listed unit gets its code from its name. A custom one has no such code, so it is
        // stored under the user-defined code and told apart by its text alone.
        if (ComboBox1->Text() != QTr("User Defined")) {
            name = ComboBox1->Text().toStdString();
            code = UnitCodeFromName(name);
        } else {
            name = ShortenedToAnsi32(Edit2->Text().toStdString());
            code = kUserDefinedCode;
        }
        CopyText(grid_->numericInfo->zUnitsText, OV_Z_UNITS_CAPACITY, name);
        grid_->numericInfo->zUnitsCode = code;
    }
    // The library function is a pointer that may be unset; the changes then stay in memory and the
    // dialog closes with OK.
    if (lib::UpdateGridFile) {
        // A header that cannot be written is reported and the dialog stays.
        Desk().LastResultCode = lib::UpdateGridFile(grid_);
        if (Desk().LastResultCode != 0) {
            ShowApiError();
            return;
        }
    }
    SetModalResult(forms::mrOk);
}

void OpenChangeMetaData() {
    TChangeMetaData dialog(nullptr);
    const int result = dialog.ShowModal();
    // The grid manager may not be open, so its result is stored only if there is one.
    if (TGridManager *manager = Desk().GridManager.Get())
        manager->MetaDataResult = result;
}

namespace {
// Runs during static initialisation, making the dialog available by name without a direct call.
// The comma expression discards the call's result and yields true, which gives the constant
// something to hold.
const bool registered = (RegisterDialogOpener("TChangeMetaData", &OpenChangeMetaData), true);
} // namespace

} // namespace ovdesk
