// The entry points of bvtables32: the handle table, the library's last error, and the
// numbered exports that forward to the named ones.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "bvtables32.h"
#include "crs_data.h"
#include "datum_services.h"
#include "library_lock.h"
#include "ovwin/export.h"
#include "reprojection.h"
#include "table.h"

using ovtables::Table;

namespace {

// Each thread sees its own last failure. Successful calls do not reset the code, so it says
// something only right after a call that reported failure.
thread_local int32_t tLastError = kTableOk;

// Every call runs under one lock: tables are used from one thread at a time anyway, and
// the lock keeps the handle table whole if they are not.
ovtables::LibraryLock gLock;
// The map owns the tables. A pointer from Find holds only while the lock is held and the entry has
// not been erased.
std::map<TableHandle, std::unique_ptr<Table>> gTables;
// Numbering starts at 1 because 0 is the failure result. Numbers are not reused, so a handle kept
// after TableClose is refused instead of reaching another table.
TableHandle gNextHandle = 1;
int gStarts = 0;

// Returns 0 so that an export can record the code and fail in one statement; the 0 also converts
// to a failed TableHandle.
int16_t Fail(int32_t code) {
    tLastError = code;
    return 0;
}

// Records the error itself, so callers only have to return their failure value on null.
Table *Find(TableHandle handle) {
    auto it = gTables.find(handle);
    if (it == gTables.end()) {
        tLastError = kTableBadHandle;
        return nullptr;
    }
    return it->second.get();
}

// weakly_canonical also accepts a path whose last parts do not exist yet, which TableCreate needs.
// If it fails, the path is compared as it was given.
std::string Canonical(const std::string &tabPath) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(tabPath, ec);
    return ec ? tabPath : p.string();
}

// A handle that writes the same table. Readers keep what they read when they opened it, and
// a writer replaces the files whole when it closes, so only two writers exclude each other.
bool WrittenElsewhere(const std::string &tabPath) {
    std::string key = Canonical(tabPath);
    for (const auto &[handle, table] : gTables) {
        if (table->Writable() && Canonical(table->Path()) == key)
            return true;
    }
    return false;
}

TableHandle Register(std::unique_ptr<Table> table) {
    // When the numbers are used up the table is not registered, and the unique_ptr destroys it on
    // return.
    if (gNextHandle == INT32_MAX) {
        tLastError = kTableOutOfMemory;
        return 0;
    }
    TableHandle h = gNextHandle++;
    gTables.emplace(h, std::move(table));
    return h;
}

// Conversions between pairs of systems, most recently used first. Callers convert layer
// after layer, or tile after tile, between the same few pairs; building a PROJ operation
// costs far more than converting a handful of points. A PROJ operation serves one thread, so
// each thread keeps its own.
struct Conversion {
    // Part of the key, because the same pair of records can lead to a different source system in
    // the two modes.
    bool asRead;      // `from` is the system a table made in it keeps
    CoordStruct from; // as the caller gave them
    CoordStruct to;
    std::unique_ptr<ovtables::Reprojector> proj;
};
constexpr size_t kKeptConversions = 8;
thread_local std::vector<Conversion> tConversions;

Conversion *FindConversion(bool asRead, const CoordStruct &from, const CoordStruct &to) {
    for (size_t i = 0; i < tConversions.size(); ++i) {
        Conversion &c = tConversions[i];
        // Compares the bytes of the records, not their meaning. Records that differ in an unused
        // byte merely get a conversion of their own, while a hit is sure to have been built from
        // identical input.
        if (c.asRead == asRead && std::memcmp(&c.from, &from, sizeof from) == 0 &&
            std::memcmp(&c.to, &to, sizeof to) == 0) {
            // Brings the hit to the front and moves the ones before it back by one: with A B C D
            // and i = 2 the order becomes C A B D.
            std::rotate(tConversions.begin(), tConversions.begin() + static_cast<long>(i),
                        tConversions.begin() + static_cast<long>(i) + 1);
            return &tConversions.front();
        }
    }
    return nullptr;
}

// xy holds two values per point, hence 2 * n. With n = 0 the result is true.
bool AllFinite(const double *xy, size_t n) {
    for (size_t i = 0; i < 2 * n; ++i) {
        if (!std::isfinite(xy[i]))
            return false;
    }
    return true;
}

