/*
 * Wraps Qt widgets as form controls that report through settable handlers such as OnClick and
 * OnChange. Captions are kept in English and translated when shown, so Retranslate can start again
 * from the kept text. ScriptSet, where a control has it, lets a script act in place of a user: it
 * takes a value, changes the control so that its handlers run, and returns false with an error
 * text when the value does not fit. Whether a change by the program runs a handler differs: an
 * edit or a check box reports it, a list box holds it back with programChange_ or blocked signals,
 * and a combo box listens to signals that Qt sends for the user's acts.
 */
#include "ovforms/controls.h"

#include "ovforms/dictionary.h"
#include "ovforms/form.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace forms {

namespace {

QString WithoutAccelerator(QString text) {
    // "&&" is set aside as a control character while the single marks are removed, then comes back
    // as one "&": "Save && E&xit" gives "Save & Exit".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A caption's accelerator marks as the platform shows them without a focus control to take
// the accelerator: the marked letter underlined, "&&" one "&".
QString AcceleratorMarkup(const QString &text) {
    // Rich text folds runs of spaces into one unless pre-wrap keeps them.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
            if (text[i] == QLatin1Char('&'))
                html += QStringLiteral("&amp;");
            else
                html += QStringLiteral("<u>") + QString(text[i]).toHtmlEscaped() +
                        QStringLiteral("</u>");
        } else if (c == QLatin1Char('&')) {
            // A mark at the end marks nothing.
        } else if (c == QLatin1Char('\n')) {
            html += QStringLiteral("<br>");
        } else {
            html += QString(c).toHtmlEscaped();
        }
    }
    return html + QStringLiteral("</span>");
}

bool SameCaption(const QString &a, const QString &b) {
    return WithoutAccelerator(a).compare(WithoutAccelerator(b), Qt::CaseInsensitive) == 0;
}

// "#<n>" names an index.
bool IndexValue(const QString &value, int *index) {
    if (!value.startsWith(QLatin1Char('#')))
        return false;
    // A negative number parses as well, so the callers check the range themselves.
    bool ok = false;
    *index = value.mid(1).toInt(&ok);
    return ok;
}

// Returns false so that a ScriptSet can fail in one statement; error may be null when the caller
// wants no text.
bool SetError(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

void SetBackground(QWidget *widget, const QColor &colour) {
    // Base colours the text area of edits and lists, Window the ground of a frame such as a panel.
    // A child widget fills its ground by itself only with autoFillBackground on.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

OVFORMS_API TForm *ParentForm(QWidget *control) {
    // Starts with the control itself, so a form passed in is returned as it is; with nested forms
    // the nearest one wins.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        if (auto *form = qobject_cast<TForm *>(w))
            return form;
    }
    return nullptr;
}

// --- TButton ---

TButton::TButton(QWidget *parent, const QString &name, const QString &caption)
    : QPushButton(parent) {
    setObjectName(name);
    // A push button in a QDialog is auto-default from the start and would take the Enter key once
    // focused; SetDefault turns this on where it is wanted.
    setAutoDefault(false);
    SetCaption(caption);
    connect(this, &QPushButton::clicked, this, &TButton::Clicked);
}

void TButton::SetCaption(const QString &english) {
    caption_ = english;
    setText(Translate(english));
}

void TButton::Retranslate() {
    setText(Translate(caption_));
}

void TButton::SetDefault(bool on) {
    setDefault(on);
    setAutoDefault(on);
}

void TButton::Click() {
    // isVisible is also false when a parent is hidden, so a button on a page that is not shown
    // does nothing here. click() leads to Clicked through the signal.
    if (isEnabled() && isVisible())
        click();
}

void TButton::Clicked() {
    // A swallowed click neither sets the form's modal result nor reaches the handler.
    if (SwallowClick())
        return;
    // The form takes the button's result before the handler runs, so that a handler can
    // keep the form open by setting mrNone again.
    if (TForm *form = ParentForm(this))
        form->SetModalResult(ModalResult);
    if (OnClick)
        OnClick(this);
}

bool TButton::ScriptSet(const QString &, QString *error) {
    if (!isEnabled())
        return SetError(error, QStringLiteral("the button is disabled"));
    click();
    return true;
}

// --- TLabel ---

TLabel::TLabel(QWidget *parent, const QString &name, const QString &caption) : QLabel(parent) {
    setObjectName(name);
    SetCaption(caption);
}

void TLabel::SetCaption(const QString &english) {
    caption_ = english;
    ShowCaption();
}

void TLabel::SetFocusControl(QWidget *control) {
    // ShowCaption picks the text format by buddy(), so the caption must be shown again once the
    // buddy has changed.
    setBuddy(control);
    ShowCaption();
}

void TLabel::Retranslate() {
    ShowCaption();
}

void TLabel::ShowCaption() {
    QString text = Translate(caption_);
    // With a focus control Qt takes the marks as the accelerator itself; without one it
    // would show them as they stand.
    if (buddy() || !text.contains(QLatin1Char('&'))) {
        // Set on each call, as an earlier caption may have left the label in the other format.
        setTextFormat(Qt::PlainText);
        setText(text);
    } else {
        setTextFormat(Qt::RichText);
        setText(AcceleratorMarkup(text));
    }
}

// --- TEdit ---

TEdit::TEdit(QWidget *parent, const QString &name) : QLineEdit(parent) {
    setObjectName(name);
    // textChanged also comes for setText, so OnChange runs for typed and programmed changes alike.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TEdit::SetColor(const QColor &colour) {
    SetBackground(this, colour);
}

void TEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    DoEnter();
}

void TEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    DoExit();
}

void TEdit::DoEnter() {
    if (OnEnter)
        OnEnter(this);
}

void TEdit::DoExit() {
    if (OnExit)
        OnExit(this);
}

bool TEdit::IsEditingShortcut(QKeyEvent *event) {
    // With Ctrl held these keys can carry a control character as text, which would reach
    // OnKeyPress like a typed one. Paste is not among them, so the handler sees it when it has
    // text.
    return event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy) ||
           event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
           event->matches(QKeySequence::Redo);
}

void TEdit::keyPressEvent(QKeyEvent *event) {
    QString text = event->text();
    // Keys without text, such as the arrows, pass the handler by. The handler gets the first
    // character by reference: left alone, the event goes on as it came; set to null, the key is
    // dropped; changed, say from "," to ".", a new event with the same key and modifiers carries
    // the new character.
    if (OnKeyPress && !text.isEmpty() && !IsEditingShortcut(event)) {
        QChar key = text.at(0);
        OnKeyPress(this, key);
        if (key.isNull())
            return;
        if (key != text.at(0)) {
            QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(key));
            QLineEdit::keyPressEvent(&replaced);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

bool TEdit::ScriptSet(const QString &value, QString *error) {
    if (isReadOnly())
        return SetError(error, QStringLiteral("the edit is read-only"));
    // setText moves no focus, so the enter and exit handlers are called by hand around it. A
    // script thus runs OnEnter, OnChange if the text differs, then OnExit, in the order a user's
    // typing gives.
    DoEnter();
    setText(value.left(maxLength()));
    DoExit();
    return true;
}

// --- TMemo ---

TMemo::TMemo(QWidget *parent, const QString &name) : QPlainTextEdit(parent) {
    setObjectName(name);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

QStringList TMemo::Lines() const {
    QString text = toPlainText();
    // split would turn an empty text into one empty line. A text that ends in a newline does have
    // an empty last line, so "a" and a newline are two lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TMemo::SetLines(const QStringList &lines) {
    setPlainText(lines.join(QLatin1Char('\n')));
}

bool TMemo::ScriptSet(const QString &value, QString *error) {
    if (isReadOnly())
        return SetError(error, QStringLiteral("the memo is read-only"));
    setPlainText(value);
    return true;
}

// --- TCheckBox ---

TCheckBox::TCheckBox(QWidget *parent, const QString &name, const QString &caption)
    : QCheckBox(parent) {
    setObjectName(name);
    SetCaption(caption);
    // stateChanged reports a move between the three states whether the user or SetState made it,
    // so OnClick runs for both.
    connect(this, &QCheckBox::stateChanged, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TCheckBox::SetCaption(const QString &english) {
    caption_ = english;
    setText(Translate(english));
}

void TCheckBox::Retranslate() {
    setText(Translate(caption_));
}

TCheckBoxState TCheckBox::State() const {
    switch (checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState state) {
    // Tristate stays on afterwards, so from then on the user's clicks pass through the grey state
    // too.
    if (state == cbGrayed)
        setTristate(true);
    setCheckState(state == cbChecked  ? Qt::Checked
                  : state == cbGrayed ? Qt::PartiallyChecked
                                      : Qt::Unchecked);
}

namespace {
bool TruthValue(const QString &value, bool *on) {
    // Case and surrounding spaces do not count: " Yes " is on. An unknown word returns false and
    // leaves *on as it was.
    QString v = value.trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("on") ||
        v == QLatin1String("yes") || v == QLatin1String("checked")) {
        *on = true;
        return true;
    }
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off") ||
        v == QLatin1String("no") || v == QLatin1String("unchecked")) {
        *on = false;
        return true;
    }
    return false;
}
} // namespace

bool TCheckBox::ScriptSet(const QString &value, QString *error) {
    bool on = false;
    if (!TruthValue(value, &on))
        return SetError(error, QStringLiteral("a check box takes 1 or 0, not \"%1\"").arg(value));
    // A user's click toggles; reaching the wanted state takes one click or none.
    if (isChecked() != on)
        click();
    return true;
}

// --- TRadioButton ---

TRadioButton::TRadioButton(QWidget *parent, const QString &name, const QString &caption)
    : QRadioButton(parent) {
    setObjectName(name);
    SetCaption(caption);
    // Choosing one button of a set toggles two, the old one off and the new one on; the test lets
    // only the new one report.
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on && OnClick)
            OnClick(this);
    });
}

void TRadioButton::SetCaption(const QString &english) {
    caption_ = english;
    setText(Translate(english));
}

void TRadioButton::Retranslate() {
    setText(Translate(caption_));
}

bool TRadioButton::ScriptSet(const QString &value, QString *error) {
    bool on = true;
    // An empty value, or a word TruthValue does not know, simply chooses the button; the words for
    // off are refused.
    if (!value.isEmpty() && TruthValue(value, &on) && !on)
        return SetError(error, QStringLiteral("a radio button is chosen, never cleared"));
    click();
    return true;
}

// --- TGroupBox ---

TGroupBox::TGroupBox(QWidget *parent, const QString &name, const QString &caption)
    : QGroupBox(parent) {
    setObjectName(name);
    SetCaption(caption);
}

void TGroupBox::SetCaption(const QString &english) {
    caption_ = english;
    setTitle(Translate(english));
}

void TGroupBox::Retranslate() {
    setTitle(Translate(caption_));
}

// --- TRadioGroup ---

TRadioGroup::TRadioGroup(QWidget *parent, const QString &name, const QString &caption)
    : QGroupBox(parent), group_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
    setObjectName(name);
    SetCaption(caption);
    // The buttons share the room under the caption evenly, as the forms were laid out for:
    // no gaps between rows and narrow margins, so that a group one row high shows its row.
    layout_->setContentsMargins(8, 0, 8, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    // idToggled also comes for the button turned off, so the test on "on" makes a change of choice
    // run OnClick once. SetItemIndex runs it too, as the signal does not tell who made the change.
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on && OnClick)
            OnClick(this);
    });
}

