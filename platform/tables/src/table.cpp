#include "table.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "coordsys_clause.h"
#include "crs_data.h"
#include "datum_services.h"
#include "ovwin/files.h"
#include "ovwin/large_pages.h"
#include "ovwin/module.h"
#include "ovwin/row_pool.h"

namespace ovtables {
namespace {

// Reads a whole file. Missing files give kTableNotFound.
bool ReadFile(const std::string &path, std::string *text, int32_t *code) {
    if (!win::FileExists(path)) {
        *code = kTableNotFound;
        return false;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        *code = kTableReadFailed;
        return false;
    }
    text->resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(text->data(), size)) {
        *code = kTableReadFailed;
        return false;
    }
    return true;
}

// Maps a whole file for reading. The table files are replaced by renaming, never rewritten
// in place, so a mapped file stays whole while it is read.
bool MapFile(const std::string &path, win::MappedFile *file, std::string_view *text,
             int32_t *code) {
    if (!win::FileExists(path)) {
        *code = kTableNotFound;
        return false;
    }
    if (!file->Open(path, win::MappedFile::Access::ReadOnly)) {
        *code = kTableReadFailed;
        return false;
    }
    if (file->Size() > 0) {
        // The whole file is read at once: its pages are mapped in one call rather than one
        // fault at a time (a hint only; older systems ignore it).
        madvise(file->Data(), file->Size(), MADV_WILLNEED);
#ifdef MADV_POPULATE_READ
        madvise(file->Data(), file->Size(), MADV_POPULATE_READ);
#endif
    }
    *text = std::string_view(reinterpret_cast<const char *>(file->Data()),
                             static_cast<size_t>(file->Size()));
    return true;
}

// A file written beside its final name under a new unique name; Commit puts it in place.
class PendingFile {
public:
    PendingFile(const std::string &folder, const std::string &target) : target_(target) {
        win::GetTempFileName(folder, "~tb", &temp_);
    }
    ~PendingFile() {
        if (!temp_.empty())
            win::DeleteFile(temp_);
    }
    bool Write(std::string_view text) { return Open() && Append(text) && Finish(); }
    // The text in pieces: Open, Append each piece, Finish.
    bool Open() {
        if (temp_.empty())
            return false;
        out_.open(temp_, std::ios::binary | std::ios::trunc);
        return static_cast<bool>(out_);
    }
    bool Append(std::string_view text) {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        bytes_ += text.size();
        return static_cast<bool>(out_);
    }
    bool Finish() {
        out_.close();
        return static_cast<bool>(out_);
    }
    uint64_t Bytes() const { return bytes_; }
    bool Commit() {
        // The unique name was made private to the user; the table gets the usual permissions.
        static const mode_t mask = [] {
            mode_t m = ::umask(0);
            ::umask(m);
            return m;
        }();
        ::chmod(temp_.c_str(), 0666 & ~mask);
        if (!win::MoveFileReplace(temp_, target_))
            return false;
        temp_.clear();
        return true;
    }

private:
    std::string target_;
    std::string temp_;
    std::ofstream out_;
    uint64_t bytes_ = 0;
};

std::string BaseName(const std::string &tabPath) {
    std::string name = tabPath.substr(tabPath.rfind('/') + 1);
    return name.substr(0, name.size() - 4);
}

// Items a block of a file's text holds: enough to outweigh handing the block to a thread.
constexpr size_t kTextBlockItems = 2048;

// The text of items [0, count), write(i, &text) appending item i's, into file in item order.
// Blocks of items are written out on the row pool and appended as they come back, so the file
// is the same for any number of threads.
template <typename WriteItem>
bool WriteItems(size_t count, PendingFile *file, WriteItem write) {
    const size_t blocks = (count + kTextBlockItems - 1) / kTextBlockItems;
    const unsigned threads = blocks > 1 ? win::RowThreads() : 1;
    std::vector<std::string> pieces(win::RowSlots(threads));
    return win::RunRows(
        static_cast<uint32_t>(blocks), threads,
        [&](uint32_t block, unsigned slot, unsigned) {
            std::string &piece = pieces[slot];
            piece.clear();
            const size_t first = block * kTextBlockItems;
            const size_t last = std::min(count, first + kTextBlockItems);
            for (size_t i = first; i < last; ++i)
                write(i, &piece);
        },
        [&](uint32_t, unsigned slot) { return file->Append(pieces[slot]); });
}

bool WriteMapText(const TableDefinition &def, const ObjectStore &objects, PendingFile *file) {
    return file->Open() && file->Append(WriteMapHeader(def)) &&
           WriteItems(objects.Count(), file,
                      [&](size_t i, std::string *text) { objects.WriteMif(i, text); }) &&
           file->Finish();
}

bool WriteDatText(const RowStore &rows, PendingFile *file) {
    return file->Open() &&
           WriteItems(rows.Count(), file,
                      [&](size_t i, std::string *text) { rows.WriteMid(i, text); }) &&
           file->Finish();
}

// The bounding box of the four corners of a rectangle after conversion.
bool ConvertCorners(const Reprojector &proj, double *c) {
    double xy[8] = {c[0], c[1], c[2], c[3], c[0], c[3], c[2], c[1]};
    if (!proj.Transform(xy, 4))
        return false;
    c[0] = std::min({xy[0], xy[2], xy[4], xy[6]});
    c[1] = std::min({xy[1], xy[3], xy[5], xy[7]});
    c[2] = std::max({xy[0], xy[2], xy[4], xy[6]});
    c[3] = std::max({xy[1], xy[3], xy[5], xy[7]});
    return true;
}

} // namespace

