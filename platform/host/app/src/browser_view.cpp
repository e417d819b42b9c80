/*
 * Shows a host table in a Qt grid without loading it whole: rows are read in pages when a cell on
 * them is first asked for, and then kept. Refresh builds a signature from the row count, the table
 * information and the column names, and resets the model only when this has changed or the caller
 * insists. The view owns its model as a Qt child and reports its window number when it gains the
 * focus.
 */
#include "browser_view.h"

#include <QHeaderView>

#include "ovhost/quote.h"

namespace ovhostapp {

BrowserModel::BrowserModel(HostSession &session, std::string table, QObject *parent)
    : QAbstractTableModel(parent), session_(session), table_(std::move(table)) {
    Refresh(true);
}

void BrowserModel::Refresh(bool force) {
    std::vector<std::string> columns = session_.Columns(table_);
    int64_t rows = session_.RowCount(table_);
    std::string signature =
        std::to_string(rows) + "|" +
        session_.Text("TableInfo(" + ovhost::QuoteMB(table_).value_or("\"\"") + ", 9)");
    for (const std::string &c : columns)
        signature += "|" + c;
    if (!force && signature == signature_)
        return;
    // The attached view must be told before and after the change. Columns, row count and pages are
    // replaced together, so no page of the old table is shown under new headings.
    beginResetModel();
    signature_ = signature;
    columns_ = std::move(columns);
    rows_ = rows;
    pages_.clear();
    endResetModel();
}

int BrowserModel::rowCount(const QModelIndex &parent) const {
    // Cells have no children, so a valid parent has no rows. Qt counts rows in an int, so larger
    // tables are cut at its maximum.
    return parent.isValid() ? 0 : static_cast<int>(std::min<int64_t>(rows_, INT32_MAX));
}

int BrowserModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

const std::vector<std::vector<std::string>> &BrowserModel::Page(int64_t page) const {
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        std::vector<std::vector<std::string>> rows;
        std::string error;
        session_.ReadRows(table_, page * kPageRows, kPageRows, &rows, &error);
        it = pages_.emplace(page, std::move(rows)).first;
    }
    return it->second;
}

QVariant BrowserModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    int64_t row = index.row();
    // Division gives the page and the remainder the place on it: with n rows to a page, row n + 2
    // is the third row of page 1.
    const auto &page = Page(row / kPageRows);
    size_t inPage = static_cast<size_t>(row % kPageRows);
    // A page can hold fewer rows than asked for; cells beyond its end stay blank.
    if (inPage >= page.size())
        return {};
    const std::vector<std::string> &values = page[inPage];
    size_t column = static_cast<size_t>(index.column());
    return column < values.size() ? QString::fromStdString(values[column]) : QVariant();
}

QVariant BrowserModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 on screen, although the model counts from 0.
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && static_cast<size_t>(section) < columns_.size()
               ? QString::fromStdString(columns_[static_cast<size_t>(section)])
               : QVariant();
}

BrowserView::BrowserView(HostSession &session, int32_t window, const std::string &table,
                         QWidget *parent)
    : QTableView(parent), window_(window), model_(new BrowserModel(session, table, this)) {
    setObjectName(QString("Browser%1").arg(window));
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void BrowserView::focusInEvent(QFocusEvent *event) {
    emit Activated(window_);
    QTableView::focusInEvent(event);
}

} // namespace ovhostapp