// Converts n points from one system to another. As read, the points convert exactly as
// they would through a table made in `from`, its points appended and read back in `to`:
// the table's system is what its clause gives back, a point that is not finite is refused
// before anything is converted, and the points from the first that cannot be converted on
// stay as they were.
int16_t ConvertPoints(bool asRead, const CoordStruct &from, const CoordStruct &to, size_t n,
                      double *xy) {
    Conversion *c = FindConversion(asRead, from, to);
    if (!c) {
        int32_t code = kTableOk;
        CoordStruct source = from;
        std::string clause;
        // StoredSystem replaces source, but the entry is kept under from, the record the caller
        // passed; otherwise the next call with the same record would not find it.
        if (asRead && !Table::StoredSystem(from, &source, &clause, &code))
            return Fail(code);
        // Comes after the check of the system and before the operation is built, which settles the
        // error reported when several things are wrong.
        if (asRead && !AllFinite(xy, n))
            return Fail(kTableBadObject);
        auto proj = std::make_unique<ovtables::Reprojector>();
        if (!proj->Init(source, to, ovcrs::ProgramCrsData(), &code))
            return Fail(code);
        // The last entry is the one unused for longest, since each hit moves to the front.
        // Removing it before the insertion keeps the list at eight at most.
        if (tConversions.size() == kKeptConversions)
            tConversions.pop_back();
        // Only a conversion whose Init succeeded is kept, so a failing pair is tried afresh on
        // each call.
        tConversions.insert(tConversions.begin(), Conversion{asRead, from, to, std::move(proj)});
        c = &tConversions.front();
    } else if (asRead && !AllFinite(xy, n)) {
        return Fail(kTableBadObject);
    }
    // Anything less than n converted points is a failure, yet the points before the first bad one
    // stay converted in xy.
    if (asRead)
        return c->proj->TransformUntilFailure(xy, n) == n ? 1 : Fail(kTableReprojectionFailed);
    return c->proj->Transform(xy, n) ? 1 : Fail(kTableReprojectionFailed);
}

// No exception leaves the library: running out of memory is a failure like any other.
template <typename Result, typename Body> Result Guard(Result failure, Body body) {
    // The lock lives inside the try block, so it is released before a handler runs; the handlers
    // write only the thread's own tLastError. Exceptions other than bad_alloc are reported as
    // kTableBadArgument. The failure value is a parameter because TableRowCount needs -1 where the
    // others use 0.
    try {
        std::lock_guard<ovtables::LibraryLock> lock(gLock);
        return body();
    } catch (const std::bad_alloc &) {
        tLastError = kTableOutOfMemory;
    } catch (...) {
        tLastError = kTableBadArgument;
    }
    return failure;
}

} // namespace

extern "C" {

// Only counts the start; the argument is ignored, and no other call checks that this one was made.
OV_EXPORT int16_t TableLibraryInit(uint32_t) {
    return Guard<int16_t>(0, [] {
        ++gStarts;
        return int16_t{1};
    });
}

// Surplus calls leave the count at 0. Open tables are neither flushed nor closed here, so each
// handle still needs its TableClose.
OV_EXPORT int16_t TableLibraryTerm(void) {
    return Guard<int16_t>(0, [] {
        if (gStarts > 0)
            --gStarts;
        return int16_t{1};
    });
}

OV_EXPORT TableHandle TableOpen(const char *path, int32_t mode) {
    return Guard<TableHandle>(0, [&]() -> TableHandle {
        if (!path || !*path || (mode != kTableModeRead && mode != kTableModeReadWrite))
            return Fail(kTableBadArgument);
        bool write = mode == kTableModeReadWrite;
        std::string tabPath = Table::TabPath(path);
        // Asked only for writing; reading a table that another handle is writing is allowed.
        if (write && WrittenElsewhere(tabPath))
            return Fail(kTableBusy);
        int32_t code = kTableOk;
        std::unique_ptr<Table> table = Table::Open(tabPath, write, &code);
        if (!table)
            return Fail(code);
        return Register(std::move(table));
    });
}

OV_EXPORT int16_t TableClose(TableHandle handle) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        auto it = gTables.find(handle);
        if (it == gTables.end())
            return Fail(kTableBadHandle);
        int32_t code = kTableOk;
        // Flush must run before the erase destroys the table, and its code is kept for the result.
        // The handle is gone even if writing failed, so a second TableClose gives kTableBadHandle.
        bool written = it->second->Flush(&code);
        gTables.erase(it);
        return written ? 1 : Fail(code);
    });
}

