// A browser window of the host: the rows of its table in a grid, read from the host a page at
// a time as they come into view.
#pragma once
#include <QAbstractTableModel>
#include <QTableView>

#include <map>
#include <string>
#include <vector>

#include "host_session.h"

namespace ovhostapp {

class BrowserModel : public QAbstractTableModel {
    Q_OBJECT
public:
    BrowserModel(HostSession &session, std::string table, QObject *parent = nullptr);

    const std::string &Table() const { return table_; }
    // Reads the table's shape again; the rows are read again when it changed or when forced.
    void Refresh(bool force);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static constexpr int kPageRows = 200;
    const std::vector<std::vector<std::string>> &Page(int64_t page) const;

    HostSession &session_;
    std::string table_;
    std::vector<std::string> columns_;
    int64_t rows_ = 0;
    std::string signature_;
    mutable std::map<int64_t, std::vector<std::vector<std::string>>> pages_;
};

class BrowserView : public QTableView {
    Q_OBJECT
public:
    BrowserView(HostSession &session, int32_t window, const std::string &table,
                QWidget *parent = nullptr);
    int32_t Window() const { return window_; }
    BrowserModel &Model() { return *model_; }
    void Refresh(bool force) { model_->Refresh(force); }

signals:
    void Activated(int32_t window);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    int32_t window_;
    BrowserModel *model_;
};

} // namespace ovhostapp