std::string Table::TabPath(const std::string &path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = p.substr(dot);
        for (char &c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".tab")
            return p;
        p.resize(dot);
    }
    return p + ".tab";
}

bool Table::ParseSystem(const std::string &clause, CoordStruct *cs, int32_t *code) {
    if (ovcrs::ParseCoordClause(clause.c_str(), cs, TableClauseServices()) != 1) {
        *code = kTableDamagedDefinition;
        return false;
    }
    // A clause of the grammar that names no system this library knows (a projection number
    // above 27, a word other than Earth or NonEarth) is the host's to read.
    if (cs->type < kCoordNonEarth || cs->type > kCoordLastProjection ||
        (cs->type == kCoordNonEarth && cs->u.nonEarth.marker8 != 1)) {
        *code = kTableUnsupportedContent;
        return false;
    }
    return true;
}

bool Table::Load(int32_t *code) {
    std::string text;
    if (!ReadFile(tabPath_, &text, code))
        return false;
    if (!ParseDefinition(text, &def_, code))
        return false;
    if (writable_ && def_.readOnly) {
        *code = kTableReadOnly;
        return false;
    }
    if (def_.mappable && !ParseSystem(def_.coordClause, &system_, code))
        return false;

    win::MappedFile datFile;
    std::string_view dat;
    if (!MapFile(folder_ + def_.dataFile, &datFile, &dat, code))
        return false;
    if (def_.dataBytes >= 0 && static_cast<uint64_t>(def_.dataBytes) != dat.size()) {
        *code = kTableDamagedRows;
        return false;
    }
    // Large row files are read beside the map objects when another processor is free; a
    // failure of the rows is reported first either way.
    int32_t rowsCode = kTableOk;
    bool rowsRead = false;
    auto readRows = [&] {
        try {
            rowsRead = rows_.ParseMid(dat, &rowsCode);
        } catch (const std::bad_alloc &) {
            rowsCode = kTableOutOfMemory;
        }
    };
    std::thread rowReader;
    if (dat.size() >= (1u << 20) && def_.mappable && win::RowThreads() > 1)
        rowReader = std::thread(readRows);
    else
        readRows();
    int32_t mapCode = kTableOk;
    bool mapRead = !def_.mappable || LoadObjects(&mapCode);
    if (rowReader.joinable())
        rowReader.join();
    if (!rowsRead) {
        *code = rowsCode;
        return false;
    }
    if (!mapRead) {
        *code = mapCode;
        return false;
    }
    if (def_.mappable && objects_.Count() != rows_.Count()) {
        *code = kTableDamagedMap;
        return false;
    }
    return true;
}