void TRadioGroup::SetCaption(const QString &english) {
    caption_ = english;
    setTitle(Translate(english));
}

void TRadioGroup::SetItems(const QStringList &englishItems) {
    items_ = englishItems;
    Rebuild();
}

void TRadioGroup::SetColumns(int columns) {
    // At least 1, since Rebuild divides by it.
    columns_ = columns < 1 ? 1 : columns;
    Rebuild();
}

void TRadioGroup::Rebuild() {
    // The choice lives in the buttons, so its index is read before they are deleted. It is kept by
    // position, not by text, and is lost when the new list is too short for it.
    int chosen = ItemIndex();
    for (QRadioButton *button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    // Items fill column by column: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 rows, so items 0
    // to 2 stand in the first column and item 3 is at row 0, column 1.
    int rows = (int(items_.size()) + columns_ - 1) / columns_;
    for (int i = 0; i < items_.size(); ++i) {
        auto *button = new QRadioButton(Translate(items_[i]), this);
        button->setObjectName(objectName() + QLatin1Char('_') + QString::number(i));
        group_->addButton(button, i);
        layout_->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
        buttons_.push_back(button);
    }
    if (chosen >= 0 && chosen < int(buttons_.size())) {
        // Putting the old choice back is not a new choice, so the group's signal is held and
        // OnClick does not run.
        QSignalBlocker block(group_);
        buttons_[size_t(chosen)]->setChecked(true);
    }
}

int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->isChecked())
            return int(i);
    }
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < int(buttons_.size())) {
        buttons_[size_t(index)]->setChecked(true);
        return;
    }
    // Choosing none: an exclusive group cannot uncheck its last button.
    group_->setExclusive(false);
    for (QRadioButton *button : buttons_)
        button->setChecked(false);
    // Must come back on, or several buttons could be chosen at once. The buttons turned off above
    // run no OnClick.
    group_->setExclusive(true);
}

