// The legend generator's window: its creation, its showing on the Grid Manager's grid, the
// output table and OK, which draws; and the export that opens it.
#include "legend_form.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "desk_state.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "ovforms/dictionary.h"
#include "ovwin/message_box.h"
#include "result_display.h"

namespace ovdesk {

namespace {

// Runs the legend dialog from opening to drawing. OvDrawLegend opens it when the Grid Manager has
// a selection, the constructor builds the controls and then gives them their defaults, and
// FormShow ties the dialog to the current grid and fills the pages for a numeric or a class grid.
// OK goes through DrawOnOk: checks, output name, closing a table of the same name, a snapshot by
// Layout, then DrawLegend. grid_ links these steps: it stays null until FormShow accepts a
// selection, and a null grid_ makes OK close without drawing.
constexpr int kMaxFileName = 260;
constexpr int kTableNameBytes = 31;

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

bool AsciiNameCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The Grid Manager's selection: 0 none, 1 one item, 2 several.
int GridSelection() {
    TGridManager *manager = Desk().GridManager.Get();
    // A Grid Manager that is not there, or has no list yet, counts as no selection.
    if (!manager || !manager->CheckNListBox1)
        return 0;
    forms::TCheckNListBox &list = *manager->CheckNListBox1;
    int selected = list.SelCount();
    // With nothing selected in the list, the current item stands in for a selection, so a merely
    // focused grid can have a legend.
    if (selected == 0 && list.ItemIndex() >= 0)
        selected = 1;
    // Two or more are reported alike as 2; callers only tell none, one and several apart.
    return std::min(selected, 2);
}

} // namespace

std::string TableNameFromFile(const std::string &fileName) {
    QString name = Q(fileName);
    // Only the first 31 characters are looked at; a blank further on stays in the file name and is
    // replaced in the table name by LegendTableName.
    for (int i = 0; i < name.size() && i < kTableNameBytes; ++i)
        if (name[i] == QLatin1Char(' '))
            name[i] = QLatin1Char('_');
    return name.toStdString();
}

std::string LegendTableName(const std::string &path) {
    // Only the last extension goes: "a.b.tab" gives "a.b", whose dot becomes "_" in the loop
    // below.
    QString name = QFileInfo(Q(path)).completeBaseName();
    // isDigit also accepts digits of other scripts, so the limit of 128 narrows the test to 0 to
    // 9. The "_" goes in before the cut, so it counts towards the 31 bytes: "2019 dem.tab" ends as
    // "_2019_dem".
    if (!name.isEmpty() && name[0].isDigit() && name[0].unicode() < 128)
        name.prepend(QLatin1Char('_'));
    // The length is measured in host bytes rather than characters, as a character may take two
    // bytes under a double-byte language; hence one character is dropped at a time and the rest
    // measured again.
    while (!name.isEmpty() && AnsiNameLength(name.toStdString()) > kTableNameBytes)
        name.chop(1);
    const bool farEast = Dictionary().IsFarEast();
    QString out;
    // Walks whole code points, so a character outside the basic plane turns into one "_" and not
    // two. Replacing comes after the cut and cannot lengthen the name in characters.
    for (char32_t c : name.toUcs4()) {
        const bool keep = AsciiNameCharacter(c) || (farEast && QChar::isLetterOrNumber(c));
        out += keep ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    }
    return out.toStdString();
}

bool IsTableOpen(const std::string &name) {
    int32_t count = 0;
    // Only a failing table count is caught here, shown and answered with false. A failure of
    // TableInfo in the loop goes on to the caller as HostError.
    try {
        count = HostEvalInt("NumTables()");
    } catch (const HostError &) {
        ShowInfo(Host().LastErrorMessage());
        return false;
    }
    // The host numbers its open tables from 1, so the count itself is a valid index.
    for (int32_t i = 1; i <= count; ++i)
        if (Q(HostEvalText("TableInfo(" + std::to_string(i) + ",1)"))
                .compare(Q(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TLegends::TLegends(QWidget *owner) : TForm(owner, "Legends") {
    SetCaption("Legend Generator [Range Tab]");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(480, 440);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(8, 8, 464, 330);
    TabSheet1 = new forms::TTabSheet(PageControl1, "TabSheet1", "Range");
    TabSheet2 = new forms::TTabSheet(PageControl1, "TabSheet2", "Text");
    TabSheet3 = new forms::TTabSheet(PageControl1, "TabSheet3", "Format");
    CreateRangePage();
    CreateTextPage();
    CreateFormatPage();
    CreateBottom();
    // Must come after the Create methods: it writes defaults into controls they make, and the
    // control pointers have no initial value before that.
    FormCreate();
}

TLegends::~TLegends() = default;

void TLegends::CreateBottom() {
    LabelFile = new forms::TLabel(this, "LabelFile", "&File name:");
    LabelFile->setGeometry(8, 348, 70, 16);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(80, 344, 300, 22);
    Edit1->SetMaxLength(kMaxFileName);
    LabelFile->SetFocusControl(Edit1);
    ButtonBrowse = new forms::TButton(this, "ButtonBrowse", "&Browse...");
    ButtonBrowse->setGeometry(392, 343, 80, 25);
    ButtonBrowse->OnClick = Bind(&TLegends::ButtonBrowseClick);
    ButtonLoad = new forms::TButton(this, "ButtonLoad", "&Load...");
    ButtonLoad->setGeometry(8, 404, 80, 25);
    ButtonLoad->OnClick = Bind(&TLegends::ButtonLoadClick);
    ButtonSave = new forms::TButton(this, "ButtonSave", "&Save...");
    ButtonSave->setGeometry(96, 404, 80, 25);
    ButtonSave->OnClick = Bind(&TLegends::ButtonSaveClick);
    Buttonok = new forms::TButton(this, "Buttonok", "OK");
    Buttonok->setGeometry(304, 404, 80, 25);
    Buttonok->SetDefault(true);
    Buttonok->OnClick = Bind(&TLegends::ButtonokClick);
    ButtonCancel = new forms::TButton(this, "ButtonCancel", "Cancel");
    ButtonCancel->setGeometry(392, 404, 80, 25);
    ButtonCancel->SetCancel(true);
    ButtonCancel->ModalResult = forms::mrCancel;
    OpenDialog1 = std::make_unique<forms::TOpenDialog>(this);
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog2 = std::make_unique<forms::TSaveDialog>(this);
}

void TLegends::FormCreate() {
    // Item 1 is right or top, item 0 left or bottom. Values and percentiles thus start on one side
    // of the ramp and the scale on the other.
    ComboBoxvalue->SetItemIndex(1);
    ComboBoxPercentile->SetItemIndex(1);
    ComboBoxScale->SetItemIndex(0);
    // Label offsets in centimetres, the unit the Format page starts with: 5 for values, 12 for
    // percentiles, 8 for the scale. Values and percentiles share a side, so their offsets differ
    // to keep the two columns apart.
    DoubleEdit3->SetValue(5);
    DoubleEdit4->SetValue(12);
    DoubleEdit5->SetValue(8);
    DoubleEdit14->SetValue(1.5);
    DoubleEdit15->SetValue(3);
    // Every tick pen starts as the host's current pen, and every font below as its current font. A
    // host failure here leaves the constructor as an exception, which OvDrawLegend reports.
    const std::string pen = HostEvalText("CurrentPen()");
    for (std::string &p : pens_)
        p = pen;
    const std::string font = HostEvalText("CurrentFont()");
    for (std::string &f : fonts_)
        f = font;
    // This list stores the show flags of the legend entries, with list index equal to row number:
    // 129 items, 0 to 128. Column 3 holds the value flag and column 4 the percentile flag; both
    // start on.
    for (int i = 0; i <= 128; ++i)
        CheckNListBox1->AddItem(QString::number(i));
    for (int i = 0; i <= 128; ++i) {
        CheckNListBox1->SetChecked(i, 3, true);
        CheckNListBox1->SetChecked(i, 4, true);
    }
    ApplyNumberFormat();
    PageControl1->SetActivePageIndex(0);
}

// Takes over the desk's number of decimal places for the numeric fields. The rotation fields
// DoubleEdit6 to DoubleEdit8 are left out; Layout rounds those to whole degrees.
void TLegends::ApplyNumberFormat() {
    decimals_ = Desk().DecimalPlaces;
    for (forms::TDoubleEdit *edit :
         {DoubleEdit1, DoubleEdit2, DoubleEdit3, DoubleEdit4, DoubleEdit5, DoubleEdit9,
          DoubleEdit10, DoubleEdit11, DoubleEdit12, DoubleEdit13, DoubleEdit14, DoubleEdit15}) {
        // The value is read before the format changes and put back afterwards, so that the field
        // shows the same number with the new digits.
        const double v = edit->Value();
        edit->SetFloatFormat(forms::ffFixed);
        edit->SetDigits(decimals_);
        edit->ForceValue(v);
    }
}

std::string TLegends::ShownNumber(double v) const {
    return FixedText(v, decimals_);
}

void TLegends::FormShow() {
    // Cleared first, so that each early return below leaves the dialog without a grid and OK then
    // closes it without drawing.
    grid_ = nullptr;
    const int selection = GridSelection();
    if (selection == 0)
        return;
    if (selection > 1) {
        ShowInfo(Tr("Please select only 1 GRC Or GRD file."));
        return;
    }
    CheckBoxValue->SetChecked(true);
    CheckBoxPercent->SetChecked(true);
    // Borrowed from the desk state; the dialog keeps the pointer and does not free it.
    grid_ = Desk().CurrentGrid;
    if (!grid_ || !grid_->path)
        return;
    const std::string path = grid_->path;
    SetCaption(Q(Tr("Legend Generator ") + "[" + FilePart(path) + "]"));
    OpenDialog1->Title = "Open Settings";
    OpenDialog1->Filter = "Legend (*.ovl)|*.ovl";
    SaveDialog1->Title = "Save Settings As";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog2->Title = "Save Legend As";
    SaveDialog2->Filter = "Legend (*.ovl)|*.ovl";
    // Cuts the four characters of an extension such as ".grd" and adds the suffix: "dem v2.grd"
    // gives "dem v2_Legend.tab", shown as "dem_v2_Legend.tab". A path under four characters leaves
    // just the suffix.
    const std::string output = path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + "_Legend.tab";
    Edit1->SetText(Q(DirectoryPart(output) + TableNameFromFile(FilePart(output))));

    // Everything else takes the class branch, including a numeric grid without its numeric record;
    // DrawOnOk turns that one away later.
    if (grid_->gridType == OV_GRID_NUMERIC && grid_->numericInfo) {
        const NumericGridInfo &info = *grid_->numericInfo;
        AdvStringGrid1->show();
        ListBoxGrc->hide();
        AdvStringGrid1->SetRowCount(info.inflectionCount);
        const int width = (AdvStringGrid1->viewport()->width() - 16) / 4;
        for (int c = 0; c < 4; ++c)
            AdvStringGrid1->SetColWidth(c, width);
        Title->SetText(Q(grid_->description ? grid_->description : ""));
        SubTitle->SetText(" ");
        Aditionnal->SetText(
            Q(Tr("Z-units:") + (info.zUnitsText ? std::string(info.zUnitsText) : "")));
        LabelHeading->SetCaption("Value");
        LabelFontValue->SetCaption("&Value:");
        LabelPosValue->SetCaption("Value");
        Button6->SetCaption("&Value");
        // Enables again what the class branch disables, since these states belong to the controls
        // and outlast one showing. The other scale controls are not in this list.
        for (QWidget *w : std::initializer_list<QWidget *>{
                 BRVBitBtn1, BRVBitBtn2, GroupBoxEdit, DoubleEdit1, DoubleEdit2, CheckBoxPercent,
                 BRVBitBtn4, LabelFontPercentile, ComboBoxPercentile, DoubleEdit4, DoubleEdit7,
                 LabelPosPercentile, Button7, DoubleEdit10, ScaleCheckBox})
            w->setEnabled(true);
        if (info.inflectionCount == 0) {
            win::MessageBox(nullptr, "Error NumInflections  ", "", win::MB_OK);
        } else {
            FillLegendEntries();
        }
        if (AdvStringGrid1->RowCount() > 0)
            AdvStringGrid1->setCurrentCell(0, 0);
        SelectRow(0);
    } else {
        AdvStringGrid1->SetRowCount(0);
        AdvStringGrid1->hide();
        ListBoxGrc->show();
        ListBoxGrc->Clear();
        ListBoxGrc->SetSorted(true);
        // Class indexes may have gaps, whose null entries are skipped; a class without a label is
        // listed as an empty text. The list is sorted, so the downward walk does not decide the
        // order shown.
        if (const ClassDictionary *dictionary = grid_->classDictionary; dictionary &&
                                                                        dictionary->entries)
            for (int i = dictionary->highestIndex; i >= 0; --i)
                if (const ClassEntry *entry = dictionary->entries[i])
                    ListBoxGrc->AddItem(Q(entry->label ? entry->label : "").trimmed());
        // Class legends start vertical. Both orientation buttons are disabled just below, so the
        // user cannot switch to horizontal here.
        BRVBitBtn1->SetDown(true);
        BRVBitBtn2->SetDown(false);
        for (QWidget *w : std::initializer_list<QWidget *>{
                 BRVBitBtn1, BRVBitBtn2, GroupBoxEdit, DoubleEdit1, DoubleEdit2, CheckBoxPercent,
                 BRVBitBtn4, LabelFontPercentile, ComboBoxPercentile, DoubleEdit4, DoubleEdit7,
                 LabelPosPercentile, Button7, DoubleEdit10, ScaleCheckBox, Button8, DoubleEdit11,
                 ComboBoxScale, DoubleEdit5, DoubleEdit8, BRVBitBtn5, DoubleEdit12, DoubleEdit13,
                 LabelFontScale, LabelPosScale, LabelStart, LabelStep})
            w->setEnabled(false);
        // Disabling the box does not clear it; unchecking makes Layout report showScale as false
        // for classes.
        ScaleCheckBox->SetChecked(false);
        Title->SetText(Q(FilePart(path)));
        SubTitle->SetText(" ");
        Aditionnal->SetText(" ");
        LabelHeading->SetCaption("Class");
        LabelFontValue->SetCaption("&Class:");
        LabelPosValue->SetCaption("Class");
        Button6->SetCaption("Class");
        BRVBitBtn1Click(nullptr);
        return;
    }
    ScaleCheckBoxClick(nullptr);
}

// Takes a snapshot of the controls and style clauses. The path and table name stay empty here;
// DrawOnOk fills them in.
LegendLayout TLegends::Layout() const {
    auto *self = const_cast<TLegends *>(this);
    LegendLayout layout;
    layout.grid = grid_;
    layout.orientation = BRVBitBtn1->Down() ? 'V' : 'H';
    layout.units = RadioButton1->Checked() ? "cm" : "in";
    layout.boxWidth = self->DoubleEdit15->Value();
    layout.boxHeight = self->DoubleEdit14->Value();
    layout.decimals = decimals_;
    auto kind = [&](forms::TComboBox *placement, forms::TDoubleEdit *offset,
                    forms::TDoubleEdit *rotation, forms::TDoubleEdit *tick, int style) {
        LegendLabelKind k;
        // Only item 0 means left or bottom; any other index, including -1 for no choice, counts as
        // right or top.
        k.placement = placement->ItemIndex() == 0 ? 0 : 1;
        k.offset = offset->Value();
        // Rounds to the nearest whole degree, halves away from zero: 44.5 gives 45 and -44.5 gives
        // -45.
        k.rotation = int(std::lround(rotation->Value()));
        k.tickLength = tick->Value();
        k.pen = pens_[style];
        k.font = fonts_[style];
        return k;
    };
    layout.value = kind(ComboBoxvalue, DoubleEdit3, DoubleEdit6, DoubleEdit9, 0);
    layout.percentile = kind(ComboBoxPercentile, DoubleEdit4, DoubleEdit7, DoubleEdit10, 1);
    layout.scale = kind(ComboBoxScale, DoubleEdit5, DoubleEdit8, DoubleEdit11, 2);
    layout.showScale = ScaleCheckBox->Checked();
    layout.scaleStart = self->DoubleEdit12->Value();
    layout.scaleStep = self->DoubleEdit13->Value();
    layout.legendFrame = CheckBoxBorder->Checked();
    layout.rampFrame = CheckBoxColourGradient->Checked();
    layout.title = Title->Text().toStdString();
    layout.subTitle = SubTitle->Text().toStdString();
    layout.other = Aditionnal->Text().toStdString();
    layout.titleFont = fonts_[3];
    layout.subTitleFont = fonts_[4];
    layout.otherFont = fonts_[5];
    // The texts come from the grid's first two columns, the flags from the same row of
    // CheckNListBox1. A class grid has no rows here, so its layout.rows stays empty.
    for (int r = 0; r < AdvStringGrid1->RowCount(); ++r) {
        LegendRow row;
        row.value = AdvStringGrid1->Cells(0, r).toStdString();
        row.percentile = AdvStringGrid1->Cells(1, r).toStdString();
        row.showValue = ValueFlag(r);
        row.showPercentile = PercentileFlag(r);
        layout.rows.push_back(std::move(row));
    }
    return layout;
}

void TLegends::ButtonokClick(forms::TObject *) {
    try {
        DrawOnOk();
    } catch (const std::exception &error) {
        // Statements already sent stay done; the dialog closes when its result was set.
        ShowError(error.what());
    }
}

void TLegends::DrawOnOk() {
    if (!grid_) {
        SetModalResult(forms::mrCancel);
        return;
    }
    if (grid_->gridType == OV_GRID_NUMERIC) {
        const NumericGridInfo *info = grid_->numericInfo;
        // Written as a negated comparison so that a NaN limit is refused along with equal ones. A
        // missing numeric record gets the same message.
        if (!info || !(info->zMax > info->zMin)) {
            ShowInfo(Tr("All values of the grid are equal: no colour ramp can be drawn."));
            SetModalResult(forms::mrCancel);
            return;
        }
        // ScaleTexts needs a step above 0. No result is set here, so the dialog stays open on the
        // Format page for a new value.
        if (ScaleCheckBox->Checked() && !(DoubleEdit13->Value() > 0)) {
            ShowInfo(Tr("The scale step must be greater than 0."));
            PageControl1->SetActivePage(TabSheet3);
            return;
        }
    }
    HostDo("Set Format Number " + Quote("Local"));
    std::string output = Edit1->Text().toStdString();
    // Blanks are replaced and the extension forced to .tab, so "my map.txt" becomes "my_map.tab".
    // The edit shows the result, which is the name really used.
    output = ChangeFileExt(DirectoryPart(output) + TableNameFromFile(FilePart(output)), ".tab");
    Edit1->SetText(Q(output));
    const std::string directory = DirectoryPart(output);
    // A name without a directory passes this check.
    if (!directory.empty() && !QDir(Q(directory)).exists()) {
        ShowInfo(Tr("Output directory does not exist"));
        return;
    }
    if (CheckOutputFileName(output, ".tab") != 0) {
        Edit1->SetText(Q(output));
        return;
    }
    Edit1->SetText(Q(output));
    const std::string table = LegendTableName(output);
    // The old table has to be closed before a new one can take its name in the host. Answering no
    // returns with the dialog still open.
    if (IsTableOpen(table)) {
        if (!AskYesNo(output + ": " + Tr("This Already exists, Replace existing file")))
            return;
        const std::string quoted = Quote(table);
        HostDo("Set ProgressBars off ");
        // The commit has to precede the Close Table statement, after which the host no longer
        // knows the table by this name.
        if (Q(HostEvalText("TableInfo(" + quoted + ",9)")).trimmed() == "T")
            HostDo("Set progressBars off Commit table " + BareName(table) + " " +
                   "Set progressBars on");
        HostDo("Close Table " + quoted + " Interactive");
    }
    // Set before the drawing, so the dialog closes even when a statement throws halfway. mrCancel
    // serves for success too; OvDrawLegend does not read the result.
    SetModalResult(forms::mrCancel);
    LegendLayout layout = Layout();
    layout.path = output;
    layout.table = table;
    // The return value can be ignored: on false the message has already been shown.
    DrawLegend(layout);
}

void TLegends::ButtonBrowseClick(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit1);
}

} // namespace ovdesk

using namespace ovdesk;

// Returns 1 once the dialog was shown and closed, whether by OK or Cancel, and -1 when it could
// not open or an exception came up. Both handlers keep exceptions from crossing the C boundary
// into the host. Several selected grids still open the dialog; FormShow then asks for just one.
extern "C" OVDESK_API int32_t OvDrawLegend(void) {
    try {
        if (!EnsureLoaded() || GridSelection() == 0)
            return -1;
        TLegends dialog(forms::ApplicationOwner());
        dialog.ShowModal();
        return 1;
    } catch (const std::exception &error) {
        ShowInfo(std::string("Error In Legend: ") + error.what());
    } catch (...) {
        ShowInfo("Error In Legend: unknown failure");
    }
    return -1;
}
