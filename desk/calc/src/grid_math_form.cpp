/*
 * Evaluates a typed expression over named variables, which are plain numbers or the numeric grids
 * open at the desk. Each list row carries a pointer to a Variable owned by variables_, and edits
 * to text or rows set changed_ so that the next run parses again. Execution parses, matches the
 * names used to rows, and then either shows one number or turns the parser's operations into
 * linked nodes for the library, which writes a new grid that the host opens and maps. The smaller
 * forms ask for the output file, edit one variable, and offer expressions loaded from a file.
 */
#include "grid_math_form.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dictionary.h"
#include "ovforms/float_format.h"
#include "ovforms/modal_driver.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// A name in double quotes, for the messages about it.
std::string Quoted(const QString &name) {
    std::string text = "\"";
    text += name.toStdString();
    text += '"';
    return text;
}

// Shortened from the end until the host's character set takes it in 31 bytes.
std::string FitName(std::string text) {
    // The length is measured again after each cut because one character may take more than one
    // byte in the host's character set. With single-byte characters a text of 33 loses two; an
    // empty text ends the loop at once.
    while (!text.empty() && AnsiNameLength(text) > 31) {
        QString q = Q(text);
        q.chop(1);
        text = q.toStdString();
    }
    return text;
}

// A free function rather than a method, so the pointer handed over in the TGridMath constructor
// stays valid after the form is gone.
void GridMathNotice(const std::string &text) {
    ShowInfo(text);
}

// The first index is inverse_ and the second the button, in the order Sin, Cos, Tan. The first
// text of a pair is the caption and also what the button inserts into the expression, so it must
// stay a function name the parser knows.
const std::pair<const char *, const char *> kTrigHints[2][3] = {
    {{"Sin", "Sin(X): the sine of X radians"},
     {"Cos", "Cos(X): the cosine of X radians"},
     {"Tan", "Tan(X): the tangent of X"}},
    {{"ArcSin", "ArcSin(X): the arcsine of X"},
     {"ArcCos", "ArcCos(X): the arccosine of X"},
     {"ArcTan", "ArcTan(X): the arctangent of X"}},
};

} // namespace

// --- TGridMathDlg ---

TGridMathDlg::TGridMathDlg(QWidget *owner, const std::string &expression)
    : TForm(owner, "GridMathDlg"), expression_(expression) {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poOwnerFormCenter);
    SetClientSize(400, 250);
    Label1 = new forms::TLabel(this, "Label1", "&Save the new grid as:");
    Label1->setGeometry(8, 8, 300, 16);
    GridFileName = new forms::TEdit(this, "GridFileName");
    GridFileName->setGeometry(8, 26, 290, 22);
    Label1->SetFocusControl(GridFileName);
    Browse = new forms::TButton(this, "Browse", "&Browse...");
    Browse->setGeometry(306, 25, 86, 25);
    Browse->OnClick = Bind(&TGridMathDlg::BrowseClick);
    Label2 = new forms::TLabel(this, "Label2", "&Description about the new grid:");
    Label2->setGeometry(8, 58, 380, 16);
    GridDesc = new forms::TEdit(this, "GridDesc");
    GridDesc->setGeometry(8, 76, 384, 22);
    GridDesc->SetMaxLength(31);
    Label2->SetFocusControl(GridDesc);
    Label3 = new forms::TLabel(this, "Label3", "&Z-unit type");
    Label3->setGeometry(8, 108, 180, 16);
    cmbZUnitType = new forms::TComboBox(this, "cmbZUnitType");
    cmbZUnitType->setGeometry(8, 126, 190, 22);
    cmbZUnitType->OnChange = Bind(&TGridMathDlg::cmbZUnitTypeChange);
    Label3->SetFocusControl(cmbZUnitType);
    Label4 = new forms::TLabel(this, "Label4", "Enter &user defined type: ");
    Label4->setGeometry(200, 108, 192, 16);
    eUserType = new forms::TEdit(this, "eUserType");
    eUserType->setGeometry(200, 126, 192, 22);
    eUserType->SetMaxLength(31);
    Label4->SetFocusControl(eUserType);
    OKBtn = new forms::TButton(this, "OKBtn", "OK");
    OKBtn->setGeometry(228, 214, 78, 25);
    OKBtn->SetDefault(true);
    // OK closes the form through this result unless OKBtnClick sets it back to mrNone.
    OKBtn->ModalResult = forms::mrOk;
    OKBtn->OnClick = Bind(&TGridMathDlg::OKBtnClick);
    CancelBtn = new forms::TButton(this, "CancelBtn", "Cancel");
    CancelBtn->setGeometry(314, 214, 78, 25);
    CancelBtn->SetCancel(true);
    CancelBtn->ModalResult = forms::mrCancel;
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->Title = "Save Table As";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->DefaultExt = "Tab";
}

void TGridMathDlg::FormShow() {
    SetCaption("Grid Calculator - Save");
    GridFileName->setFocus();
    // The expression goes in at full length; OKBtnClick cuts the description to what fits when the
    // form is accepted.
    GridDesc->SetText(Q("From: " + expression_));
    FillUnitsCombo(*cmbZUnitType, false);
    cmbZUnitType->SetItemIndex(cmbZUnitType->IndexOf(Q(Tr("User Defined"))));
    // Called directly so that the user type field matches the starting choice without relying on
    // OnChange for an index set in code.
    FollowUnit();
}

