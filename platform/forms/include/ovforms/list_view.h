// TListView: a read-only list in report style, one row per item with its caption in the
// first column and sub-items in the others, whole-row selection, optionally several rows
// selected at once, and each item carrying a data word.
//
// OnSelectItem follows every change of the selection (the program's too); OnDblClick a
// double click on a row, which also selects it. The modal driver's value is the rows to
// select, by caption or "#<index>", several separated by "|" in a multiple-selection list;
// "dblclick <row>" selects that row and double-clicks it.
//
// Report lists of the viewer's kind also carry check boxes (state image 1 unchecked, 2
// checked), an icon and an indentation per row; the list never toggles a check box itself: a
// left click reaches OnItemClick with its point, and the program sets the state. The driver's
// "check <row>" clicks the row's check box and "click <row> <column>" selects the row and
// clicks that cell; OnSelChanging runs before a user's choice moves the selection.
#pragma once
#include "ovforms/controls.h"

#include <QIcon>
#include <QTreeWidget>

#include <vector>

namespace forms {

class OVFORMS_API TListView : public QTreeWidget, public Scriptable {
    Q_OBJECT
public:
    TListView(QWidget *parent, const QString &name);

    // Columns in order; the captions are English and shown translated.
    void AddColumn(const QString &englishCaption, int width);
    void SetShowColumnHeaders(bool on);
    void SetMultiSelect(bool on);
    bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

    int Count() const { return topLevelItemCount(); }
    // The new row's index; texts beyond the columns are ignored.
    int AddItem(const QStringList &texts, intptr_t data = 0);
    void Insert(int index, const QStringList &texts, intptr_t data = 0);
    void Delete(int index);
    void Clear();
    QString Caption(int index) const { return SubItem(index, 0); }
    QString SubItem(int index, int column) const;
    void SetSubItem(int index, int column, const QString &text);
    intptr_t ItemData(int index) const;
    void SetItemData(int index, intptr_t data);

    // The first selected row in list order, -1 when none.
    int ItemIndex() const;
    // Selects only that row (-1: none) and makes it current.
    void SetItemIndex(int index);
    bool Selected(int index) const;
    void SetSelected(int index, bool on);
    int SelCount() const;

    void SetCheckBoxes(bool on) { checkBoxes_ = on; }
    bool CheckBoxes() const { return checkBoxes_; }
    // 0 without check boxes, 1 unchecked, 2 checked.
    int StateImage(int index) const;
    void SetChecked(int index, bool on);
    // Icons of the rows by index into images (-1: none).
    void SetImages(const std::vector<QIcon> &images);
    void SetItemImage(int index, int image);
    int ItemImage(int index) const;
    // Steps of one indentation width in the first column.
    void SetIndent(int index, int indent);
    int Indent(int index) const;

    // Where a point of the viewport lies: the row (-1 none), the column and whether it is on
    // the row's check box or left of it.
    struct HitInfo {
        int item = -1;
        int column = -1;
        bool onStateIcon = false;
    };
    HitInfo HitTest(const QPoint &point) const;
    // A cell in viewport coordinates.
    QRect CellRect(int index, int column) const;

    bool ScriptSet(const QString &value, QString *error) override;

    TNotifyEvent OnSelectItem, OnDblClick, OnSelChanging;
    TEvent<TObject *, const QPoint &> OnItemClick;
    // A key pressed in the list (its virtual-key code) before the list's own handling; a
    // handler that sets the key to 0 keeps it from the list.
    TEvent<TObject *, uint16_t &> OnKeyDown;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    QTreeWidgetItem *Row(int index) const; // EListError outside the list
    QRect CheckRect(int index) const;
    QStringList captions_;
    std::vector<QIcon> images_;
    bool checkBoxes_ = false;
    bool pressOnCheck_ = false;
};

} // namespace forms