// Needs no lock because it reads only the calling thread's value.
OV_EXPORT int32_t TableLastError(void) {
    return tLastError;
}

OV_EXPORT int32_t TableColumnCount(TableHandle handle, int32_t *count) {
    return Guard<int32_t>(0, [&]() -> int32_t {
        // Set first, so the caller gets a defined count even when the handle is bad.
        if (count)
            *count = 0;
        Table *t = Find(handle);
        if (!t)
            return 0;
        int32_t n = static_cast<int32_t>(t->Columns().size());
        if (count)
            *count = n;
        return n;
    });
}

// No size is passed: the array must have room for as many descriptors as TableColumnCount reports.
OV_EXPORT int16_t TableColumnInfo(TableHandle handle, ColumnDescriptor *columns) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        Table *t = Find(handle);
        if (!t)
            return 0;
        if (!columns)
            return Fail(kTableBadArgument);
        for (size_t i = 0; i < t->Columns().size(); ++i)
            columns[i] = t->Columns()[i].Descriptor();
        return 1;
    });
}

OV_EXPORT int16_t TableCoordSys(TableHandle handle, CoordStruct *cs) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        Table *t = Find(handle);
        if (!t)
            return 0;
        if (!cs)
            return Fail(kTableBadArgument);
        // Cleared before the Mappable test, so a table without map objects leaves an empty record
        // together with kTableNotMappable.
        std::memset(cs, 0, sizeof *cs);
        if (!t->Mappable())
            return Fail(kTableNotMappable);
        *cs = t->System();
        return 1;
    });
}

// Fails with -1 because 0 is a valid number of rows.
OV_EXPORT int32_t TableRowCount(TableHandle handle, int32_t *rows) {
    return Guard<int32_t>(-1, [&]() -> int32_t {
        if (rows)
            *rows = 0;
        Table *t = Find(handle);
        if (!t)
            return -1;
        int32_t n = static_cast<int32_t>(t->Rows());
        if (rows)
            *rows = n;
        return n;
    });
}

OV_EXPORT int16_t TableReadRowSized(TableHandle handle, int32_t row, char *attributes, int32_t size,
                                    TableObject *object) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        Table *t = Find(handle);
        if (!t)
            return 0;
        // The size matters only when attributes are wanted; with a null attributes it is not
        // checked.
        if (attributes && size < 1)
            return Fail(kTableBadArgument);
        int32_t code = kTableOk;
        // Rows count from 1. The test comes before the cast, which would turn a negative row into
        // a huge one, and since ReadRow is then skipped, code is still kTableOk and the error must
        // be chosen by row.
        if (row < 1 || !t->ReadRow(static_cast<size_t>(row), attributes, static_cast<size_t>(size),
                                   object, &code))
            return Fail(row < 1 ? kTableRowOutOfRange : code);
        return 1;
    });
}

// For callers that pass no size: attributes must have room for kMIAttrStrSize characters. The lock
// is taken in TableReadRowSized, not here as well.
OV_EXPORT int16_t TableReadRow(TableHandle handle, int32_t row, char *attributes,
                               TableObject *object) {
    return TableReadRowSized(handle, row, attributes, kMIAttrStrSize, object);
}

OV_EXPORT int16_t TableWriteRow(TableHandle handle, int32_t row, const char *attributes,
                                const TableObject *object) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        Table *t = Find(handle);
        if (!t)
            return 0;
        int32_t code = kTableOk;
        // Row numbers are checked as in TableReadRowSized: below 1 WriteRow is not called and the
        // error is kTableRowOutOfRange.
        if (row < 1 || !t->WriteRow(static_cast<size_t>(row), attributes, object, &code))
            return Fail(row < 1 ? kTableRowOutOfRange : code);
        return 1;
    });
}