// Ties the user type field to the combo: it can be edited only while the translated "User Defined"
// entry is chosen. The comparison is by text, so the entry and this test must go through the same
// Tr key.
void TGridMathDlg::FollowUnit() {
    bool user = cmbZUnitType->Text().toStdString() == Tr("User Defined");
    eUserType->setEnabled(user);
    Label4->setEnabled(user);
    eUserType->SetColor(palette().color(user ? QPalette::Base : QPalette::Button));
}

void TGridMathDlg::cmbZUnitTypeChange(forms::TObject *) {
    FollowUnit();
}

void TGridMathDlg::BrowseClick(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *GridFileName);
}

// Lets the form close only with a file name that CheckOutputFileName accepts, where 0 means
// accepted. The name is written back on both paths, so the field shows the text as it stands after
// the check.
void TGridMathDlg::OKBtnClick(forms::TObject *) {
    std::string name = GridFileName->Text().toStdString();
    if (CheckOutputFileName(name, "tab") != 0) {
        GridFileName->SetText(Q(name));
        // Overrides the button's own mrOk, which keeps the form open for another try.
        SetModalResult(forms::mrNone);
        return;
    }
    GridFileName->SetText(Q(name));
    // The edits are limited to 31 as well, but FitName measures in the host's character set, where
    // 31 characters can need more than 31 bytes.
    GridDesc->SetText(Q(FitName(GridDesc->Text().toStdString())));
    eUserType->SetText(Q(FitName(eUserType->Text().toStdString())));
}

// --- TVarEdit ---

TVarEdit::TVarEdit(QWidget *owner) : TForm(owner, "VarEdit") {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poOwnerFormCenter);
    SetClientSize(300, 150);
    Label1 = new forms::TLabel(this, "Label1", "&Alias:");
    Label1->setGeometry(8, 12, 70, 16);
    Edit3 = new forms::TEdit(this, "Edit3");
    Edit3->setGeometry(84, 10, 208, 22);
    Label1->SetFocusControl(Edit3);
    Panel1 = new forms::TPanel(this, "Panel1", "Type:");
    Panel1->setGeometry(8, 42, 284, 22);
    Label2 = new forms::TLabel(this, "Label2", "&Value:");
    Label2->setGeometry(8, 78, 70, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(84, 76, 208, 22);
    DoubleEdit1->AllowNegative = true;
    DoubleEdit1->SetDigits(Desk().DecimalPlaces);
    Label2->SetFocusControl(DoubleEdit1);
    Panel2 = new forms::TPanel(this, "Panel2");
    // Panel2 has the same rectangle as DoubleEdit1. ShowVariable makes exactly one of the two
    // visible, the number field for a value or the panel with the grid's name.
    Panel2->setGeometry(84, 76, 208, 22);
    Panel2->setVisible(false);
    OKBtn = new forms::TButton(this, "OKBtn", "OK");
    OKBtn->setGeometry(128, 116, 78, 25);
    OKBtn->SetDefault(true);
    OKBtn->ModalResult = forms::mrOk;
    CancelBtn = new forms::TButton(this, "CancelBtn", "Cancel");
    CancelBtn->setGeometry(214, 116, 78, 25);
    CancelBtn->SetCancel(true);
    CancelBtn->ModalResult = forms::mrCancel;
    // Starts the form as an empty number editor, so its controls agree with each other even before
    // a caller fills it.
    ShowVariable(false, {}, {}, 0);
}

// Switches the form between its two kinds and fills it; callers do this before ShowModal. For a
// grid the value argument is not used and DoubleEdit1 keeps what it had, so its Value means
// something only for a number.
void TVarEdit::ShowVariable(bool grid, const QString &alias, const QString &gridName,
                            double value) {
    Panel1->SetCaption(grid ? "Type: GRD" : "Type: NUM");
    Edit3->SetText(alias);
    Label2->SetCaption(grid ? "Grid:" : "&Value:");
    DoubleEdit1->setVisible(!grid);
    Panel2->setVisible(grid);
    Panel2->SetCaption(gridName);
    if (!grid)
        DoubleEdit1->ForceValue(value);
}

void TVarEdit::FormShow() {
    SetCaption("Variable Editor");
    if (DoubleEdit1->isVisible())
        DoubleEdit1->setFocus();
    else
        Edit3->setFocus();
}

// --- TMathExpressionViewer ---

TMathExpressionViewer::TMathExpressionViewer(TGridMath &calculator)
    : TForm(&calculator, "MathExpressionViewer"), calculator_(calculator) {
    SetBorderStyle(forms::bsToolWindow);
    SetCaption("Grid Math Expression Viewer");
    SetClientSize(264, 300);
    ListView1 = new forms::TListView(this, "ListView1");
    ListView1->setGeometry(8, 8, 248, 196);
    ListView1->AddColumn("Expression", 240);
    ListView1->SetShowColumnHeaders(false);
    // A double click runs the same handler as the Insert button and so obeys the radio buttons
    // too.
    ListView1->OnDblClick = Bind(&TMathExpressionViewer::InsertBtnClick);
    rbtnComplete = new forms::TRadioButton(this, "rbtnComplete", "Use as a &complete expression");
    rbtnComplete->setGeometry(8, 210, 248, 20);
    rbtnComplete->SetChecked(true);
    rbtnPart = new forms::TRadioButton(this, "rbtnPart", "&Insert at the cursor");
    rbtnPart->setGeometry(8, 232, 248, 20);
    InsertBtn = new forms::TButton(this, "InsertBtn", "&Insert");
    InsertBtn->setGeometry(92, 264, 78, 25);
    InsertBtn->SetDefault(true);
    InsertBtn->OnClick = Bind(&TMathExpressionViewer::InsertBtnClick);
    CloseBtn = new forms::TButton(this, "CloseBtn", "&Close");
    CloseBtn->setGeometry(178, 264, 78, 25);
    CloseBtn->OnClick = [this](forms::TObject *) { Close(); };
}