bool Table::LoadObjects(int32_t *code) {
    win::MappedFile file;
    std::string_view map;
    if (!MapFile(folder_ + def_.mapFile, &file, &map, code))
        return false;
    if (def_.mapBytes >= 0 && static_cast<uint64_t>(def_.mapBytes) != map.size()) {
        *code = kTableDamagedMap;
        return false;
    }
    // A NUL anywhere makes the map damaged, whatever else is wrong with it. The header and the
    // objects are looked at for one as they are read (the usual point from bytes that cannot be
    // NUL); a failure looks at the whole text before it is told.
    auto fail = [&] {
        if (map.find('\0') != std::string_view::npos)
            *code = kTableDamagedMap;
        return false;
    };
    std::string clause;
    std::string_view objects;
    if (!ParseMapHeader(map, def_, &clause, &objects, code))
        return fail();
    CoordStruct header{};
    if (!ParseSystem(clause, &header, code) || std::memcmp(&header, &system_, sizeof header) != 0) {
        *code = kTableDamagedMap;
        return false;
    }
    return objects_.ParseMif(objects, code) || fail();
}

std::unique_ptr<Table> Table::Open(const std::string &path, bool write, int32_t *code) {
    std::unique_ptr<Table> t(new Table());
    t->tabPath_ = TabPath(path);
    t->folder_ = win::DirectoryOf(t->tabPath_);
    t->writable_ = write;
    if (!t->Load(code))
        return nullptr;
    return t;
}

bool Table::StoredSystem(const CoordStruct &cs, CoordStruct *stored, std::string *clause,
                         int32_t *code) {
    // The table keeps the clause, so its system is what the clause gives back.
    if (!ovcrs::WriteCoordClause(cs, clause, ovcrs::ProgramCrsData().DatumTable()) ||
        !ParseSystem(*clause, stored, code)) {
        *code = kTableBadCoordSys;
        return false;
    }
    return true;
}

std::unique_ptr<Table> Table::Create(const std::string &path, const std::vector<Column> &columns,
                                     const CoordStruct *cs, int32_t *code) {
    std::unique_ptr<Table> t(new Table());
    t->tabPath_ = TabPath(path);
    t->folder_ = win::DirectoryOf(t->tabPath_);
    t->writable_ = true;
    std::string base = BaseName(t->tabPath_);
    if (base.empty() || !GoodFileName(base + ".dat")) {
        *code = kTableBadArgument;
        return nullptr;
    }
    if (!t->folder_.empty() && !win::DirectoryExists(t->folder_)) {
        *code = kTableNotFound;
        return nullptr;
    }
    t->def_.columns = columns;
    t->def_.dataFile = base + ".dat";
    if (cs) {
        std::string clause;
        if (!StoredSystem(*cs, &t->system_, &clause, code))
            return nullptr;
        t->def_.mappable = true;
        t->def_.mapFile = base + ".map";
        t->def_.coordClause = clause;
    }
    // An empty table on disk at once, replacing the files of an older one of that name.
    std::string stem = t->tabPath_.substr(0, t->tabPath_.size() - 4);
    for (const char *ext : {".id", ".ind", ".map"})
        win::DeleteFile(stem + ext);
    t->dirty_ = true;
    if (!t->Flush(code))
        return nullptr;
    return t;
}

bool Table::Flush(int32_t *code) {
    if (!dirty_)
        return true;
    TableDefinition def = def_;
    // Lines the host added to the .tab meanwhile (metadata) are kept.
    std::string current;
    TableDefinition onDisk;
    int32_t ignored = 0;
    if (ReadFile(tabPath_, &current, &ignored) && ParseDefinition(current, &onDisk, &ignored))
        def.trailer = onDisk.trailer;

    PendingFile datFile(folder_.empty() ? "." : folder_, folder_ + def.dataFile);
    PendingFile mapFile(folder_.empty() ? "." : folder_, folder_ + def.mapFile);
    PendingFile tabFile(folder_.empty() ? "." : folder_, tabPath_);
    // The .tab names the sizes of the other two, so it is written after them.
    auto writeTab = [&] {
        def.dataBytes = static_cast<int64_t>(datFile.Bytes());
        def.mapBytes = static_cast<int64_t>(def.mappable ? mapFile.Bytes() : 0);
        return tabFile.Write(WriteDefinition(def));
    };
    if (!WriteDatText(rows_, &datFile) ||
        (def.mappable && !WriteMapText(def_, objects_, &mapFile)) || !writeTab()) {
        *code = kTableWriteFailed;
        return false;
    }
    // The .tab goes last: until it names the new sizes, a reader sees a mismatch, never a
    // table that silently lost rows.
    if (!datFile.Commit() || (def.mappable && !mapFile.Commit()) || !tabFile.Commit()) {
        *code = kTableWriteFailed;
        return false;
    }
    def_ = def;
    dirty_ = false;
    return true;
}