// The last argument is accepted but ignored. The new table is registered at once, so the caller
// goes on with the returned handle and must end it with TableClose or TableDrop.
OV_EXPORT TableHandle TableCreate(const char *path, const ColumnDescriptor *columns, int32_t count,
                                  const CoordStruct *cs, int32_t) {
    return Guard<TableHandle>(0, [&]() -> TableHandle {
        std::vector<ovtables::Column> list;
        if (!path || !*path || !ovtables::MakeColumns(columns, count, &list))
            return Fail(kTableBadArgument);
        std::string tabPath = Table::TabPath(path);
        // Checked before Create, so a table that another handle is still writing is not replaced
        // underneath it.
        if (WrittenElsewhere(tabPath))
            return Fail(kTableBusy);
        int32_t code = kTableOk;
        std::unique_ptr<Table> table = Table::Create(tabPath, list, cs, &code);
        if (!table)
            return Fail(code);
        return Register(std::move(table));
    });
}

// The last argument is neither read nor written, so a caller cannot learn the row count from it;
// TableRowCount gives that.
OV_EXPORT int16_t TableAppendRow(TableHandle handle, const char *attributes,
                                 const TableObject *object, int32_t *) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        Table *t = Find(handle);
        if (!t)
            return 0;
        int32_t code = kTableOk;
        if (!t->AppendRow(attributes, object, &code))
            return Fail(code);
        return 1;
    });
}

// Unlike in TableCoordSys, cs is handed on without a null check; the decision lies with
// SetReadSystem.
OV_EXPORT int16_t TableSetReadCoordSys(TableHandle handle, const CoordStruct *cs) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        Table *t = Find(handle);
        if (!t)
            return 0;
        int32_t code = kTableOk;
        if (!t->SetReadSystem(cs, &code))
            return Fail(code);
        return 1;
    });
}

OV_EXPORT int16_t TableSetCoordSys(TableHandle handle, const CoordStruct *cs) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        Table *t = Find(handle);
        if (!t)
            return 0;
        int32_t code = kTableOk;
        if (!t->SetSystem(cs, &code))
            return Fail(code);
        return 1;
    });
}

OV_EXPORT int16_t TableDrop(TableHandle handle) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        auto it = gTables.find(handle);
        if (it == gTables.end())
            return Fail(kTableBadHandle);
        // The table leaves the map before its files are deleted, so the handle is invalid
        // afterwards even if DeleteFiles fails. Flush is not called, in contrast to TableClose.
        std::unique_ptr<Table> table = std::move(it->second);
        gTables.erase(it);
        int32_t code = kTableOk;
        if (!table->DeleteFiles(&code))
            return Fail(code);
        return 1;
    });
}

// A result of 0 with kTableUnknownDatum still fills the block: it is marked kDatumNoValues and
// carries the number in dx, so it can be written back to a clause.
OV_EXPORT int16_t DatumParameters(int16_t datum, DatumBlock *block) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        if (!block)
            return Fail(kTableBadArgument);
        return ovtables::FillDatumBlock(datum, block) ? 1 : Fail(kTableUnknownDatum);
    });
}

OV_EXPORT int16_t CompleteCoordStruct(CoordStruct *cs) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        if (!cs)
            return Fail(kTableBadArgument);
        return ovtables::CompleteRecord(cs, ovcrs::ProgramCrsData()) ? 1 : Fail(kTableBadCoordSys);
    });
}

OV_EXPORT int16_t TableReprojectPoints(const CoordStruct *from, const CoordStruct *to, int32_t n,
                                       double *xy) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        // n counts points, so xy must hold 2 * n values. A null xy is accepted when n is 0.
        if (!from || !to || n < 0 || (n > 0 && !xy))
            return Fail(kTableBadArgument);
        return ConvertPoints(false, *from, *to, static_cast<size_t>(n), xy);
    });
}

// Takes the same arguments as TableReprojectPoints but treats from as the system of a table, so
// points that are not finite are refused and a failure leaves the earlier points converted.
OV_EXPORT int16_t TableConvertPointsAsRead(const CoordStruct *from, const CoordStruct *to,
                                           int32_t n, double *xy) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        if (!from || !to || n < 0 || (n > 0 && !xy))
            return Fail(kTableBadArgument);
        return ConvertPoints(true, *from, *to, static_cast<size_t>(n), xy);
    });
}