// Replaces the whole list, so loading a second file does not add to the first. The first row is
// selected when there is one, which lets Insert work right away.
void TMathExpressionViewer::SetEntries(const std::vector<std::string> &lines) {
    ListView1->Clear();
    for (const std::string &line : lines)
        ListView1->AddItem({Q(line)});
    if (ListView1->Count() > 0)
        ListView1->SetItemIndex(0);
}

// Hands the selected line to the calculator, either in place of its expression or at its cursor.
// The form stays open, so several parts can be inserted one after another; with no row selected
// nothing happens.
void TMathExpressionViewer::InsertBtnClick(forms::TObject *) {
    int row = ListView1->ItemIndex();
    if (row < 0)
        return;
    QString entry = ListView1->Caption(row);
    if (rbtnComplete->Checked())
        calculator_.SetWholeExpression(entry);
    else
        calculator_.InsertAtCursor(entry);
}

// --- TGridMath ---

TGridMath::TGridMath(QWidget *owner) : TForm(owner, "GridMath") {
    Build();
    // The parser's messages in the user's language.
    ParserTexts &texts = ParserMessages();
    // ParserMessages returns a reference, so these assignments change the texts the parser itself
    // reads. They are set before FormShow creates the first parser.
    texts.ExpressionHasBlanks = Tr("Expression has blanks");
    texts.MissingBrackets = Tr("Missing brackets in expression");
    texts.ParseError = Tr("Error parsing expression:");
    texts.TooManyNestings = Tr("Expression contains too many nestings");
    texts.TooComplex = Tr("Expression is too complex");
    texts.InternalError = Tr("TParser internal error");
    SetGridMathNotice(&GridMathNotice);
}

TGridMath::~TGridMath() {
    // The viewer holds a reference to this calculator and calls its methods, so it must go before
    // the calculator's own members do.
    if (viewer_)
        delete viewer_.data();
}

forms::TButton *TGridMath::KeyButton(const QString &name, const QString &caption, int x, int y,
                                     int w, const QString &hint) {
    auto *button = new forms::TButton(this, name, caption);
    button->setGeometry(x, y, w, 25);
    // Without a focus policy of NoFocus a click on a key would take the keyboard away from the
    // control being used.
    button->setFocusPolicy(Qt::NoFocus);
    if (!hint.isEmpty())
        button->setToolTip(forms::Translate(hint));
    return button;
}

