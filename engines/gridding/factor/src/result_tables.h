// The result tables: plain tables without map objects, a text first column and float value
// columns (matrix tables) or text columns only, rows written as each field followed by a
// TAB, numbers with 8 significant digits. Each job starts and ends the table library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bvtables32.h"

namespace factor {

// The table library started for one job and ended when the object goes.
class TableJob {
public:
    TableJob() { TableLibraryInit(kTableLibraryInitValue); }
    ~TableJob() { TableLibraryTerm(); }
    TableJob(const TableJob &) = delete;
    TableJob &operator=(const TableJob &) = delete;
};

// A table handle closed when the object goes (unless dropped or released).
class OpenTable {
public:
    OpenTable(const char *path, int32_t mode) : handle_(path ? TableOpen(path, mode) : 0) {}
    ~OpenTable() {
        if (handle_)
            TableClose(handle_);
    }
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;
    TableHandle Handle() const { return handle_; }
    bool Drop() {
        const TableHandle h = handle_;
        handle_ = 0;
        return h && TableDrop(h) != 0;
    }

private:
    TableHandle handle_;
};

// A number in 8 significant digits, fixed or exponential as the C library's "%.8g" gives.
std::string Number8(double value);

// Column names the table library takes for names made from grid file names: cut to 31
// bytes, double quotes and control characters turned into "_", and a name repeating an
// earlier one (letter case aside) given a "~n" ending.
std::vector<std::string> TableColumnNames(const std::vector<std::string> &names);

// columnNames[0] names the text label column (width 21), the others the float columns;
// values[r] holds one number per float column. 0, or 497 when the table cannot be written
// (nothing of it is left then).
int32_t WriteMatrixTable(const std::vector<std::string> &columnNames, const char *path,
                         const std::vector<std::string> &rowLabels,
                         const std::vector<std::vector<double>> &values);
// Text columns of width 25; cells[r][c]. 0 or 497 as above.
int32_t WriteTextTable(const std::vector<std::string> &columnNames, const char *path,
                       const std::vector<std::vector<std::string>> &cells);

// Fields first ... last (counted from 0 by TABs, field 0 the first column) of a row (from
// 1) as numbers, double quotes read as blanks. The row text is read into room for every
// field of the row. False when the row cannot be read or holds fewer fields.
bool ReadRowNumbers(TableHandle table, int32_t row, int32_t first, int32_t last, double *out);

// The names of columns 2 ... of an open table (the grid names of a correlation table).
bool ReadValueColumnNames(TableHandle table, std::vector<std::string> *names);

} // namespace factor