QRadioButton *TRadioGroup::Button(int index) const {
    // The pointer holds until the next Rebuild, which deletes the buttons; SetItems and SetColumns
    // both call it.
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

void TRadioGroup::Retranslate() {
    setTitle(Translate(caption_));
    // New texts go into the buttons already there, which keeps the choice. items_ and buttons_ run
    // in step since Rebuild.
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setText(Translate(items_[int(i)]));
}

bool TRadioGroup::ScriptSet(const QString &value, QString *error) {
    int index = -1;
    if (!IndexValue(value, &index)) {
        for (int i = 0; i < items_.size(); ++i) {
            // The English and the shown caption are both accepted, so a script works in either
            // language. Among equal captions the last one wins, as the search goes on.
            if (SameCaption(items_[i], value) || SameCaption(buttons_[size_t(i)]->text(), value))
                index = i;
        }
    }
    QRadioButton *button = Button(index);
    if (!button)
        return SetError(error, QStringLiteral("no item \"%1\"").arg(value));
    if (!button->isEnabled())
        return SetError(error, QStringLiteral("item \"%1\" is disabled").arg(value));
    button->click();
    return true;
}

// --- TPanel ---

TPanel::TPanel(QWidget *parent, const QString &name, const QString &caption)
    : QFrame(parent), label_(new QLabel(this)) {
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(label_);
    label_->setAlignment(Qt::AlignCenter);
    SetCaption(caption);
}

void TPanel::SetCaption(const QString &english) {
    caption_ = english;
    label_->setText(Translate(english));
}

QString TPanel::Text() const {
    return label_->text();
}

void TPanel::SetColor(const QColor &colour) {
    SetBackground(this, colour);
}

void TPanel::Retranslate() {
    label_->setText(Translate(caption_));
}

// --- TComboBox ---

TComboBox::TComboBox(QWidget *parent, const QString &name, TComboBoxStyle style)
    : QComboBox(parent) {
    setObjectName(name);
    setEditable(style == csDropDown);
    setInsertPolicy(QComboBox::NoInsert);
    // activated and textEdited come from the user's acts, not from setCurrentIndex or setEditText,
    // so a change by the program does not run OnChange.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    if (lineEdit()) {
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            if (OnChange)
                OnChange(this);
        });
    }
}