// Creates the controls and wires them. The order matters at the end: InvBtnClick writes captions
// and hints to the three trigonometric buttons, so these must exist before it is called.
void TGridMath::Build() {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetCaption("Calculator");
    SetClientSize(520, 350);
    Label1 = new forms::TLabel(this, "Label1", "&Expression:");
    Label1->setGeometry(8, 8, 200, 16);
    Expression = new forms::TEdit(this, "Expression");
    Expression->setGeometry(8, 26, 504, 22);
    // Typing marks the parsed form as out of date; ExecuteClick parses again only when this flag
    // is set.
    Expression->OnChange = [this](forms::TObject *) { changed_ = true; };
    Label1->SetFocusControl(Expression);

    ListView1 = new forms::TListView(this, "ListView1");
    ListView1->setGeometry(8, 56, 300, 150);
    // The column order is relied on throughout: sub-item 0 is the file name or number, 1 the type
    // and 2 the alias. Inserting a column means changing every SubItem and SetSubItem index.
    ListView1->AddColumn("Grid/Value", 180);
    ListView1->AddColumn("Type", 50);
    ListView1->AddColumn("Alias Name", 100);
    ListView1->OnSelectItem = [this](forms::TObject *) { UpdateRowButtons(); };
    ListView1->OnDblClick = [this](forms::TObject *) {
        int row = ListView1->ItemIndex();
        if (row >= 0)
            InsertAtCursor(ListView1->SubItem(row, 2));
    };

    PopupMenu1 = new QMenu(this);
    // Builds a menu entry that runs the same handler as the matching button, with the form passed
    // as sender. The handlers ignore their sender, so both routes behave alike.
    auto item = [this](const char *english, void (TGridMath::*handler)(forms::TObject *)) {
        QAction *action = PopupMenu1->addAction(forms::Translate(QString::fromLatin1(english)));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(this); });
        return action;
    };
    NewItem1 = item("New Item...", &TGridMath::NewItemClick);
    Modify1 = item("Modify...", &TGridMath::ModifyClick);
    Delete1 = item("Delete", &TGridMath::DeleteClick);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        forms::ModalDriver::Instance().PopupMenu(*PopupMenu1, ListView1->mapToGlobal(at));
    });

    NewItem2 = KeyButton("NewItem2", "&New...", 316, 56, 90, "Add a new variable");
    NewItem2->OnClick = Bind(&TGridMath::NewItemClick);
    Modify2 = KeyButton("Modify2", "&Modify...", 316, 86, 90, "Modify a selected variable");
    Modify2->OnClick = Bind(&TGridMath::ModifyClick);
    Delete2 = KeyButton("Delete2", "&Delete", 316, 116, 90, "Delete the selected variable");
    Delete2->OnClick = Bind(&TGridMath::DeleteClick);
    Alias = KeyButton("Alias", "Grid", 316, 146, 90, "Insert selected grid");
    Alias->OnClick = Bind(&TGridMath::AliasClick);

    Execute = KeyButton("Execute", "OK", 422, 56, 90, "Evaluate the expression");
    Execute->SetDefault(true);
    Execute->OnClick = Bind(&TGridMath::ExecuteClick);
    ExitMath =
        KeyButton("ExitMath", "Cancel", 422, 86, 90, "Exit grid math and return to grid manager");
    ExitMath->SetCancel(true);
    ExitMath->OnClick = Bind(&TGridMath::ExitMathClick);
    SaveExpression =
        KeyButton("SaveExpression", "&Save As...", 422, 116, 90, "Save expressions into a file");
    SaveExpression->OnClick = Bind(&TGridMath::SaveExpressionClick);
    LoadExp = KeyButton("LoadExp", "&Load...", 422, 146, 90, "Load expressions");
    LoadExp->OnClick = Bind(&TGridMath::LoadExpClick);

    // The keypad: digits and operators insert their caption, functions their name with
    // brackets and the cursor between them.
    struct Key {
        const char *name, *caption, *insert, *hint;
        int column, row;
    };
    // Caption and inserted text differ where the parser's name is longer: "Pow" inserts "Power()"
    // and "Deg" inserts "RadToDeg()". A function added here also needs a code in GridCalcNodes, or
    // expressions using it are refused for grids.
    const Key keys[] = {
        {"Key7", "7", "7", "", 0, 0},
        {"Key8", "8", "8", "", 1, 0},
        {"Key9", "9", "9", "", 2, 0},
        {"KeyDivide", "/", "/", "Divide", 3, 0},
        {"Key4", "4", "4", "", 0, 1},
        {"Key5", "5", "5", "", 1, 1},
        {"Key6", "6", "6", "", 2, 1},
        {"KeyMultiply", "*", "*", "Multiply", 3, 1},
        {"Key1", "1", "1", "", 0, 2},
        {"Key2", "2", "2", "", 1, 2},
        {"Key3", "3", "3", "", 2, 2},
        {"KeySubtract", "-", "-", "Subtract", 3, 2},
        {"Key0", "0", "0", "", 0, 3},
        {"KeyPoint", ".", ".", "", 1, 3},
        {"KeyComma", ",", ",", "", 2, 3},
        {"KeyAdd", "+", "+", "", 3, 3},
        {"SqrBtn", "Sqr", "Sqr()", "", 4, 0},
        {"SqrtBtn", "Sqrt", "Sqrt()", "", 5, 0},
        {"LnBtn", "Ln", "Ln()", "", 6, 0},
        {"Log10Btn", "Log10", "Log10()", "", 7, 0},
        {"AbsBtn", "Abs", "Abs()", "", 4, 1},
        {"NegBtn", "Neg", "Neg()", "", 5, 1},
        {"PowBtn", "Pow", "Power()", "", 6, 1},
        {"DegBtn", "Deg", "RadToDeg()", "", 6, 3},
        {"RadBtn", "Rad", "DegToRad()", "", 7, 3},
    };
    const int top = 216;
    for (const Key &k : keys) {
        QString insert = QString::fromLatin1(k.insert);
        // Keys sit on a raster of 50 by 32 units. KeyMultiply in column 3, row 1 lands at x = 8 +
        // 150 = 158 and y = 216 + 32 = 248.
        forms::TButton *button =
            KeyButton(k.name, k.caption, 8 + k.column * 50, top + k.row * 32, 46, k.hint);
        button->OnClick = [this, insert](forms::TObject *) {
            InsertAtCursor(insert, insert.endsWith(QLatin1String("()")) ? 1 : 0);
        };
    }
    SinBtn = KeyButton("SinBtn", "Sin", 8 + 4 * 50, top + 2 * 32, 46);
    CosBtn = KeyButton("CosBtn", "Cos", 8 + 5 * 50, top + 2 * 32, 46);
    TanBtn = KeyButton("TanBtn", "Tan", 8 + 6 * 50, top + 2 * 32, 46);
    for (forms::TButton *button : {SinBtn, CosBtn, TanBtn})
        button->OnClick = [this, button](forms::TObject *) {
            // The caption is read at the click, not when the handler is made, so the key inserts
            // "ArcSin()" after InvBtnClick has switched it from "Sin".
            InsertAtCursor(button->Caption() + QLatin1String("()"), 1);
        };
    InvBtn = KeyButton("InvBtn", "Inv", 8 + 7 * 50, top + 2 * 32, 46,
                       "Inverting trigonometric functions");
    InvBtn->OnClick = Bind(&TGridMath::InvBtnClick);
    ClearBtn =
        KeyButton("ClearBtn", "Clear", 8 + 7 * 50, top + 32, 46, "Clear the expression field");
    ClearBtn->OnClick = [this](forms::TObject *) {
        Expression->SetText({});
        Expression->setFocus();
    };
    // The width of 96 spans columns 4 and 5 of the raster, which is why the last row of the key
    // table goes on at column 6.
    BracketBtn =
        KeyButton("BracketBtn", "( )", 8 + 4 * 50, top + 3 * 32, 96, "Left or Right bracket");
    BracketBtn->OnClick = Bind(&TGridMath::BracketBtnClick);
    // InvBtnClick flips the flag first, so starting from true leaves it false with the captions
    // Sin, Cos and Tan and their hints in place.
    inverse_ = true;
    InvBtnClick(nullptr);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->Filter = "Expression List files (*.exp)|*.exp";
    OpenDialog1 = std::make_unique<forms::TOpenDialog>(this);
    OpenDialog1->Filter = "Expression List files (*.exp)|*.exp";
    OpenDialog1->DefaultExt = "exp";
    OpenDialog1->Options |= forms::ofFileMustExist;
}