bool Table::DeleteFiles(int32_t *code) const {
    std::string stem = tabPath_.substr(0, tabPath_.size() - 4);
    std::vector<std::string> files = {folder_ + def_.dataFile, stem + ".id", stem + ".ind",
                                      tabPath_};
    if (def_.mappable)
        files.push_back(folder_ + def_.mapFile);
    bool ok = true;
    for (const std::string &f : files) {
        if (win::FileExists(f) && !win::DeleteFile(f))
            ok = false;
    }
    if (!ok)
        *code = kTableDropFailed;
    return ok;
}

namespace {

constexpr size_t kReadBlockRows = 4096;
constexpr size_t kReadSpanBlocks = 256;

bool IsPointKind(uint8_t kind) {
    return kind == kObjectPoint || kind == kObjectFontPoint || kind == kObjectCustomPoint;
}

bool Converted(double v) {
    return std::isfinite(v) && std::abs(v) != HUGE_VAL;
}

// Zeroes an object for filling: a copy of a zero object, which compilers write as a few wide
// stores where a memset of this size becomes a slow string instruction.
void ClearObject(TableObject *o) {
    static const TableObject kZero{};
    std::memcpy(o, &kZero, sizeof *o);
}

} // namespace

void Table::ForgetReadPoints() {
    readPoints_.reset();
    readBlocks_.clear();
}

void Table::ConvertReadBlock(size_t block, const Reprojector &proj, std::vector<double> *scratch) {
    // One conversion for all points of the block: PROJ converts each point on its own either
    // way, so each gets what a conversion of it alone gives.
    const size_t first = block * kReadBlockRows;
    const size_t last = std::min(objects_.Count(), first + kReadBlockRows);
    // A block of points only, the usual case, is converted where its points are read from.
    size_t points = first;
    for (; points < last; ++points) {
        const ObjectRecord &r = objects_.Record(points);
        if (!IsPointKind(r.kind))
            break;
        const double *v = objects_.Values(r);
        readPoints_[2 * points] = v[0];
        readPoints_[2 * points + 1] = v[1];
    }
    if (points == last) {
        proj.Convert(&readPoints_[2 * first], last - first);
        readBlocks_[block] = 1;
        return;
    }
    scratch->clear();
    for (size_t i = first; i < last; ++i) {
        const ObjectRecord &r = objects_.Record(i);
        if (IsPointKind(r.kind)) {
            const double *v = objects_.Values(r);
            scratch->push_back(v[0]);
            scratch->push_back(v[1]);
        }
    }
    proj.Convert(scratch->data(), scratch->size() / 2);
    const double *c = scratch->data();
    for (size_t i = first; i < last; ++i) {
        if (IsPointKind(objects_.Record(i).kind)) {
            readPoints_[2 * i] = *c++;
            readPoints_[2 * i + 1] = *c++;
        }
    }
    readBlocks_[block] = 1;
}

void Table::ConvertReadBlocks(size_t first, size_t last, unsigned threads) {
    const size_t count = last - first;
    threads = static_cast<unsigned>(std::min<size_t>(threads, count));
    if (readCopies_.size() < threads - 1)
        readCopies_.resize(threads - 1);
    std::vector<char> failed(threads, 0);
    // Thread t converts the t-th share of the blocks, thread 0 being the calling one. Each
    // block's flag and points are written by one thread only.
    auto work = [&](unsigned t) {
        try {
            const Reprojector *proj = read_.get();
            if (t > 0) {
                std::unique_ptr<Reprojector> &copy = readCopies_[t - 1];
                if (!copy) {
                    auto made = std::make_unique<Reprojector>();
                    int32_t ignored = kTableOk;
                    if (!made->InitCopy(*read_, &ignored)) {
                        failed[t] = 1;
                        return;
                    }
                    copy = std::move(made);
                }
                proj = copy.get();
            }
            std::vector<double> scratch;
            std::vector<double> *use = t == 0 ? &readScratch_ : &scratch;
            for (size_t b = first + count * t / threads; b < first + count * (t + 1) / threads;
                 ++b)
                ConvertReadBlock(b, *proj, use);
        } catch (...) {
            failed[t] = 1;
        }
    };
    // Room for the threads first: once one runs, nothing may leave before they are joined. A
    // thread that cannot be started leaves its share unconverted.
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work, t);
        } catch (...) {
            readCopiesFailed_ = true;
            break;
        }
    }
    work(0);
    for (std::thread &w : workers)
        w.join();
    for (char f : failed) {
        if (f)
            readCopiesFailed_ = true;
    }
}

