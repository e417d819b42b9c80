// One open table: its definition, rows and objects in memory, and the read and write
// systems of its handle. Everything is checked when the table is opened; changes are
// written when it is closed, each file replaced whole.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "map_objects.h"
#include "reprojection.h"
#include "table_files.h"
#include "table_rows.h"

namespace ovtables {

class Table {
public:
    // The .tab path of a table path: a ".tab" extension in any case is kept, another one is
    // replaced, none gets ".tab"; "\" separates folders like "/".
    static std::string TabPath(const std::string &path);

    // Failures leave *code set and return null.
    static std::unique_ptr<Table> Open(const std::string &path, bool write, int32_t *code);
    static std::unique_ptr<Table> Create(const std::string &path,
                                         const std::vector<Column> &columns, const CoordStruct *cs,
                                         int32_t *code);

    const std::string &Path() const { return tabPath_; }
    bool Writable() const { return writable_; }
    const std::vector<Column> &Columns() const { return def_.columns; }
    size_t Rows() const { return rows_.Count(); }
    bool Mappable() const { return def_.mappable; }
    const CoordStruct &System() const { return system_; }
    // The system a table created in cs keeps: what its clause gives back when read. False
    // (kTableBadCoordSys) for a system no table can be made in.
    static bool StoredSystem(const CoordStruct &cs, CoordStruct *stored, std::string *clause,
                             int32_t *code);

    bool ReadRow(size_t row, char *attributes, size_t size, TableObject *object, int32_t *code);
    bool WriteRow(size_t row, const char *attributes, const TableObject *object, int32_t *code);
    bool AppendRow(const char *attributes, const TableObject *object, int32_t *code);
    bool SetReadSystem(const CoordStruct *cs, int32_t *code);
    bool SetSystem(const CoordStruct *cs, int32_t *code);

    // Writes pending changes. False with *code when a file could not be written; the files
    // on disk then stay as they were before.
    bool Flush(int32_t *code);
    // Deletes the table's files (the table must be closed for writing first).
    bool DeleteFiles(int32_t *code) const;

private:
    Table() : rows_(def_.columns) {}
    bool Load(int32_t *code);
    bool LoadObjects(int32_t *code);
    static bool ParseSystem(const std::string &clause, CoordStruct *cs, int32_t *code);
    bool FillObject(size_t index, TableObject *object, int32_t *code);
    // Point `index` in the read system: converted with the other points of its block of
    // rows, the first time one of them is read. Null when that cannot be done now; the point
    // is then converted alone, to the same numbers.
    const double *ReadSystemPoint(size_t index);
    const double *ConvertAndReadSystemPoint(size_t index);
    void ForgetReadPoints();
    // Converts the points of one block of rows into readPoints_ with proj and scratch of the
    // calling thread.
    void ConvertReadBlock(size_t block, const Reprojector &proj, std::vector<double> *scratch);
    // Converts blocks [first, last) on several threads; blocks a thread could not convert
    // stay unmarked.
    void ConvertReadBlocks(size_t first, size_t last, unsigned threads);
    bool ConvertForStore(const TableObject &in, TableObject *out, int32_t *code);

    std::string tabPath_;
    std::string folder_;
    bool writable_ = false;
    bool dirty_ = false;
    TableDefinition def_;
    CoordStruct system_{};
    RowStore rows_;
    ObjectStore objects_;

    std::unique_ptr<Reprojector> read_;  // table -> read system; null: none
    std::unique_ptr<Reprojector> write_; // write system -> table; null: none
    // Points in the read system, two values a row (rows of other objects unused), filled a
    // block of rows at a time; one flag a block.
    std::unique_ptr<double[]> readPoints_;
    std::vector<uint8_t> readBlocks_;
    std::vector<double> readScratch_;
    // Copies of read_ for the other threads converting blocks, kept until the read system
    // changes; readCopiesFailed_: one could not be made, blocks are then converted on the
    // calling thread only.
    std::vector<std::unique_ptr<Reprojector>> readCopies_;
    bool readCopiesFailed_ = false;

    // Arrays of objects handed out; they live until the table is closed.
    std::vector<std::unique_ptr<double[]>> coordArrays_;
    std::vector<std::unique_ptr<TablePart[]>> partArrays_;
    std::vector<std::unique_ptr<char[]>> textArrays_;
    // Scratch for converting objects that are written in another system.
    std::vector<double> convertValues_;
    std::vector<TablePart> convertParts_;
};

} // namespace ovtables
