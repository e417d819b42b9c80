// The standard controls of a form, each a Qt widget with the properties and events the
// forms of the system use. Every control is created with its parent, its object name (the
// member's name, which the modal driver addresses) and, where it has one, its English
// caption, which is shown through the active dictionary.
//
// Events follow the framework the forms were written for: a check box's or radio button's
// OnClick also fires when the program changes its state; a combo box's OnChange and a list
// box's OnClick fire for the user's choice only (and for the modal driver's, which acts as
// the user); an edit's OnChange fires for every change of its text.
#pragma once
#include "ovforms/vcl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QGridLayout;
class QStackedWidget;
class QTabBar;

namespace forms {

class TForm;

// The form a control sits on, or null.
OVFORMS_API TForm *ParentForm(QWidget *control);

using TKeyPressEvent = TEvent<TObject *, QChar &>;

class OVFORMS_API TButton : public QPushButton, public Scriptable, public Translatable {
    Q_OBJECT
public:
    TButton(QWidget *parent, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    QString Caption() const { return caption_; }
    // The default button answers Enter; the cancel button answers Escape.
    void SetDefault(bool on);
    bool Default() const { return isDefault(); }
    void SetCancel(bool on) { cancel_ = on; }
    bool Cancel() const { return cancel_; }
    // A click as the user makes it: nothing when disabled or hidden.
    void Click();
    bool ScriptSet(const QString &value, QString *error) override;
    void Retranslate() override;

    int ModalResult = mrNone;
    int Tag = 0;
    TNotifyEvent OnClick;

protected:
    // A derived button that turned the press into something else (a drop-down menu) keeps
    // the click from reaching its form and OnClick.
    virtual bool SwallowClick() { return false; }

private:
    void Clicked();
    QString caption_;
    bool cancel_ = false;
};

class OVFORMS_API TLabel : public QLabel, public Translatable {
    Q_OBJECT
public:
    TLabel(QWidget *parent, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    QString Caption() const { return caption_; }
    // The control that an "&" accelerator of the caption focuses.
    void SetFocusControl(QWidget *control);
    void Retranslate() override;
    int Tag = 0;

private:
    void ShowCaption();
    QString caption_;
};

class OVFORMS_API TEdit : public QLineEdit, public Scriptable {
    Q_OBJECT
public:
    TEdit(QWidget *parent, const QString &name);
    QString Text() const { return text(); }
    void SetText(const QString &value) { setText(value); }
    void SetMaxLength(int length) { setMaxLength(length > 0 ? length : 32767); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    void SetColor(const QColor &colour);
    // Typed into and left, as a user does.
    bool ScriptSet(const QString &value, QString *error) override;

    int Tag = 0;
    TNotifyEvent OnChange, OnEnter, OnExit;
    TKeyPressEvent OnKeyPress;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The editing shortcuts of every text field (select all, copy, cut, undo, redo): their
    // control characters are no typed text for OnKeyPress or a derived edit's filter.
    static bool IsEditingShortcut(QKeyEvent *event);
    // The hooks a derived edit refines; the defaults raise OnEnter and OnExit.
    virtual void DoEnter();
    virtual void DoExit();
};

class OVFORMS_API TMemo : public QPlainTextEdit, public Scriptable {
    Q_OBJECT
public:
    TMemo(QWidget *parent, const QString &name);
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    QString Text() const { return toPlainText(); }
    void SetText(const QString &text) { setPlainText(text); }
    bool ScriptSet(const QString &value, QString *error) override;
    TNotifyEvent OnChange;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class OVFORMS_API TCheckBox : public QCheckBox, public Scriptable, public Translatable {
    Q_OBJECT
public:
    TCheckBox(QWidget *parent, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState state);
    bool ScriptSet(const QString &value, QString *error) override; // "1"/"0", "true"/"false"
    void Retranslate() override;
    int Tag = 0;
    TNotifyEvent OnClick;

private:
    QString caption_;
};

class OVFORMS_API TRadioButton : public QRadioButton, public Scriptable, public Translatable {
    Q_OBJECT
public:
    TRadioButton(QWidget *parent, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    bool ScriptSet(const QString &value, QString *error) override; // any value: choose it
    void Retranslate() override;
    int Tag = 0;
    TNotifyEvent OnClick;

private:
    QString caption_;
};

class OVFORMS_API TGroupBox : public QGroupBox, public Translatable {
    Q_OBJECT
public:
    TGroupBox(QWidget *parent, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    void Retranslate() override;

private:
    QString caption_;
};

// A group of radio buttons made from its item captions; ItemIndex -1 chooses none.
class OVFORMS_API TRadioGroup : public QGroupBox, public Scriptable, public Translatable {
    Q_OBJECT
public:
    TRadioGroup(QWidget *parent, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    void SetItems(const QStringList &englishItems);
    QStringList Items() const { return items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    void SetColumns(int columns);
    QRadioButton *Button(int index) const;
    // The item's English or shown caption, or "#<index>".
    bool ScriptSet(const QString &value, QString *error) override;
    void Retranslate() override;
    TNotifyEvent OnClick;

private:
    void Rebuild();
    QString caption_;
    QStringList items_;
    std::vector<QRadioButton *> buttons_;
    QButtonGroup *group_;
    QGridLayout *layout_;
    int columns_ = 1;
};

class OVFORMS_API TPanel : public QFrame, public Translatable {
    Q_OBJECT
public:
    TPanel(QWidget *parent, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    QString Caption() const { return caption_; }
    // The caption as shown (values written into panels are not dictionary keys).
    QString Text() const;
    void SetColor(const QColor &colour);
    void Retranslate() override;

private:
    QString caption_;
    QLabel *label_;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class OVFORMS_API TComboBox : public QComboBox, public Scriptable {
    Q_OBJECT
public:
    TComboBox(QWidget *parent, const QString &name, TComboBoxStyle style = csDropDownList);
    int AddItem(const QString &text, intptr_t data = 0);
    // Throws EListError for an index outside the list.
    void Delete(int index);
    // The item at from, with its data, put at to; the chosen item stays chosen wherever it
    // ends up. No OnChange: the choice is the same.
    void Move(int from, int to);
    void Clear();
    int Count() const { return count(); }
    QString Item(int index) const { return itemText(index); }
    QStringList Items() const;
    intptr_t ItemData(int index) const;
    int IndexOf(const QString &text) const { return findText(text, Qt::MatchFixedString); }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    QString Text() const { return currentText(); }
    void SetText(const QString &text);
    void SetSorted(bool on);
    void SetColor(const QColor &colour);
    // An item's text or "#<index>"; an editable combo takes any text.
    bool ScriptSet(const QString &value, QString *error) override;
    int Tag = 0;
    TNotifyEvent OnChange, OnEnter, OnExit;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool sorted_ = false;
};

class OVFORMS_API TListBox : public QListWidget, public Scriptable {
    Q_OBJECT
public:
    TListBox(QWidget *parent, const QString &name);
    int AddItem(const QString &text, intptr_t data = 0);
    void Insert(int index, const QString &text);
    virtual void Delete(int index);
    virtual void Clear();
    int Count() const { return count(); }
    QString Item(int index) const;
    void SetItem(int index, const QString &text);
    QStringList Items() const;
    int IndexOf(const QString &text) const;
    virtual intptr_t ItemData(int index);
    virtual void SetItemData(int index, intptr_t data);
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    bool Selected(int index) const;
    void SetSelected(int index, bool on);
    int SelCount() const { return int(selectedItems().size()); }
    void SetMultiSelect(bool on);
    // Extended selection, or the mode in which a click toggles an item.
    bool MultiSelect() const {
        return selectionMode() == QAbstractItemView::ExtendedSelection ||
               selectionMode() == QAbstractItemView::MultiSelection;
    }
    void SetSorted(bool on);
    void SetColor(const QColor &colour);
    // Items by text or "#<index>"; several separated by "|" in a multiple-choice list.
    // "dblclick:#<index>" chooses the item and double-clicks it; "drag:#<from>>#<to>" (or
    // ">end", below the last item) presses on one item and releases on the other.
    bool ScriptSet(const QString &value, QString *error) override;
    int Tag = 0;
    TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit;
    // Dragging an item inside the list: a press on an item for which CanDrag answers true
    // starts a drag; a release strictly inside the client area reports the item under it
    // (Count() below the last item) to OnDragDrop. A release anywhere ends the drag.
    std::function<bool(int index)> CanDrag;
    std::function<void(int source, int target)> OnDragDrop;

protected:
    // Throws EListError for an index outside the list.
    void CheckIndex(int index) const;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool programChange_ = false;

private:
    void UserChanged();
    bool ScriptGesture(const QString &value, QString *error);
    bool sorted_ = false;
    int dragSource_ = -1;
};

// An integer spin edit; the keyboard gives digits and backspace only.
class OVFORMS_API TSpinEdit : public QSpinBox, public Scriptable {
    Q_OBJECT
public:
    TSpinEdit(QWidget *parent, const QString &name, int minValue = 0, int maxValue = 100);
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    void SetMinValue(int v) { setMinimum(v); }
    void SetMaxValue(int v) { setMaximum(v); }
    bool ScriptSet(const QString &value, QString *error) override;
    TNotifyEvent OnChange;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TPageControl;

// One page of a page control. A page whose TabVisible is false has no tab: a wizard keeps
// every tab hidden and moves between its pages with ActivePage.
class OVFORMS_API TTabSheet : public QWidget, public Translatable {
    Q_OBJECT
public:
    TTabSheet(TPageControl *pageControl, const QString &name, const QString &caption = {});
    void SetCaption(const QString &english);
    QString Caption() const { return caption_; }
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool on);
    int PageIndex() const;
    TPageControl *PageControl() const { return pages_; }
    void Retranslate() override;
    int HelpContext = 0;
    TNotifyEvent OnShow, OnHide;

private:
    TPageControl *pages_;
    QString caption_;
    bool tabVisible_ = true;
};

class OVFORMS_API TPageControl : public QWidget, public Scriptable {
    Q_OBJECT
public:
    TPageControl(QWidget *parent, const QString &name);
    int PageCount() const { return int(pages_.size()); }
    TTabSheet *Pages(int index) const;
    TTabSheet *ActivePage() const;
    // Program changes raise neither OnChanging nor OnChange.
    void SetActivePage(TTabSheet *page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    // A tab chosen by the user: OnChanging may refuse; then OnChange.
    bool SelectPageByUser(TTabSheet *page);
    // A page's English or shown caption, or "#<index>".
    bool ScriptSet(const QString &value, QString *error) override;

    TNotifyEvent OnChange;
    TEvent<TObject *, bool &> OnChanging;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet *page);
    void RebuildTabs();
    void TabClicked(int tab);
    std::vector<TTabSheet *> pages_;
    std::vector<TTabSheet *> tabPages_; // pages that have a tab, in tab order
    QTabBar *tabs_;
    QStackedWidget *stack_;
    bool rebuilding_ = false;
};

} // namespace forms