int TComboBox::AddItem(const QString &text, intptr_t data) {
    int index = count();
    if (sorted_) {
        index = 0;
        // Expects the items to be in order already and goes past equal ones: "b" added to a, B, c
        // lands at 2. The caller needs the returned index, as the item may not be at the end.
        while (index < count() && itemText(index).compare(text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    insertItem(index, text, QVariant::fromValue<qlonglong>(data));
    return index;
}

void TComboBox::Delete(int index) {
    if (index < 0 || index >= count())
        throw EListError(index);
    removeItem(index);
}

void TComboBox::Move(int from, int to) {
    if (from < 0 || from >= count())
        throw EListError(from);
    if (to < 0 || to >= count())
        throw EListError(to);
    if (from == to)
        return;
    // The choice must stay on the same item while the rows shift. With item 2 chosen, moving 0 to
    // 3 makes it 1 and moving 3 to 1 makes it 3; with nothing chosen, -1 falls through the tests
    // unchanged.
    int chosen = currentIndex();
    if (chosen == from)
        chosen = to;
    else if (from < chosen && chosen <= to)
        --chosen;
    else if (to <= chosen && chosen < from)
        ++chosen;
    // Taking the chosen item out would pass the choice to a neighbour on the way.
    QSignalBlocker block(this);
    const QString text = itemText(from);
    const QVariant data = itemData(from);
    // Only text and data go along with the item. The index "to" counts after the removal, so it is
    // the item's final place.
    removeItem(from);
    insertItem(to, text, data);
    setCurrentIndex(chosen);
}

void TComboBox::Clear() {
    clear();
}

QStringList TComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

intptr_t TComboBox::ItemData(int index) const {
    if (index < 0 || index >= count())
        throw EListError(index);
    return intptr_t(itemData(index).toLongLong());
}

void TComboBox::SetText(const QString &text) {
    if (isEditable()) {
        setEditText(text);
        return;
    }
    // Matches the whole text without regard to case; an unknown text gives -1 and so clears the
    // choice.
    setCurrentIndex(findText(text, Qt::MatchFixedString));
}

void TComboBox::SetSorted(bool on) {
    // Turning it off leaves the order as it stands and only stops AddItem from looking for a
    // place.
    sorted_ = on;
    if (on)
        model()->sort(0);
}

void TComboBox::SetColor(const QColor &colour) {
    SetBackground(this, colour);
}

void TComboBox::focusInEvent(QFocusEvent *event) {
    QComboBox::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
}

void TComboBox::focusOutEvent(QFocusEvent *event) {
    QComboBox::focusOutEvent(event);
    if (OnExit)
        OnExit(this);
}

bool TComboBox::ScriptSet(const QString &value, QString *error) {
    int index = -1;
    if (!IndexValue(value, &index))
        index = findText(value, Qt::MatchFixedString);
    // In an editable box a text that is no item counts as typed, even a "#9" past the end.
    // setEditText sends no textEdited, so OnChange is called by hand.
    if (index < 0 || index >= count()) {
        if (!isEditable())
            return SetError(error, QStringLiteral("no item \"%1\"").arg(value));
        setEditText(value);
        if (OnChange)
            OnChange(this);
        return true;
    }
    setCurrentIndex(index);
    // setCurrentIndex does not send activated. Sending it here runs OnChange as a user's choice
    // would, even when the item was already current.
    emit activated(index);
    return true;
}

// --- TListBox ---

TListBox::TListBox(QWidget *parent, const QString &name) : QListWidget(parent) {
    setObjectName(name);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemSelectionChanged, this, &TListBox::UserChanged);
}

void TListBox::UserChanged() {
    // programChange_ is set while SetItemIndex, SetSelected or ScriptSet changes the selection, so
    // that those changes do not look like clicks.
    if (!programChange_ && OnClick)
        OnClick(this);
}

void TListBox::CheckIndex(int index) const {
    if (index < 0 || index >= count())
        throw EListError(index);
}

int TListBox::AddItem(const QString &text, intptr_t data) {
    QSignalBlocker block(this);
    int index = count();
    if (sorted_) {
        index = 0;
        while (index < count() && item(index)->text().compare(text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    insertItem(index, text);
    if (data)
        SetItemData(index, data);
    return index;
}

void TListBox::Insert(int index, const QString &text) {
    QSignalBlocker block(this);
    // An index equal to count() appends. sorted_ is not looked at, so the row goes where the
    // caller says.
    if (index < 0 || index > count())
        throw EListError(index);
    insertItem(index, text);
}

void TListBox::Delete(int index) {
    CheckIndex(index);
    // Removing a selected row changes the selection, which must not reach OnClick. takeItem hands
    // the item over to the caller, hence the delete.
    QSignalBlocker block(this);
    delete takeItem(index);
}

void TListBox::Clear() {
    QSignalBlocker block(this);
    clear();
}

QString TListBox::Item(int index) const {
    CheckIndex(index);
    return item(index)->text();
}

void TListBox::SetItem(int index, const QString &text) {
    CheckIndex(index);
    item(index)->setText(text);
}

QStringList TListBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << item(i)->text();
    return items;
}

int TListBox::IndexOf(const QString &text) const {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

intptr_t TListBox::ItemData(int index) {
    CheckIndex(index);
    return intptr_t(item(index)->data(Qt::UserRole).toLongLong());
}

void TListBox::SetItemData(int index, intptr_t data) {
    CheckIndex(index);
    item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

void TListBox::SetItemIndex(int index) {
    programChange_ = true;
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
    } else {
        // With multi-select the row only becomes the current one and the selected rows stay;
        // otherwise it is selected in place of the old one.
        setCurrentRow(index, MultiSelect() ? QItemSelectionModel::Current
                                           : QItemSelectionModel::ClearAndSelect);
    }
    programChange_ = false;
}

bool TListBox::Selected(int index) const {
    CheckIndex(index);
    return item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool on) {
    CheckIndex(index);
    programChange_ = true;
    item(index)->setSelected(on);
    programChange_ = false;
}

void TListBox::SetMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}

void TListBox::SetSorted(bool on) {
    sorted_ = on;
    if (on)
        sortItems();
}

void TListBox::SetColor(const QColor &colour) {
    SetBackground(this, colour);
}

void TListBox::focusInEvent(QFocusEvent *event) {
    QListWidget::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
}

void TListBox::focusOutEvent(QFocusEvent *event) {
    QListWidget::focusOutEvent(event);
    if (OnExit)
        OnExit(this);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent *event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

void TListBox::mousePressEvent(QMouseEvent *event) {
    QListWidget::mousePressEvent(event);
    QListWidgetItem *under = itemAt(event->position().toPoint());
    const int index = under ? row(under) : -1;
    // Whether a drag may start is settled at the press; -1 means that none is under way, as when
    // CanDrag is not set.
    dragSource_ = index >= 0 && CanDrag && CanDrag(index) ? index : -1;
}

void TListBox::mouseReleaseEvent(QMouseEvent *event) {
    QListWidget::mouseReleaseEvent(event);
    const int source = dragSource_;
    // Cleared before the first way out, so a later release cannot drop the same row again.
    dragSource_ = -1;
    const QPoint at = event->position().toPoint();
    const QRect client = viewport()->rect().adjusted(1, 1, -1, -1);
    if (source < 0 || !client.contains(at) || !OnDragDrop)
        return;
    QListWidgetItem *under = itemAt(at);
    // A release below the last row gives count(), the place behind the end. Both numbers are rows
    // as they stand before the handler moves anything.
    const int target = under ? row(under) : count();
    if (target != source)
        OnDragDrop(source, target);
}

bool TListBox::ScriptGesture(const QString &value, QString *error) {
    if (value.startsWith(QLatin1String("dblclick:"))) {
        // ScriptSet selects the row and runs OnClick first, as the first press of a double click
        // does; a row that cannot be found ends the gesture there.
        const QString one = value.mid(9);
        if (!ScriptSet(one, error))
            return false;
        if (OnDblClick)
            OnDblClick(this);
        return true;
    }
    // "drag:#2>#0" drops row 2 on row 0 and "drag:#2>end" behind the last one; 5 is the length of
    // "drag:". Rows are given by index here, not by text.
    const QStringList ends = value.mid(5).split(QLatin1Char('>'));
    int source = -1, target = -1;
    if (ends.size() != 2 || !IndexValue(ends[0], &source) || source < 0 || source >= count())
        return SetError(error, QStringLiteral("no drag \"%1\"").arg(value));
    if (ends[1] == QLatin1String("end"))
        target = count();
    else if (!IndexValue(ends[1], &target) || target < 0 || target >= count())
        return SetError(error, QStringLiteral("no drop \"%1\"").arg(value));
    if (!CanDrag || !CanDrag(source))
        return true; // the press starts no drag: nothing moves
    if (target != source && OnDragDrop)
        OnDragDrop(source, target);
    return true;
}

bool TListBox::ScriptSet(const QString &value, QString *error) {
    if (value.startsWith(QLatin1String("dblclick:")) || value.startsWith(QLatin1String("drag:")))
        return ScriptGesture(value, error);
    // With multi-select "a|#2" selects two rows, so an item whose text holds "|" can then be named
    // only by its index.
    QStringList wanted = MultiSelect() ? value.split(QLatin1Char('|')) : QStringList{value};
    std::vector<int> rows;
    // The names are resolved before the selection is touched, so one unknown name leaves it as it
    // was. wanted has at least one entry, which rows.back() below relies on.
    for (const QString &one : wanted) {
        int index = -1;
        if (!IndexValue(one, &index))
            index = IndexOf(one);
        if (index < 0 || index >= count())
            return SetError(error, QStringLiteral("no item \"%1\"").arg(one));
        rows.push_back(index);
    }
    // One selection change as the user's click makes it, then OnClick once.
    programChange_ = true;
    clearSelection();
    for (int row : rows)
        item(row)->setSelected(true);
    setCurrentRow(rows.back(), QItemSelectionModel::Current);
    if (!MultiSelect())
        setCurrentRow(rows.back(), QItemSelectionModel::ClearAndSelect);
    programChange_ = false;
    if (OnClick)
        OnClick(this);
    return true;
}

// --- TSpinEdit ---

TSpinEdit::TSpinEdit(QWidget *parent, const QString &name, int minValue, int maxValue)
    : QSpinBox(parent) {
    setObjectName(name);
    setRange(minValue, maxValue);
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TSpinEdit::keyPressEvent(QKeyEvent *event) {
    QString text = event->text();
    if (!text.isEmpty()) {
        QChar c = text.at(0);
        bool printable = c.unicode() >= 0x20 || c.unicode() == 0x08;
        // Drops printable characters other than 0 to 9, such as letters and signs. Control
        // characters like Enter and keys without text go on to Qt.
        if (printable && !(c.isDigit() && c.unicode() < 0x80) && c.unicode() != 0x08)
            return;
    }
    QSpinBox::keyPressEvent(event);
}

bool TSpinEdit::ScriptSet(const QString &value, QString *error) {
    bool ok = false;
    int v = value.trimmed().toInt(&ok);
    if (!ok)
        return SetError(error, QStringLiteral("\"%1\" is not a whole number").arg(value));
    // setValue clamps to the range: 25 with a range of 1 to 10 gives 10, and the script still gets
    // true.
    setValue(v);
    return true;
}

// --- TTabSheet and TPageControl ---

TTabSheet::TTabSheet(TPageControl *pageControl, const QString &name, const QString &caption)
    : QWidget(nullptr), pages_(pageControl) {
    setObjectName(name);
    // Must be set before AddPage, which builds the tabs from the captions. AddPage also puts the
    // page, made without a parent, into the stack, which becomes its parent.
    caption_ = caption;
    pageControl->AddPage(this);
}

void TTabSheet::SetCaption(const QString &english) {
    caption_ = english;
    pages_->RebuildTabs();
}

void TTabSheet::Retranslate() {
    pages_->RebuildTabs();
}

void TTabSheet::SetTabVisible(bool on) {
    // Only the tab goes: the page keeps its index and can still be made active through
    // SetActivePage.
    tabVisible_ = on;
    pages_->RebuildTabs();
}

int TTabSheet::PageIndex() const {
    for (int i = 0; i < pages_->PageCount(); ++i) {
        if (pages_->Pages(i) == this)
            return i;
    }
    return -1;
}

TPageControl::TPageControl(QWidget *parent, const QString &name)
    : QWidget(parent), tabs_(new QTabBar(this)), stack_(new QStackedWidget(this)) {
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabs_);
    layout->addWidget(stack_, 1);
    tabs_->setVisible(false);
    // tabBarClicked comes from the mouse, so setting the tab in RebuildTabs does not return here
    // as a click.
    connect(tabs_, &QTabBar::tabBarClicked, this, &TPageControl::TabClicked);
}

void TPageControl::AddPage(TTabSheet *page) {
    pages_.push_back(page);
    // The first page put into an empty stack becomes the current one, without a call of its
    // OnShow.
    stack_->addWidget(page);
    RebuildTabs();
}

TTabSheet *TPageControl::Pages(int index) const {
    return index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr;
}

TTabSheet *TPageControl::ActivePage() const {
    return qobject_cast<TTabSheet *>(stack_->currentWidget());
}

int TPageControl::ActivePageIndex() const {
    TTabSheet *page = ActivePage();
    return page ? page->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(Pages(index));
}

void TPageControl::SetActivePage(TTabSheet *page) {
    if (!page || page == ActivePage())
        return;
    TTabSheet *old = ActivePage();
    // The stack switches first, so both handlers already find the new page in ActivePage(): OnHide
    // of the old page, then OnShow of the new one. OnChanging and OnChange belong to
    // SelectPageByUser and do not run for a switch by the program.
    stack_->setCurrentWidget(page);
    if (old && old->OnHide)
        old->OnHide(old);
    if (page->OnShow)
        page->OnShow(page);
    RebuildTabs();
}

bool TPageControl::SelectPageByUser(TTabSheet *page) {
    if (!page || page == ActivePage())
        return true;
    bool allow = true;
    // The handler gets allow by reference and can refuse the switch while the old page is still
    // active.
    if (OnChanging)
        OnChanging(this, allow);
    if (!allow) {
        RebuildTabs();
        return false;
    }
    SetActivePage(page);
    if (OnChange)
        OnChange(this);
    return true;
}

void TPageControl::RebuildTabs() {
    // A call that comes in during a rebuild is dropped, as the outer one is still changing tabs_
    // and tabPages_.
    if (rebuilding_)
        return;
    rebuilding_ = true;
    {
        QSignalBlocker block(tabs_);
        while (tabs_->count())
            tabs_->removeTab(0);
        // Maps a tab number to its page, since pages without a tab make the numbers differ: with
        // pages A, B, C and B hidden, tab 1 is C. It must be rebuilt together with the tabs.
        tabPages_.clear();
        for (TTabSheet *page : pages_) {
            if (!page->TabVisible())
                continue;
            tabs_->addTab(Translate(page->Caption()));
            tabPages_.push_back(page);
        }
        for (size_t i = 0; i < tabPages_.size(); ++i) {
            if (tabPages_[i] == ActivePage())
                tabs_->setCurrentIndex(int(i));
        }
    }
    tabs_->setVisible(!tabPages_.empty());
    rebuilding_ = false;
}

void TPageControl::TabClicked(int tab) {
    // A click beside the tabs comes as -1.
    if (tab >= 0 && tab < int(tabPages_.size()))
        SelectPageByUser(tabPages_[size_t(tab)]);
}

bool TPageControl::ScriptSet(const QString &value, QString *error) {
    TTabSheet *page = nullptr;
    int index = -1;
    // "#1" counts pages with and without a tab, so it is not the tab number. Other values are
    // compared with the English caption, the shown caption and the object name, and the last match
    // wins.
    if (IndexValue(value, &index)) {
        page = Pages(index);
    } else {
        for (TTabSheet *candidate : pages_) {
            if (SameCaption(candidate->Caption(), value) ||
                SameCaption(Translate(candidate->Caption()), value) ||
                candidate->objectName() == value)
                page = candidate;
        }
    }
    if (!page)
        return SetError(error, QStringLiteral("no page \"%1\"").arg(value));
    // A user could not click a page that has no tab, so a script is refused as well.
    if (!page->TabVisible())
        return SetError(error, QStringLiteral("page \"%1\" has no tab").arg(value));
    SelectPageByUser(page);
    return true;
}

} // namespace forms
