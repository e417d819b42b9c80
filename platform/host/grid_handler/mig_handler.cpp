// The stand-in for the host's grid handler "mig.ghl" (version 2). It reads a small text
// format of its own (README.md): a "grid9" line, keyword lines for the size, extents,
// clause and colour inflections, then "cells" and the values row by row from the north,
// "*" for no value. Cells are loaded at the first read, within what the file can hold.
#include "ovhost/grid_handler.h"
#include "ovwin/export.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace {

// A version of 2 or above makes the caller supply the larger GridHandlerRecordV2. The casts to
// that type further down depend on this number.
constexpr uint16_t kVersion = 2;

// The state behind one open record, kept in handlerState from entry 201 to entry 108. The header
// fields are filled on opening; values and nulls stay empty until LoadCells sets loaded, and then
// hold ncols * nrows items each, row by row.
struct Grid {
    uint32_t ncols = 0, nrows = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::string coordSys;
    std::vector<std::pair<double, uint32_t>> inflections;
    std::string path;
    std::streamoff cellsAt = 0;
    bool loaded = false;
    std::vector<double> values;
    std::vector<uint8_t> nulls;
};

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so a plain char above 127 has to
    // pass through unsigned char.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads one blank-separated token and accepts it only if the whole of it is a number, so "12x"
// fails. from_chars ignores the locale, which keeps the point as decimal separator. Integers may
// be hexadecimal: "0xFF" skips two characters and gives 255, while a bare "0x" is parsed as
// decimal, stops at the x and fails.
template <typename Number> bool ReadNumber(std::istream &in, Number *value) {
    std::string token;
    if (!(in >> token))
        return false;
    int base = 10;
    const char *begin = token.data(), *end = token.data() + token.size();
    if constexpr (std::is_integral_v<Number>) {
        if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
            base = 16;
            begin += 2;
        }
        auto [at, ec] = std::from_chars(begin, end, *value, base);
        return ec == std::errc() && at == end;
    } else {
        auto [at, ec] = std::from_chars(begin, end, *value);
        return ec == std::errc() && at == end;
    }
}

// The header up to the "cells" line; false for a file of another kind.
bool ReadHeader(const char *path, Grid *g) {
    if (!path)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Only the first five characters count, in either case, so more text may follow the word on
    // that line.
    if (!std::getline(in, line) || Lower(line.substr(0, 5)) != "grid9")
        return false;
    bool size = false, rows = false, extents = false;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so a CRLF line still carries its carriage return
        // here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream fields(line);
        std::string key;
        if (!(fields >> key))
            continue;
        key = Lower(key);
        if (key == "cells") {
            // Binary mode makes this a plain byte offset, which LoadCells uses both to seek and to
            // work out how many bytes the cells have. tellg answers -1 on a failed stream, hence
            // the check below.
            g->cellsAt = in.tellg();
            g->path = path;
            // Columns, rows and extents are required, while the clause and the inflections may be
            // absent. Keyword order is free, but "cells" ends the header, so everything else must
            // come before it.
            return size && rows && extents && g->cellsAt >= 0;
        }
        if (key == "columns")
            size = ReadNumber(fields, &g->ncols);
        else if (key == "rows")
            rows = ReadNumber(fields, &g->nrows);
        else if (key == "extents")
            extents = ReadNumber(fields, &g->xmin) && ReadNumber(fields, &g->xmax) &&
                      ReadNumber(fields, &g->ymin) && ReadNumber(fields, &g->ymax);
        else if (key == "coordsys")
        {
            // The 8 is the length of "coordsys". For "coordsys Earth" the search starts at index 8
            // and stops at 9, leaving "Earth". A line with the keyword alone gives an empty
            // clause, which entry 201 passes on as null.
            const size_t at = line.find_first_not_of(" \t", line.find_first_not_of(" \t") + 8);
            g->coordSys = at == std::string::npos ? std::string() : line.substr(at);
        }
        else if (key == "inflection") {
            double value;
            uint32_t colour;
            // The limit is the size of the record's inflection arrays. Entry 201 copies without a
            // check of its own and relies on it.
            if (!ReadNumber(fields, &value) || !ReadNumber(fields, &colour) ||
                g->inflections.size() >= GRID_HANDLER_MAX_INFLECTIONS)
                return false;
            g->inflections.emplace_back(value, colour);
        } else {
            return false;
        }
    }
    return false;
}

