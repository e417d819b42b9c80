// The output tables: created through the table library in the clause's coordinate system with
// bounds around the traced extent, closed on every exit.
#pragma once
#include "bvtables32.h"
#include "result_codes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace isoline {

// (x0, y0) to (x1, y1): the node grid's extent in map units.
struct Extent {
    double x0, y0, x1, y1;
};

class ContourTable {
public:
    ContourTable() = default;
    ~ContourTable();
    ContourTable(const ContourTable &) = delete;
    ContourTable &operator=(const ContourTable &) = delete;

    // A new table at path with one floating column per catalogue number, in the system of
    // the clause; the bounds are the extent grown on every side by the larger of its width
    // and height. 0 or TableFailure().
    ApiErrorCode Create(const char *path, std::initializer_list<int32_t> columnTexts,
                        const std::string &coordSys, const Extent &extent);
    // The same with the columns as given.
    ApiErrorCode Create(const char *path, const std::vector<ColumnDescriptor> &columns,
                        const std::string &coordSys, const Extent &extent);
    // The counter handed with each appended row (the library neither reads nor writes it),
    // counted up after each row.
    void StartRowCounter(int32_t first) { rowCounter_ = first; }
    // Appends a row; 0 or TableFailure().
    ApiErrorCode Append(const std::string &attributes, const TableObject &object);
    // Closes the table: 0, or TableFailure() when its files could not be written.
    ApiErrorCode Close();

private:
    TableHandle handle_ = 0;
    int32_t rowCounter_ = 0;
};

// The smooth flag of every polyline: bit 0 of the 32-bit registry value "smooth plines" under
// the product's key; off when the value is missing or not a number.
bool SmoothPolylines();

} // namespace isoline