OV_EXPORT int16_t TableProjDefinition(const CoordStruct *cs, char *text, int32_t size) {
    return Guard<int16_t>(0, [&]() -> int16_t {
        if (!cs || !text || size < 1)
            return Fail(kTableBadArgument);
        std::string definition;
        int32_t code = kTableOk;
        if (!ovtables::ProjDefinition(*cs, ovcrs::ProgramCrsData(), &definition, &code))
            return Fail(code);
        // size includes the terminating zero: a definition of 20 characters needs at least 21. If
        // it does not fit, text is left untouched.
        if (definition.size() + 1 > static_cast<size_t>(size))
            return Fail(kTableRowTooLong);
        std::memcpy(text, definition.c_str(), definition.size() + 1);
        return 1;
    });
}

// The same entry points by number.
OV_EXPORT int16_t OV_NUMBERED_ENTRY(102)(TableHandle h) {
    return TableClose(h);
}
// option is passed on only to keep the signature; TableCreate ignores it.
OV_EXPORT TableHandle OV_NUMBERED_ENTRY(106)(const char *path, const ColumnDescriptor *columns,
                                             int32_t count, const CoordStruct *cs, int32_t option) {
    return TableCreate(path, columns, count, cs, option);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(110)(TableHandle h) {
    return TableDrop(h);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(113)(TableHandle h, int32_t row, char *attributes,
                                         TableObject *object) {
    return TableReadRow(h, row, attributes, object);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(115)(TableHandle h, ColumnDescriptor *columns) {
    return TableColumnInfo(h, columns);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(116)(TableHandle h, CoordStruct *cs) {
    return TableCoordSys(h, cs);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(118)(int16_t datum, DatumBlock *block) {
    return DatumParameters(datum, block);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(119)(CoordStruct *cs) {
    return CompleteCoordStruct(cs);
}
// Like the named function it takes no lock, and it must be called on the thread whose call failed.
OV_EXPORT int32_t OV_NUMBERED_ENTRY(121)(void) {
    return TableLastError();
}
OV_EXPORT int32_t OV_NUMBERED_ENTRY(125)(TableHandle h, int32_t *count) {
    return TableColumnCount(h, count);
}
OV_EXPORT int32_t OV_NUMBERED_ENTRY(127)(TableHandle h, int32_t *rows) {
    return TableRowCount(h, rows);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(133)(uint32_t value) {
    return TableLibraryInit(value);
}
// rowCounter is left unchanged, as in TableAppendRow.
OV_EXPORT int16_t OV_NUMBERED_ENTRY(134)(TableHandle h, const char *attributes,
                                         const TableObject *object, int32_t *rowCounter) {
    return TableAppendRow(h, attributes, object, rowCounter);
}
OV_EXPORT TableHandle OV_NUMBERED_ENTRY(135)(const char *path, int32_t mode) {
    return TableOpen(path, mode);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(142)(void) {
    return TableLibraryTerm();
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(143)(TableHandle h, int32_t row, const char *attributes,
                                         const TableObject *object) {
    return TableWriteRow(h, row, attributes, object);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(144)(TableHandle h, const CoordStruct *cs) {
    return TableSetReadCoordSys(h, cs);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(145)(TableHandle h, const CoordStruct *cs) {
    return TableSetCoordSys(h, cs);
}
// The form with a buffer size; entry 113 reads the same row but assumes kMIAttrStrSize.
OV_EXPORT int16_t OV_NUMBERED_ENTRY(146)(TableHandle h, int32_t row, char *attributes, int32_t size,
                                         TableObject *object) {
    return TableReadRowSized(h, row, attributes, size, object);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(147)(const CoordStruct *from, const CoordStruct *to, int32_t n,
                                         double *xy) {
    return TableReprojectPoints(from, to, n, xy);
}
OV_EXPORT int16_t OV_NUMBERED_ENTRY(148)(const CoordStruct *cs, char *text, int32_t size) {
    return TableProjDefinition(cs, text, size);
}
// Has the same signature as entry 147, so confusing the two numbers goes unnoticed by the
// compiler; they differ in how from and failing points are treated.
OV_EXPORT int16_t OV_NUMBERED_ENTRY(149)(const CoordStruct *from, const CoordStruct *to, int32_t n,
                                         double *xy) {
    return TableConvertPointsAsRead(from, to, n, xy);
}

} // extern "C"
