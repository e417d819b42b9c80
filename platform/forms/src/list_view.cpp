#include "ovforms/list_view.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "ovforms/dictionary.h"

namespace forms {

namespace {
bool Fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}
} // namespace

TListView::TListView(QWidget *parent, const QString &name) : QTreeWidget(parent) {
    setObjectName(name);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (OnSelectItem)
            OnSelectItem(this);
    });
}

void TListView::AddColumn(const QString &englishCaption, int width) {
    captions_ << englishCaption;
    setColumnCount(int(captions_.size()));
    QStringList shown;
    for (const QString &caption : captions_)
        shown << Translate(caption);
    setHeaderLabels(shown);
    setColumnWidth(int(captions_.size()) - 1, width);
}

void TListView::SetShowColumnHeaders(bool on) {
    setHeaderHidden(!on);
}

void TListView::SetMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}

QTreeWidgetItem *TListView::Row(int index) const {
    if (index < 0 || index >= topLevelItemCount())
        throw EListError(index);
    return topLevelItem(index);
}

int TListView::AddItem(const QStringList &texts, intptr_t data) {
    Insert(topLevelItemCount(), texts, data);
    return topLevelItemCount() - 1;
}

void TListView::Insert(int index, const QStringList &texts, intptr_t data) {
    if (index < 0 || index > topLevelItemCount())
        throw EListError(index);
    auto *item = new QTreeWidgetItem(texts.mid(0, std::max(1, columnCount())));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(data));
    insertTopLevelItem(index, item);
}

void TListView::Delete(int index) {
    delete Row(index);
}

void TListView::Clear() {
    clear();
}

QString TListView::SubItem(int index, int column) const {
    return Row(index)->text(column);
}

void TListView::SetSubItem(int index, int column, const QString &text) {
    Row(index)->setText(column, text);
}

intptr_t TListView::ItemData(int index) const {
    return intptr_t(Row(index)->data(0, Qt::UserRole).toLongLong());
}

void TListView::SetItemData(int index, intptr_t data) {
    Row(index)->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(data));
}

int TListView::ItemIndex() const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            return i;
    return -1;
}

void TListView::SetItemIndex(int index) {
    if (index < 0) {
        clearSelection();
        return;
    }
    setCurrentItem(Row(index), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TListView::Selected(int index) const {
    return Row(index)->isSelected();
}

void TListView::SetSelected(int index, bool on) {
    Row(index)->setSelected(on);
}

int TListView::SelCount() const {
    return int(selectedItems().size());
}

void TListView::mouseDoubleClickEvent(QMouseEvent *event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (itemAt(event->pos()) && OnDblClick)
        OnDblClick(this);
}

bool TListView::ScriptSet(const QString &value, QString *error) {
    bool doubleClick = value.startsWith(QLatin1String("dblclick "));
    QString rowsText = doubleClick ? value.mid(9) : value;
    QStringList wanted =
        MultiSelect() && !doubleClick ? rowsText.split(QLatin1Char('|')) : QStringList{rowsText};
    std::vector<int> rows;
    for (const QString &one : wanted) {
        int index = -1;
        bool isNumber = false;
        if (one.startsWith(QLatin1Char('#')))
            index = one.mid(1).toInt(&isNumber);
        if (!isNumber) {
            index = -1;
            for (int i = 0; i < topLevelItemCount() && index < 0; ++i)
                if (topLevelItem(i)->text(0) == one)
                    index = i;
        }
        if (index < 0 || index >= topLevelItemCount())
            return Fail(error, QStringLiteral("no row \"%1\"").arg(one));
        rows.push_back(index);
    }
    if (!isEnabled())
        return Fail(error, QStringLiteral("the list is disabled"));
    clearSelection();
    for (int row : rows)
        topLevelItem(row)->setSelected(true);
    setCurrentItem(topLevelItem(rows.back()), 0, QItemSelectionModel::Current);
    if (doubleClick && OnDblClick)
        OnDblClick(this);
    return true;
}

} // namespace forms