inline const double *Table::ReadSystemPoint(size_t index) {
    const size_t block = index / kReadBlockRows;
    if (block < readBlocks_.size() && readBlocks_[block])
        return &readPoints_[2 * index];
    return ConvertAndReadSystemPoint(index);
}

const double *Table::ConvertAndReadSystemPoint(size_t index) {
    const size_t rows = objects_.Count();
    try {
        if (readBlocks_.empty()) {
            // Only the blocks converted are ever read: the array is left uninitialised.
            readPoints_ = win::LargeArray<double>(2 * rows);
            readBlocks_.assign((rows + kReadBlockRows - 1) / kReadBlockRows, 0);
            readScratch_.reserve(2 * std::min(rows, kReadBlockRows));
        }
        const size_t block = index / kReadBlockRows;
        if (!readBlocks_[block]) {
            // With processors to spare, the unconverted blocks from this one on are converted
            // with it on several threads: one block a thread where the reader jumped here,
            // a longer span where it went on from the block before.
            const unsigned threads = readCopiesFailed_ ? 1 : std::min(win::RowThreads(), 8u);
            const size_t span = block > 0 && readBlocks_[block - 1] ? kReadSpanBlocks : threads;
            size_t last = block + 1;
            while (threads > 1 && last < readBlocks_.size() && last - block < span &&
                   !readBlocks_[last])
                ++last;
            if (last - block > 1)
                ConvertReadBlocks(block, last, threads);
            if (!readBlocks_[block])
                ConvertReadBlock(block, *read_, &readScratch_);
        }
    } catch (const std::bad_alloc &) {
        ForgetReadPoints();
        return nullptr;
    }
    return &readPoints_[2 * index];
}