void TGridMath::FormShow() {
    SaveDialog1->Title = "Save Expression As";
    OpenDialog1->Title = "Load Expression";
    // ExitMathClick drops the parser, so a form shown again needs a new one.
    if (!parser_)
        parser_ = std::make_unique<TParser>();
    FillVariables();
    ListView1->setFocus();
}

void TGridMath::FormClose(forms::TCloseAction &) {
    if (viewer_)
        viewer_->Hide();
}

// Rebuilds the rows from the open numeric grids, other grid types being left out. Number variables
// entered earlier are lost, as both the list and variables_ are emptied.
void TGridMath::FillVariables() {
    // The rows go before the variables, because each row holds a bare pointer to one of them.
    ListView1->Clear();
    variables_.clear();
    int n = 0;
    for (GridHeader *grid : Desk().OpenGridList) {
        if (!grid || grid->gridType != OV_GRID_NUMERIC)
            continue;
        // Each variable gets its own heap object, so the address stored in the row stays valid
        // when variables_ grows and when the unique_ptr is moved into it.
        auto variable = std::make_unique<Variable>();
        variable->grid = true;
        // The header belongs to the desk and may be gone later; ExecuteClick looks it up in
        // OpenGridList again before reading through it.
        variable->header = grid;
        ListView1->AddItem(
            {Q(FilePart(grid->path ? grid->path : "")), "GRD", QStringLiteral("Grid%1").arg(++n)},
            reinterpret_cast<intptr_t>(variable.get()));
        variables_.push_back(std::move(variable));
    }
    if (ListView1->Count() > 0)
        ListView1->SetItemIndex(0);
    UpdateRowButtons();
    changed_ = true;
}

// Turns the row's stored address back into its variable. The row must exist and its variable must
// still be in variables_; neither is checked here.
TGridMath::Variable &TGridMath::RowVariable(int row) const {
    return *reinterpret_cast<Variable *>(ListView1->ItemData(row));
}

// Text for the list only. The row may show a rounded number while Variable::value keeps the full
// one, which is what the parser is given.
QString TGridMath::NumberText(double value) const {
    return forms::FloatToStrF(value, forms::ffNumber, 15, Desk().DecimalPlaces);
}

void TGridMath::UpdateRowButtons() {
    bool selected = ListView1->ItemIndex() >= 0;
    Modify2->setEnabled(selected);
    Delete2->setEnabled(selected);
    Modify1->setEnabled(selected);
    Delete1->setEnabled(selected);
}

// Inserts text at the cursor and leaves the cursor "back" places before its end. With "2*" and the
// cursor at 2, "Sqrt()" and back = 1 give 2 + 6 - 1 = 7, the place between the brackets.
void TGridMath::InsertAtCursor(const QString &text, int back) {
    QString current = Expression->Text();
    // Read before SetText, since replacing the text moves the cursor.
    int at = Expression->cursorPosition();
    Expression->SetText(current.left(at) + text + current.mid(at));
    Expression->setFocus();
    Expression->setCursorPosition(at + int(text.size()) - back);
    changed_ = true;
}

void TGridMath::SetWholeExpression(const QString &text) {
    Expression->SetText(text);
    Expression->setFocus();
    Expression->setCursorPosition(int(text.size()));
    changed_ = true;
}

void TGridMath::InvBtnClick(forms::TObject *) {
    inverse_ = !inverse_;
    forms::TButton *buttons[3] = {SinBtn, CosBtn, TanBtn};
    for (int i = 0; i < 3; ++i) {
        // The bool serves as the row index, false for the plain functions and true for the inverse
        // ones.
        buttons[i]->SetCaption(QString::fromLatin1(kTrigHints[inverse_][i].first));
        buttons[i]->setToolTip(
            forms::Translate(QString::fromLatin1(kTrigHints[inverse_][i].second)));
    }
}

// Chooses the bracket from the character before the cursor. At the start or after an operator or
// "(" it opens, so "2*" becomes "2*("; after a digit it closes, so "(2*3" becomes "(2*3)". After
// other characters nothing is inserted.
void TGridMath::BracketBtnClick(forms::TObject *) {
    QString text = Expression->Text();
    int at = Expression->cursorPosition();
    // At position 0 there is no character to read, so a null QChar stands in and the index never
    // becomes -1.
    QChar before = at > 0 ? text[at - 1] : QChar();
    if (at == 0 || QStringLiteral("(*+-/=").contains(before))
        InsertAtCursor(QStringLiteral("("));
    else if (before.isDigit())
        InsertAtCursor(QStringLiteral(")"));
}

void TGridMath::AliasClick(forms::TObject *) {
    int row = ListView1->ItemIndex();
    if (row < 0) {
        ShowInfo(Tr("No grid has been selected"));
        return;
    }
    InsertAtCursor(ListView1->SubItem(row, 2));
}

