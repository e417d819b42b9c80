/*
 * Writes the classified grid and the coefficient table through the grid and table libraries, and
 * reads coefficient rows back for a later classification. Handles are plain values without an
 * owner object, so each path closes or cancels them before raising. Library failures are collected
 * as return values and turned into a single code per function.
 */
#include "classified_output.h"

#include <cstdio>
#include <cstring>

#include "affinity_codes.h"
#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace affinity {

void WriteClassifiedGrid(const Lattice &lattice, const std::vector<uint8_t> &raster,
                         const std::vector<DictionaryEntry> &dictionary, const std::string &path) {
    // The grid library takes 16-bit sizes; 65536 columns would be cast to 0.
    if (lattice.ncols > 65535 || lattice.nrows > 65535)
        Raise(kGridNotCreated);
    GridHeader *grid = nullptr;
    // The extent runs from the first lattice point to the last: 11 columns of cell 10 from 100 end
    // at 200, not 210.
    const double xmax = lattice.x0 + (lattice.ncols - 1) * lattice.cell;
    const double ymax = lattice.y0 + (lattice.nrows - 1) * lattice.cell;
    if (ovCreateGrid(&grid, path.c_str(), lattice.coordSys.c_str(), lattice.x0, xmax, lattice.y0,
                     ymax, static_cast<uint16_t>(lattice.ncols), static_cast<uint16_t>(lattice.nrows),
                     OV_GRID_CLASSIFIED, 2, "") != 0 ||
        !grid)
        Raise(kGridNotCreated);
    // The library hands out its own number for each entry, so raster values, which are positions
    // in the dictionary, are translated through this array. Each raster value must therefore be
    // below the dictionary size.
    std::vector<uint16_t> index(dictionary.size());
    for (size_t i = 0; i < dictionary.size(); ++i) {
        const DictionaryEntry &e = dictionary[i];
        // Red sits in the lowest byte: 237, 245, 211 gives 0xD3F5ED.
        const uint32_t colour = static_cast<uint32_t>(e.red) | static_cast<uint32_t>(e.green) << 8 |
                                static_cast<uint32_t>(e.blue) << 16;
        if (ovAddGRCDictItem(grid, &index[i], e.label.c_str(), 0, colour) != 0) {
            ovCancelGridCreate(grid);
            Raise(kGridNotCreated);
        }
    }
    std::vector<uint16_t> cells(raster.size());
    for (size_t k = 0; k < raster.size(); ++k)
        cells[k] = index[raster[k]];
    // A failed write skips the finish; both cases end in the same cleanup.
    if (ovWriteGRCBlock(grid, 0, 0, static_cast<uint16_t>(lattice.nrows),
                        static_cast<uint16_t>(lattice.ncols), cells.data()) != 0 ||
        ovFinishGridCreate(grid) != 0) {
        // A finish that failed keeps the record; the cancel deletes the grid file, and the
        // companion of a half-finished grid goes too.
        ovCancelGridCreate(grid);
        std::string tab = path;
        // Only a dot after the last slash starts an extension: run/a.grc becomes run/a.tab, while
        // out.d/grid keeps its full name and gets .tab appended.
        const size_t dot = tab.find_last_of("./");
        if (dot != std::string::npos && tab[dot] == '.')
            tab.resize(dot);
        std::remove((tab + ".tab").c_str());
        Raise(kGridNotCreated);
    }
}

void WriteCoefficientTable(const std::vector<std::string> &names,
                           const std::vector<std::vector<double>> &rows, const std::string &path) {
    std::vector<ColumnDescriptor> columns(names.size());
    for (size_t c = 0; c < names.size(); ++c) {
        // Fields that are not set below stay zero.
        std::memset(&columns[c], 0, sizeof(ColumnDescriptor));
        std::snprintf(columns[c].name, sizeof columns[c].name, "%s", names[c].c_str());
        columns[c].type = kColumnFloat;
    }
    const TableHandle table = TableCreate(path.c_str(), columns.data(),
                                          static_cast<int32_t>(columns.size()), nullptr,
                                          kTableCreateOption);
    if (!table)
        Raise(kTableNotCreated);
    bool written = true;
    for (const std::vector<double> &row : rows) {
        std::string text;
        for (double v : row) {
            char number[40];
            std::snprintf(number, sizeof number, "%.8g", v);
            text += number;
            text += '\t';
        }
        // The call stands before the && so that every row is still attempted after a failure;
        // likewise the table is closed below whatever happened before.
        written = TableAppendRow(table, text.c_str(), nullptr, nullptr) != 0 && written;
    }
    written = TableClose(table) != 0 && written;
    if (!written)
        Raise(kTableNotCreated);
}

std::vector<std::vector<double>> ReadCoefficientTable(const std::string &path, int32_t columns,
                                                      int32_t rows) {
    const TableHandle table = TableOpen(path.c_str(), kTableModeRead);
    if (!table)
        Raise(kStackFailed);
    std::vector<std::vector<double>> out;
    int32_t count = 0;
    // The count is compared only after the row count call has filled it. Additional rows are
    // accepted and ignored, but the column count must match exactly.
    bool fits = TableColumnCount(table, nullptr) == columns && TableRowCount(table, &count) >= 0 &&
                count >= rows;
    // Each row's fields, a number of up to 40 characters and its TAB per column.
    std::vector<char> text(static_cast<size_t>(columns) * 48 + kMIAttrStrSize);
    // The table numbers its rows from 1, as the field lookup below does its columns.
    for (int32_t r = 1; fits && r <= rows; ++r) {
        if (!TableReadRowSized(table, r, text.data(), static_cast<int32_t>(text.size()), nullptr)) {
            fits = false;
            break;
        }
        // Quotes are blanked rather than removed, so the TABs that separate the fields keep their
        // places.
        for (char &ch : text) {
            if (ch == '"')
                ch = ' ';
        }
        std::vector<double> row(static_cast<size_t>(columns));
        for (int32_t c = 0; c < columns; ++c)
            ovGetValueFromMIAttrStr(text.data(), c + 1, &row[static_cast<size_t>(c)]);
        out.push_back(std::move(row));
    }
    // Closed before the result is judged, so a row that could not be read leaves no open table
    // behind.
    TableClose(table);
    if (!fits)
        Raise(kStackFailed);
    return out;
}

} // namespace affinity