bool Table::FillObject(size_t index, TableObject *o, int32_t *code) {
    const ObjectRecord &r = objects_.Record(index);
    ClearObject(o);
    o->kind = r.kind;
    const ObjectStyle &s = objects_.Style(r);
    const double *v = objects_.Values(r);
    const int32_t *parts = objects_.Parts(r);
    const Reprojector *proj = read_.get();
    auto convert = [&](double *xy, size_t n) {
        if (proj && !proj->Transform(xy, n)) {
            *code = kTableReprojectionFailed;
            return false;
        }
        return true;
    };
    auto array = [&](size_t doubles) {
        coordArrays_.emplace_back(new double[doubles]);
        return coordArrays_.back().get();
    };
    switch (r.kind) {
    case kObjectPoint:
    case kObjectFontPoint:
    case kObjectCustomPoint: {
        TablePointObject &p = o->point;
        p.x = v[0];
        p.y = v[1];
        p.shape = s.shape;
        p.style = s.symbolStyle;
        p.colour = s.colour;
        p.size = s.size;
        p.rotation = s.rotation;
        if (!s.name.empty())
            std::memcpy(p.name, s.name.c_str(), std::min(s.name.size(), sizeof p.name - 1));
        if (proj) {
            if (const double *c = ReadSystemPoint(index)) {
                p.x = c[0];
                p.y = c[1];
                if (Converted(p.x) && Converted(p.y))
                    return true;
                *code = kTableReprojectionFailed;
                return false;
            }
        }
        return convert(&p.x, 1);
    }
    case kObjectLine:
        o->line.x1 = v[0];
        o->line.y1 = v[1];
        o->line.x2 = v[2];
        o->line.y2 = v[3];
        o->line.pen = s.pen;
        return convert(&o->line.x1, 2);
    case kObjectPolyline: {
        double *points = array(r.values);
        std::memcpy(points, v, r.values * sizeof(double));
        o->polyline.count = parts[0];
        o->polyline.flags = s.flags;
        o->polyline.pen = s.pen;
        o->polyline.points = points;
        return convert(points, r.values / 2);
    }
    case kObjectMultiPolyline:
    case kObjectRegion: {
        bool region = r.kind == kObjectRegion;
        size_t skip = region ? 2 : 0;
        double *points = array(r.values - skip);
        std::memcpy(points, v + skip, (r.values - skip) * sizeof(double));
        partArrays_.emplace_back(new TablePart[r.partCount]);
        TablePart *list = partArrays_.back().get();
        size_t at = 0;
        for (uint32_t k = 0; k < r.partCount; ++k) {
            list[k] = {parts[k], 0, points + at};
            at += 2 * static_cast<size_t>(parts[k]);
        }
        if (region) {
            TableRegionObject &g = o->region;
            g.ringCount = static_cast<int16_t>(r.partCount);
            g.pen = s.pen;
            g.brush = s.brush;
            g.brushTransparent = s.brushTransparent;
            g.labelX = v[0];
            g.labelY = v[1];
            g.rings = list;
            if (!convert(&g.labelX, 1))
                return false;
        } else {
            TableMultiPolylineObject &m = o->multiPolyline;
            m.sectionCount = static_cast<uint16_t>(r.partCount);
            m.flags = s.flags;
            m.pen = s.pen;
            m.sections = list;
        }
        return convert(points, (r.values - skip) / 2);
    }
    case kObjectRectangle:
    case kObjectEllipse: {
        TableCornerObject &c = o->corners;
        std::memcpy(&c.xmin, v, 4 * sizeof(double));
        c.pen = s.pen;
        c.brush = s.brush;
        c.brushTransparent = s.brushTransparent;
        if (proj && !ConvertCorners(*proj, &c.xmin)) {
            *code = kTableReprojectionFailed;
            return false;
        }
        return true;
    }
    case kObjectText: {
        TableTextObject &t = o->text;
        t.x = v[0];
        t.y = v[1];
        t.angle = v[2];
        t.height = v[3];
        t.anchor = s.anchor;
        t.fontStyle = s.symbolStyle;
        t.fontSize = s.size;
        t.foreColour = static_cast<int32_t>(s.colour);
        t.backColour = s.textBack;
        std::memcpy(t.fontName, s.name.c_str(), std::min(s.name.size(), sizeof t.fontName - 1));
        textArrays_.emplace_back(new char[s.text.size() + 1]);
        std::memcpy(textArrays_.back().get(), s.text.c_str(), s.text.size() + 1);
        t.text = textArrays_.back().get();
        return convert(&t.x, 1);
    }
    default:
        o->kind = kObjectNone;
        return true;
    }
}

bool Table::ReadRow(size_t row, char *attributes, size_t size, TableObject *object, int32_t *code) {
    if (row < 1 || row > Rows()) {
        *code = kTableRowOutOfRange;
        return false;
    }
    if (attributes && !rows_.Render(row - 1, attributes, size)) {
        if (size > 0)
            attributes[0] = '\0';
        *code = kTableRowTooLong;
        return false;
    }
    if (object) {
        if (!def_.mappable) {
            ClearObject(object);
            object->kind = kObjectNone;
            return true;
        }
        if (!FillObject(row - 1, object, code))
            return false;
    }
    return true;
}

