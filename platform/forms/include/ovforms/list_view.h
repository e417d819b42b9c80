// TListView: a read-only list in report style, one row per item with its caption in the
// first column and sub-items in the others, whole-row selection, optionally several rows
// selected at once, and each item carrying a data word.
//
// OnSelectItem follows every change of the selection (the program's too); OnDblClick a
// double click on a row, which also selects it. The modal driver's value is the rows to
// select, by caption or "#<index>", several separated by "|" in a multiple-selection list;
// "dblclick <row>" selects that row and double-clicks it.
#pragma once
#include "ovforms/controls.h"

#include <QTreeWidget>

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

    bool ScriptSet(const QString &value, QString *error) override;

    TNotifyEvent OnSelectItem, OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QTreeWidgetItem *Row(int index) const; // EListError outside the list
    QStringList captions_;
};

} // namespace forms