// Every cell, once: a file too short for ncols * nrows values (each at least one character
// and a separator) fails before anything is kept.
bool LoadCells(Grid &g) {
    if (g.loaded)
        return true;
    std::ifstream in(g.path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Widened before the product, since two 32-bit sizes can exceed 32 bits.
    const uint64_t cells = uint64_t(g.ncols) * g.nrows;
    // The last value needs no separator, so n values take at least 2n - 1 bytes: 5 bytes such as
    // "1 2 3" allow (5 + 1) / 2 = 3 cells. This bounds the allocation by the file's real size. A
    // file that no longer opens gives size -1 and fails the first test.
    if (size < g.cellsAt || cells > uint64_t(size - g.cellsAt + 1) / 2)
        return false;
    in.seekg(g.cellsAt);
    try {
        g.values.assign(cells, 0);
        g.nulls.assign(cells, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    std::string token;
    for (uint64_t i = 0; i < cells; ++i) {
        if (!(in >> token))
            return false;
        if (token == "*") {
            // The value keeps the 0 from assign; the flag is what tells an empty cell from a real
            // zero.
            g.nulls[i] = 1;
            continue;
        }
        auto [at, ec] = std::from_chars(token.data(), token.data() + token.size(), g.values[i]);
        if (ec != std::errc() || at != token.data() + token.size())
            return false;
    }
    // Set last, so a malformed value leaves the grid unloaded and the next read parses the file
    // again from the start.
    g.loaded = true;
    return true;
}

Grid *StateOf(GridHandlerRecord *record) {
    return record ? static_cast<Grid *>(record->handlerState) : nullptr;
}

} // namespace

extern "C" {

OV_EXPORT int32_t OV_NUMBERED_ENTRY(101)(uint16_t *version) {
    if (!version)
        return 0;
    *version = kVersion;
    return 1;
}

// Parses the header into a temporary and drops it. The cells are not looked at, so a file accepted
// here can still fail at its first cell read.
OV_EXPORT int32_t OV_NUMBERED_ENTRY(102)(const char *path) {
    Grid g;
    return ReadHeader(path, &g) ? 1 : 0;
}

// Opens a grid into a cleared record. The record is written only after the whole header has
// parsed, so a refused file leaves it as it was. A record that already has a handlerState is
// refused, as overwriting it would lose the open grid.
OV_EXPORT int32_t OV_NUMBERED_ENTRY(201)(GridHandlerRecord *record, const char *path) {
    if (!record || record->magic != GRID_HANDLER_RECORD_MAGIC || !record->work ||
        record->work->magic != GRID_HANDLER_WORK_MAGIC || record->handlerState)
        return 0;
    auto g = std::make_unique<Grid>();
    if (!ReadHeader(path, g.get()))
        return 0;
    record->ncols = g->ncols;
    record->nrows = g->nrows;
    record->xmin = g->xmin;
    record->xmax = g->xmax;
    record->ymin = g->ymin;
    record->ymax = g->ymax;
    // Points into the Grid's own string, so the clause is valid until entry 108 and must not be
    // changed while the grid is open.
    record->coordSys = g->coordSys.empty() ? nullptr : g->coordSys.c_str();
    record->inflectionCount = static_cast<int16_t>(g->inflections.size());
    for (size_t i = 0; i < g->inflections.size(); ++i) {
        record->inflectionValues[i] = g->inflections[i].first;
        record->inflectionColours[i] = g->inflections[i].second;
    }
    // Ownership passes to the record here; entry 108 takes it back and deletes the Grid.
    record->handlerState = g.release();
    return 1;
}

// The handler's own use; readers only look it up.
OV_EXPORT int32_t OV_NUMBERED_ENTRY(202)(GridHandlerRecord *) {
    return 0;
}

// The range checks come before LoadCells, so a bad index does not cause the file to be read. The
// first valid read loads every cell and later ones are served from memory.
OV_EXPORT int32_t OV_NUMBERED_ENTRY(204)(GridHandlerRecord *record, uint32_t column, uint32_t row,
                                         double *value, uint8_t *isNull) {
    Grid *g = StateOf(record);
    if (!g || !value || !isNull || column >= g->ncols || row >= g->nrows || !LoadCells(*g))
        return 0;
    // Row 0 is the north row. With 40 columns, column 5 of row 2 is item 2 * 40 + 5 = 85.
    const size_t i = size_t(row) * g->ncols + column;
    *value = g->values[i];
    *isNull = g->nulls[i];
    // The cast works because base is the first member of GridHandlerRecordV2. Cells without a
    // value are counted too; failed reads and reads outside GH_StartRead and GH_EndRead are not.
    auto *v2 = reinterpret_cast<GridHandlerRecordV2 *>(record);
    if (v2->reading)
        ++v2->cellsRead;
    return 1;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(108)(GridHandlerRecord *record) {
    Grid *g = StateOf(record);
    if (!g)
        return 0;
    delete g;
    // With the state cleared, a second close or a late read answers 0, and entry 201 accepts the
    // record again. coordSys is cleared because its text was deleted with the Grid.
    record->handlerState = nullptr;
    record->coordSys = nullptr;
    return 1;
}

OV_EXPORT int32_t GH_StartRead(GridHandlerRecord *record) {
    Grid *g = StateOf(record);
    if (!g)
        return 0;
    auto *v2 = reinterpret_cast<GridHandlerRecordV2 *>(record);
    v2->reading = 1;
    v2->cellsRead = 0;
    return 1;
}

OV_EXPORT int32_t GH_EndRead(GridHandlerRecord *record) {
    Grid *g = StateOf(record);
    if (!g)
        return 0;
    // cellsRead is left alone, so the caller can still take the count after the read has ended;
    // the next GH_StartRead sets it to zero.
    reinterpret_cast<GridHandlerRecordV2 *>(record)->reading = 0;
    return 1;
}

} // extern "C"