// Copies an object given in the write system into scratch arrays in the table's system.
bool Table::ConvertForStore(const TableObject &in, TableObject *out, int32_t *code) {
    *out = in;
    if (!write_ || write_->IsIdentity())
        return true;
    convertValues_.clear();
    convertParts_.clear();
    auto fail = [code] {
        *code = kTableReprojectionFailed;
        return false;
    };
    auto take = [&](const double *p, int32_t n) {
        if (n < 1 || !p)
            return false;
        convertValues_.insert(convertValues_.end(), p, p + 2 * static_cast<size_t>(n));
        return true;
    };
    switch (in.kind) {
    case kObjectPoint:
    case kObjectFontPoint:
    case kObjectCustomPoint:
        return write_->Transform(&out->point.x, 1) || fail();
    case kObjectLine:
        return write_->Transform(&out->line.x1, 2) || fail();
    case kObjectText:
        return write_->Transform(&out->text.x, 1) || fail();
    case kObjectRectangle:
    case kObjectEllipse:
        return ConvertCorners(*write_, &out->corners.xmin) || fail();
    case kObjectPolyline:
        if (!take(in.polyline.points, in.polyline.count))
            return true; // the store refuses it
        if (!write_->Transform(convertValues_.data(), convertValues_.size() / 2))
            return fail();
        out->polyline.points = convertValues_.data();
        return true;
    case kObjectMultiPolyline:
    case kObjectRegion: {
        bool region = in.kind == kObjectRegion;
        int32_t count = region ? in.region.ringCount : in.multiPolyline.sectionCount;
        const TablePart *parts = region ? in.region.rings : in.multiPolyline.sections;
        if (count < 1 || !parts)
            return true;
        for (int32_t k = 0; k < count; ++k) {
            if (!take(parts[k].points, parts[k].count))
                return true;
        }
        if (!write_->Transform(convertValues_.data(), convertValues_.size() / 2))
            return fail();
        size_t at = 0;
        for (int32_t k = 0; k < count; ++k) {
            convertParts_.push_back({parts[k].count, 0, convertValues_.data() + at});
            at += 2 * static_cast<size_t>(parts[k].count);
        }
        if (region) {
            out->region.rings = convertParts_.data();
            if (!write_->Transform(&out->region.labelX, 1))
                return fail();
        } else {
            out->multiPolyline.sections = convertParts_.data();
        }
        return true;
    }
    default:
        return true;
    }
}

bool Table::WriteRow(size_t row, const char *attributes, const TableObject *object, int32_t *code) {
    if (!writable_) {
        *code = kTableReadOnly;
        return false;
    }
    if (row < 1 || row > Rows()) {
        *code = kTableRowOutOfRange;
        return false;
    }
    if (object && !def_.mappable && object->kind != kObjectNone) {
        *code = kTableNotMappable;
        return false;
    }
    // The object and the values change together or not at all.
    bool replaceObject = object && def_.mappable;
    ObjectRecord previous;
    if (replaceObject) {
        TableObject stored;
        if (!ConvertForStore(*object, &stored, code))
            return false;
        previous = objects_.Record(row - 1);
        if (!objects_.Replace(row - 1, stored)) {
            *code = kTableBadObject;
            return false;
        }
    }
    if (!rows_.Replace(row - 1, attributes, code)) {
        if (replaceObject)
            objects_.SetRecord(row - 1, previous);
        return false;
    }
    ForgetReadPoints();
    dirty_ = true;
    return true;
}

bool Table::AppendRow(const char *attributes, const TableObject *object, int32_t *code) {
    if (!writable_) {
        *code = kTableReadOnly;
        return false;
    }
    TableObject none{};
    none.kind = kObjectNone;
    const TableObject *given = object ? object : &none;
    if (!def_.mappable && given->kind != kObjectNone) {
        *code = kTableNotMappable;
        return false;
    }
    if (def_.mappable) {
        TableObject stored;
        if (!ConvertForStore(*given, &stored, code))
            return false;
        if (!objects_.Add(stored)) {
            *code = kTableBadObject;
            return false;
        }
    }
    if (!rows_.Append(attributes, code)) {
        if (def_.mappable)
            objects_.RemoveLast();
        return false;
    }
    ForgetReadPoints();
    dirty_ = true;
    return true;
}

bool Table::SetReadSystem(const CoordStruct *cs, int32_t *code) {
    if (!def_.mappable) {
        *code = kTableNotMappable;
        return false;
    }
    std::unique_ptr<Reprojector> proj;
    if (cs) {
        proj = std::make_unique<Reprojector>();
        if (!proj->Init(system_, *cs, ovcrs::ProgramCrsData(), code))
            return false;
        if (proj->IsIdentity())
            proj.reset();
    }
    read_ = std::move(proj);
    readCopies_.clear();
    readCopiesFailed_ = false;
    ForgetReadPoints();
    return true;
}

bool Table::SetSystem(const CoordStruct *cs, int32_t *code) {
    if (!SetReadSystem(cs, code))
        return false;
    if (!cs) {
        write_.reset();
        return true;
    }
    auto proj = std::make_unique<Reprojector>();
    if (!proj->Init(*cs, system_, ovcrs::ProgramCrsData(), code))
        return false;
    write_ = proj->IsIdentity() ? nullptr : std::move(proj);
    return true;
}

} // namespace ovtables