// Ignores case because ExecuteClick looks names up in upper case, where "k" and "K" would be the
// same variable.
bool TGridMath::AliasInUse(const QString &alias) const {
    for (int i = 0; i < ListView1->Count(); ++i)
        if (ListView1->SubItem(i, 2).compare(alias, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Accepts a letter or underscore followed by letters, digits or underscores: "Grid1" passes,
// "1Grid", "a b" and an empty alias do not. With a Far East dictionary the rule is not applied at
// all.
bool TGridMath::ValidAlias(const QString &alias) const {
    if (Dictionary().IsFarEast())
        return true;
    std::string a = alias.toStdString();
    // The cast is needed because std::isalpha is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    if (a.empty() || !(std::isalpha(static_cast<unsigned char>(a[0])) || a[0] == '_'))
        return false;
    for (char c : a)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Adds a number variable once its alias is both unused and valid. A refused alias ends the attempt
// with a message, and the row is created only after both checks.
void TGridMath::NewItemClick(forms::TObject *) {
    TVarEdit editor(this);
    editor.ShowVariable(false, {}, {}, 0);
    if (editor.ShowModal() != forms::mrOk)
        return;
    QString alias = editor.Edit3->Text();
    if (AliasInUse(alias)) {
        ShowInfo(Tr("There is already a variable with the same name"));
        return;
    }
    if (!ValidAlias(alias)) {
        ShowInfo(Quoted(alias) + " " + Tr("is an invalid alias."));
        return;
    }
    auto variable = std::make_unique<Variable>();
    variable->value = editor.DoubleEdit1->Value();
    ListView1->AddItem({NumberText(variable->value), "NUM", alias},
                       reinterpret_cast<intptr_t>(variable.get()));
    variables_.push_back(std::move(variable));
    changed_ = true;
}

// Edits the selected row in place. For a grid only the alias can change; for a number the stored
// value and the row's text are updated together.
void TGridMath::ModifyClick(forms::TObject *) {
    int row = ListView1->ItemIndex();
    if (row < 0)
        return;
    Variable &variable = RowVariable(row);
    QString old = ListView1->SubItem(row, 2);
    TVarEdit editor(this);
    editor.ShowVariable(variable.grid, old, ListView1->SubItem(row, 0), variable.value);
    if (editor.ShowModal() != forms::mrOk)
        return;
    QString alias = editor.Edit3->Text();
    if (!ValidAlias(alias)) {
        // The exception is built only for its message text and is not thrown.
        ShowError(EBadName(Quoted(alias) + " is a bad name").what());
        return;
    }
    // An unchanged alias must skip the search, which would find this very row and refuse an edit
    // of the value alone.
    if (alias != old && AliasInUse(alias)) {
        ShowInfo(Tr("There is already a variable with the same name"));
        return;
    }
    ListView1->SetSubItem(row, 2, alias);
    if (!variable.grid) {
        variable.value = editor.DoubleEdit1->Value();
        ListView1->SetSubItem(row, 0, NumberText(variable.value));
    }
    // The old name must not stay bound to this row's slot.
    if (parser_)
        parser_->DeleteVariable(old.toStdString());
    changed_ = true;
}

void TGridMath::DeleteClick(forms::TObject *) {
    int row = ListView1->ItemIndex();
    if (row < 0)
        return;
    // The pointer is taken while the row still exists, because after ListView1->Delete it is the
    // only way to find the object in variables_. The alias for the parser is read before that for
    // the same reason.
    Variable *variable = &RowVariable(row);
    if (parser_)
        parser_->DeleteVariable(ListView1->SubItem(row, 2).toStdString());
    ListView1->Delete(row);
    for (auto it = variables_.begin(); it != variables_.end(); ++it)
        if (it->get() == variable) {
            // Frees the variable only after its row is gone, so no row is left pointing at it. The
            // loop has to stop here, as the erase invalidates the iterator.
            variables_.erase(it);
            break;
        }
    UpdateRowButtons();
    changed_ = true;
}

// Drops the parser with all its variables. Other handlers therefore test parser_ before using it,
// and FormShow and ExecuteClick create it when it is missing.
void TGridMath::ExitMathClick(forms::TObject *) {
    parser_.reset();
    SetModalResult(forms::mrCancel);
}

// Adds the current expression as one more line to an .exp file, the form LoadExpClick reads back.
// The text is saved whole, including any part before "=".
void TGridMath::SaveExpressionClick(forms::TObject *) {
    std::string text = Expression->Text().toStdString();
    if (text.empty()) {
        ShowInfo(Tr("There is no expression"));
        return;
    }
    SaveDialog1->InitialDir = Q(Desk().LastDirectory);
    SaveDialog1->FileName = "*.exp";
    if (!SaveDialog1->Execute())
        return;
    std::string file = SaveDialog1->FileName.toStdString();
    Desk().LastDirectory = DirectoryPart(file);
    file = ChangeFileExt(file, ".exp");
    // Append mode keeps the expressions already in the file, and binary mode writes the "\r\n"
    // exactly as given on every platform.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text << "\r\n";
    // Closed before the test so that an error in the final flush is noticed too.
    out.close();
    if (!out) {
        ShowError(Tr("Cannot write to file ") + file);
        return;
    }
    lastExpressionFile_ = file;
}

void TGridMath::LoadExpClick(forms::TObject *) {
    OpenDialog1->InitialDir = Q(Desk().LastDirectory);
    if (!OpenDialog1->Execute())
        return;
    std::string file = OpenDialog1->FileName.toStdString();
    Desk().LastDirectory = DirectoryPart(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ShowError(Tr("Cannot open file ") + file);
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the "\r" of a Windows line end in place, and it would otherwise
        // become part of the expression.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    // One viewer is created on the first load and reused, its entries being replaced each time.
    if (!viewer_)
        viewer_ = new TMathExpressionViewer(*this);
    viewer_->SetEntries(lines);
    viewer_->Show();
    // Places the viewer against the right edge of the calculator, counting the window frame.
    viewer_->move(x() + frameGeometry().width(), y());
}

// Gives the part after the first "=", so "r=Grid1*2" yields "Grid1*2". Text without "=" is
// returned whole.
std::string TGridMath::ExpressionProper() const {
    std::string text = Expression->Text().toStdString();
    size_t equals = text.find('=');
    return equals == std::string::npos ? text : text.substr(equals + 1);
}

// Gives the parser every row's variable and then the expression. parser_ must exist, and errors
// leave as exceptions for ExecuteClick to report.
void TGridMath::Parse() {
    for (int i = 0; i < ListView1->Count(); ++i) {
        std::string alias = ListView1->SubItem(i, 2).toStdString();
        const Variable &variable = RowVariable(i);
        parser_->DeleteVariable(alias);
        // A grid's alias gets a fixed number just so the parser knows the name. In a grid run the
        // grid is identified by the address of this slot and its gridId, not by the number.
        parser_->SetVariable(alias, variable.grid ? -999 : variable.value);
    }
    int cursor = Expression->cursorPosition();
    parser_->SetExpression(ExpressionProper());
    Expression->setCursorPosition(cursor);
    Expression->setFocus();
    // Reached only when SetExpression did not throw, so a faulty expression stays marked for
    // parsing.
    changed_ = false;
}

// Translates the parser's chain of operations into the library's nodes, one for one and in the
// same order. Operands remain bare pointers to the parser's doubles or to constants, so the parser
// and both vectors must outlive the library call. Returns false for an operation without a code
// and for an empty chain.
bool GridCalcNodes(TParser &parser, const std::vector<std::pair<double *, int32_t>> &grids,
                   std::vector<GridCalcOperation> &nodes,
                   std::vector<std::unique_ptr<double>> &constants) {
    // Recognises a grid by the address of its variable's slot. Numbers, intermediate results and
    // missing operands give 0.
    auto gridOf = [&](double *slot) -> int32_t {
        if (!slot)
            return 0;
        for (const auto &[gridSlot, id] : grids)
            if (gridSlot == slot)
                return id;
        return 0;
    };
    auto constant = [&](double value) {
        // Each constant is allocated separately, so pointers already stored in nodes stay valid
        // when the vector grows.
        constants.push_back(std::make_unique<double>(value));
        return constants.back().get();
    };
    static const std::pair<const char *, int32_t> kFunctionCodes[] = {
        {"SIN", 105},      {"COS", 106}, {"TAN", 107},    {"ARCTAN", 108}, {"LOG10", 109},
        {"LN", 110},       {"ABS", 111}, {"SQR", 113},    {"SQRT", 114},   {"RADTODEG", 115},
        {"DEGTORAD", 116}, {"NEG", 119}, {"ARCSIN", 121}, {"ARCCOS", 122}, {"POWER", 112},
    };
    nodes.clear();
    for (TOperation *op = parser.FirstOperation(); op; op = op->Next) {
        // The braces zero the node; the function case relies on op being 0 until a code is found,
        // and the last node on its next staying null.
        GridCalcOperation node{};
        node.a = op->Arg1;
        node.b = op->Arg2;
        node.result = op->Dest;
        switch (op->Token) {
        case kTokenOperand:
            node.op = 120;
            break;
        case kTokenNegate:
            node.op = 119;
            break;
        case kTokenSum:
            node.op = 101;
            break;
        case kTokenDifference:
            node.op = 102;
            break;
        case kTokenProduct:
            node.op = 103;
            break;
        case kTokenDivision:
            node.op = 104;
            break;
        case kTokenIntPower:
        case kTokenRealPower:
            node.op = 112;
            break;
        case kTokenSquare:
            node.op = 113;
            break;
        case kTokenCube:
            node.op = 112;
            // The parser has its own operation for a cube, while the nodes express it as a power:
            // x^3 becomes code 112 with b pointing to 3. The fourth power is handled the same way
            // with 4.
            node.b = constant(3);
            break;
        case kTokenFourth:
            node.op = 112;
            node.b = constant(4);
            break;
        case kTokenFunction1:
        case kTokenFunction2: {
            TNameList<TOperationProc> &list =
                op->Token == kTokenFunction1 ? parser.Functions1() : parser.Functions2();
            // The operation holds only a procedure pointer, so the function's name is looked up in
            // the parser's list and matched against the upper-case names above.
            int index = list.IndexOfObject(op->Proc);
            std::string name = index >= 0 ? list.Name(index) : std::string();
            for (const auto &[function, code] : kFunctionCodes)
                if (name == function)
                    node.op = code;
            // A function known to the parser but absent from kFunctionCodes ends here, and the
            // caller shows its notice.
            if (node.op == 0)
                return false;
            break;
        }
        default:
            return false; // MOD and DIV
        }
        node.aGrid = gridOf(node.a);
        node.bGrid = gridOf(node.b);
        nodes.push_back(node);
    }
    // Linked only now, because push_back may move the nodes and leave earlier addresses dangling;
    // nodes must not grow afterwards. Writing i + 1 < size() avoids the wrap-around that size() -
    // 1 would have for an empty vector.
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i].next = &nodes[i + 1];
    return !nodes.empty();
}

// Runs in stages: parse if needed, match names to rows, and for grids build the nodes and ask for
// the output. After that it checks that every name was matched, and then shows a number or starts
// RunGrid. The form closes only after a successful grid run.
void TGridMath::ExecuteClick(forms::TObject *) {
    if (Expression->Text().isEmpty())
        return;
    if (!parser_)
        parser_ = std::make_unique<TParser>();
    try {
        if (changed_)
            Parse();
    } catch (const std::exception &error) {
        ShowError(error.what());
        changed_ = true;
        return;
    }
    // Resolve the variables the expression names, in row order.
    TNameList<bool> &used = parser_->UsedVariables();
    // Counts the used names that found a usable row; it is compared with used.Count() below.
    int resolved = 0;
    std::vector<std::pair<double *, int32_t>> grids;
    for (int i = 0; i < ListView1->Count(); ++i) {
        std::string alias = ListView1->SubItem(i, 2).toUpper().toStdString();
        if (used.IndexOf(alias) < 0 || ListView1->SubItem(i, 0).isEmpty())
            continue;
        const Variable &variable = RowVariable(i);
        if (!variable.grid) {
            parser_->DeleteVariable(alias);
            parser_->SetVariable(alias, variable.value);
            ++resolved;
            continue;
        }
        const auto &open = Desk().OpenGridList;
        // Compares addresses only, so the header is not read unless the grid is still open. A
        // closed grid stays uncounted and ends as an unresolved variable.
        if (std::find(open.begin(), open.end(), variable.header) == open.end())
            continue;
        TNameList<double *> &vars = parser_->Variables();
        int32_t gridId = variable.header->gridId; // the record is packed
        // The slot's address is the key by which GridCalcNodes later finds this grid among the
        // operands.
        grids.emplace_back(vars.Object(vars.IndexOf(alias)), gridId);
        ++resolved;
    }
    bool gridUsed = !grids.empty();

    std::string output, description, zUnitName;
    uint8_t zUnitCode = 0;
    std::vector<GridCalcOperation> nodes;
    std::vector<std::unique_ptr<double>> constants;
    if (gridUsed) {
        if (!GridCalcNodes(*parser_, grids, nodes, constants)) {
            ShowInfo(Tr("MOD, DIV, COTAN and GRIDMATH cannot be used with grids"));
            return;
        }
        TGridMathDlg dialog(this, ExpressionProper());
        // back() needs a non-empty list, which holds here: grids has an entry only if its header
        // was found in OpenGridList.
        const GridHeader *last = Desk().OpenGridList.back();
        dialog.GridFileName->SetText(
            Q(DirectoryPart(last && last->tabPath ? last->tabPath : "") + "GridMath_Result.tab"));
        if (dialog.ShowModal() == forms::mrOk) {
            output = dialog.GridFileName->Text().toStdString();
            std::string ext = QFileInfo(Q(output)).suffix().toLower().toStdString();
            // Adds the extension instead of replacing another one: "out" and "out." become
            // "out.tab", "out.grd" becomes "out.grd.tab", and "OUT.TAB" stays as it is because the
            // test is on lower case.
            if (ext != "tab")
                output = !output.empty() && output.back() == '.' ? output + "tab" : output + ".tab";
            description = dialog.GridDesc->Text().toStdString();
            std::string unit = dialog.cmbZUnitType->Text().toStdString();
            if (unit == Tr("User Defined")) {
                zUnitName = FitName(dialog.eUserType->Text().toStdString());
                zUnitCode = 65;
            } else {
                zUnitName = unit;
                zUnitCode = UnitCodeFromName(unit);
            }
        }
    }
    // "Grid1+k" without a row for k uses two names but resolves one, so the run stops here.
    if (used.Count() != resolved) {
        ShowInfo(Tr("There are unresolved variables"));
        return;
    }
    // An empty name means the save form was cancelled; the calculator stays open with its
    // expression.
    if (gridUsed && output.empty())
        return;
    if (!gridUsed) {
        try {
            // The loop above deleted and set the number variables again, so the expression is set
            // anew before its value is read.
            parser_->SetExpression(ExpressionProper());
            double value = parser_->Value();
            // Three decimals are shown here whatever the desk's DecimalPlaces says; 2.5 appears as
            // 2.500.
            QString text = forms::FloatToStrF(value, forms::ffFixed, 18, 3);
            ShowInfo(Tr("The result is: ") + text.rightJustified(5).toStdString());
        } catch (const std::exception &error) {
            ShowError(error.what());
        }
        changed_ = true;
        return;
    }
    if (RunGrid(nodes, output, description, zUnitName, zUnitCode))
        SetModalResult(forms::mrOk);
}

// Has the library compute and write the grid, then opens and maps it in the host. The nodes must
// be linked and not empty, as GridCalcNodes leaves them when it returns true.
bool TGridMath::RunGrid(std::vector<GridCalcOperation> &nodes, const std::string &output,
                        const std::string &description, const std::string &zUnitName,
                        uint8_t zUnitCode) {
    ShowProgress("Generating new grid from the expression");
    RunLibraryCall([&] {
        return lib::ovGridCalculator(nodes.data(), output.c_str(), description.c_str(),
                                     zUnitName.c_str(), zUnitCode, &ovUpdateProgress);
    });
    HideProgress();
    changed_ = true;
    // The outcome is read from the desk's state, where any code but 0 counts as a failure.
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return false;
    }
    try {
        HostDo("open table " + Quote(output));
        // Asks the host for the name of the table just opened, since that name need not equal the
        // file name.
        std::string table = HostEvalText("TableInfo(0,1)");
        HostDo("map from " + Quote(table));
    } catch (const std::exception &error) {
        // By now the grid has been written, so a host error leaves the file in place and only the
        // opening or mapping is undone by hand.
        ShowError(error.what());
        return false;
    }
    return true;
}

void OpenGridMath() {
    TGridMath calculator(nullptr);
    calculator.ShowModal();
}

namespace {
// The comma expression exists for its side effect: the opener is registered during static
// initialisation, and the constant merely gives the call a place to run.
const bool registered = (RegisterDialogOpener("TGridMath", &OpenGridMath), true);
} // namespace

} // namespace ovdesk
