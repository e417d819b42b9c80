// The host's document model: open tables (base, query and raster tables), map and browser
// windows, and their links. Tables and windows are owned by the Session (session.h); here
// they only point at each other.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coordsys.h"
#include "geometry.h"
#include "metadata.h"
#include "value.h"

namespace ovhost {

class RasterLayer;

struct Column {
    std::string name;
    uint8_t type = kColumnChar; // the table library's column types
    uint8_t width = 0;
    uint8_t decimals = 0;
};

struct Row {
    std::vector<Value> values;
    GeometryPtr object; // null: the row has no object
};

// TableInfo(t, 3) digits.
enum class TableKind { Base = 1, Query = 2, Raster = 4 };

class Table {
public:
    Table();
    ~Table();

    std::string name; // an identifier
    TableKind kind = TableKind::Base;
    std::string path; // the .tab as opened; empty for queries
    std::string charset = "WindowsLatin1";
    std::vector<Column> columns;
    bool mappable = false;
    CoordSys system; // mappable tables
    bool readOnly = false;
    bool dirty = false; // unsaved edits
    Metadata metadata;  // base and raster tables
    size_t cursor = 0;  // the fetched row, from 1; 0: none

    // Base tables.
    std::vector<Row> rows;
    // Query tables: rows and columns of the base table.
    Table *base = nullptr;
    std::vector<size_t> baseRows;    // row indexes (0-based) of the base
    std::vector<size_t> baseColumns; // column indexes of the base
    // Raster tables.
    std::unique_ptr<RasterLayer> raster;

    size_t RowCount() const;
    // Row r from 0.
    const Value &At(size_t r, size_t c) const;
    GeometryPtr ObjectAt(size_t r) const;
    // The base table's row number (from 1) of row r; the row itself for base tables.
    size_t RowId(size_t r) const;
    // A column index by name (case-insensitive), "Col<j>" counting from 1; -1 when none.
    int FindColumn(std::string_view name) const;
    // The extent of all objects in the table's system.
    Bounds Extent() const;
    // The base table a query reads; the table itself otherwise.
    Table &Root();
    const Table &Root() const;
};

enum class WindowKind { Map = 1, Browser = 2 };

struct Layer {
    Table *table = nullptr;
    bool editable = false;
    bool arrows = false;
};

struct Window {
    int32_t id = 0;
    WindowKind kind = WindowKind::Map;
    double widthInches = 5.0;
    double heightInches = 3.5;
    // Map windows.
    std::vector<Layer> layers; // layer 1 first (drawn last, on top)
    CoordSys system;
    std::string xyUnits; // the keyword of MapperInfo(w, 11)
    double centerX = 0, centerY = 0;
    double zoom = 1; // the window's width in the system's units
    bool displayPosition = false;
    std::string distanceUnits = "m";
    // Browsers.
    Table *table = nullptr;

    // Map extent from centre, zoom and the window's proportions.
    Bounds MapExtent() const;
    // The zoom (the distance across the window at its centre) in a distance unit, and the
    // zoom set from one: Cartesian in projected systems, great-circle along the centre's
    // parallel in longitude/latitude.
    double ZoomIn(std::string_view unit) const;
    void SetZoom(double distance, std::string_view unit);
};

} // namespace ovhost
