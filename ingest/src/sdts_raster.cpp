// ConvertSdtsRaster: eight modules of a transfer give the grid's geometry (SPDM, IREF), its
// UTM clause (XREF), missing values, z range and units (DDOM) and the cell format (DDSH);
// CEL0's records are its rows from the north, each from the west.
#include "sdts_raster.h"

#include "grid_writer.h"
#include "reader_frame.h"
#include "sdts_modules.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kSdtsType = 2;
// The cell value that stands for "no data" in the written grid; a z range is preset only when its
// minimum lies above it.
constexpr float kNullCell = -2e37f;
constexpr double kFeet = 0.3048;
constexpr size_t kMaxMissingValues = 2;
// Both counts are passed to the grid writer as uint16_t, and this is the largest value that type
// holds.
constexpr double kMaxCount = 65535;
constexpr std::string_view kCellValues = "CVLS";

// The stages a result word carries in its top six bits.
enum Stage : uint32_t {
    kStageStart = 0,
    kStageImport = 0x20,
    // Marks an exception of a type the conversion does not expect; see the last handler of
    // ConvertSdtsRaster.
    kStageFault = 0x1F,
    kStageDomain = 0x30,
    kStageResolution = 0x31,
    kStageReference = 0x32,
    kStageDictionary = 0x33,
    kStageCells = 0x34,
};

// The running answer: Describe and Import set the stage before they start a step, so an exception
// needs to carry no code. A failure while the domain is read gives (0x30 << 26) | (2 << 12) |
// code, which is 0xC0002000 | IMPORT_NOT_MINE.
struct ResultWord {
    uint32_t stage = kStageStart;
    uint32_t extended = 2;
    uint32_t code = IMPORT_NOT_MINE;
    uint32_t Value() const { return (stage << 26) | ((extended & 0x3FFF) << 12) | code; }
};

// A failure of the conversion's own steps; the answer is the word as it stands.
class ConversionFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A created grid that is removed unless it was finished.
class PendingGrid {
public:
    ~PendingGrid() {
        if (grid_)
            ovCancelGridCreate(grid_);
    }
    void Set(GridHandle grid) { grid_ = grid; }
    GridHandle Get() const { return grid_; }
    GridHandle Release() {
        GridHandle g = grid_;
        grid_ = nullptr;
        return g;
    }

private:
    GridHandle grid_ = nullptr;
};

// Base 10 as a C conversion reads it: blanks, a sign, digits up to the first other
// character; no digits give 0. Held to the range of a 32-bit long.
int64_t ZoneNumber(const std::string &text) {
    // " 17N" gives 17 and "N17" gives 0.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    // Capping at 2^31 on each step keeps v * 10 + 9 far inside int64_t however many digits follow.
    // The cap is 2^31 and not one less so that -2147483648 survives the negation; the clamp then
    // brings a positive 2^31 down to 2147483647.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 31);
    v = negative ? -v : v;
    return std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

int DatumOf(const std::string &hdat) {
    struct Datum {
        const char *code;
        int number;
    };
    // The number becomes the datum parameter of the CoordSys clause. Codes are compared exactly,
    // so one in other case or with a blank left in it gets the fallback 104.
    static constexpr Datum kDatums[] = {
        {"NAS", 62}, {"NAX", 74}, {"WGA", 101}, {"WGB", 102}, {"WGC", 103}};
    for (const Datum &d : kDatums)
        if (hdat == d.code)
            return d.number;
    return 104;
}

double DomainValue(const iso8211::Subfield &s) {
    return s.Format() == 'R' ? s.Real() : double(s.Integer());
}

// Guards the narrowing casts: converting a finite double beyond the float range is undefined. NaN
// and the infinities fail the first test.
bool FitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

// What Describe learns and Import uses. zMin and zMax are already in the grid's units when
// Describe returns, while missing stays in the file's units and scale is still to be applied to
// each cell.
struct Transfer {
    IMPORTINFO info{};
    std::vector<double> missing;
    bool haveMin = false, haveMax = false;
    double zMin = 0, zMax = 0;
    float scale = 1.0f;
};

// Steps 2 to 8 of the conversion: the description of the transfer.
void Describe(const std::string &base, ResultWord *word, Transfer *t) {
    const std::string iden = ModulePath(base, "IDEN.DDF");
    // The values read here and from LDEF are dropped. The lookups serve as a check: a missing
    // module, field or subfield throws while the word still holds its starting values.
    FindModuleSubfield(iden, "Identification", "TITL").Text();
    FindModuleSubfield(iden, "Identification", "DAID").Text();
    const std::string ldef = ModulePath(base, "LDEF.DDF");
    FindModuleSubfield(ldef, "Layer Definition", "NROW").Integer();
    FindModuleSubfield(ldef, "Layer Definition", "NCOL").Integer();

    word->stage = kStageDomain;
    const std::string spdm = ModulePath(base, "SPDM.DDF");
    auto range = [&](const char *mnemonic, double *low, double *high) {
        std::vector<iso8211::Subfield> values;
        CollectModuleSubfields(spdm, "Domain Spatial Address", mnemonic, &values);
        *low = std::numeric_limits<double>::max();
        *high = -*low;
        // values is not empty here, because CollectModuleSubfields throws when it finds nothing.
        for (const iso8211::Subfield &s : values) {
            const double v = s.Real();
            *low = std::min(*low, v);
            *high = std::max(*high, v);
        }
    };
    double x0, x1, y0, y1;
    range("X", &x0, &x1);
    range("Y", &y0, &y1);

    word->stage = kStageResolution;
    const std::string iref = ModulePath(base, "IREF.DDF");
    auto resolution = [&](const char *mnemonic) {
        // Both spellings of the field name are accepted, "Spacial" first. Any ModuleFailure leads
        // to the second attempt, so it is the second failure that the caller sees.
        try {
            return FindModuleSubfield(iref, "Internal Spacial Reference", mnemonic);
        } catch (const ModuleFailure &) {
            return FindModuleSubfield(iref, "Internal Spatial Reference", mnemonic);
        }
    };
    const double c = resolution("XHRS").Real();
    resolution("YHRS").Real(); // cells are square: the x resolution is the cell size
    // Written as !(c > 0) so that NaN is refused as well; c is the divisor of everything below.
    if (!(c > 0) || !std::isfinite(c))
        throw ConversionFailure("the cell size is not positive");
    IMPORTINFO &info = t->info;
    // The extent is drawn inward to whole multiples of the cell size. With c = 30, x0 = 1005 and
    // x1 = 1995, xmin is ceil(33.5) * 30 = 1020 and xmax is floor(66.5) * 30 = 1980.
    info.xmin = std::ceil(x0 / c) * c;
    info.xmax = std::floor(x1 / c) * c;
    info.ymin = std::ceil(y0 / c) * c;
    info.ymax = std::floor(y1 / c) * c;
    // Both edges carry a column, hence the 1; the extra 0.5 absorbs rounding in the division. From
    // 1020 to 1980 at 30 the quotient is 32 and floor(33.5) gives 33 columns, and a quotient of
    // 31.9999 would still give 33.
    const double cols = std::floor((info.xmax - info.xmin) / c + 1.5);
    const double rows = std::floor((info.ymax - info.ymin) / c + 1.5);
    // A grid holds at most 65,535 columns and rows; a count outside is a damaged header.
    if (!(cols >= 1 && cols <= kMaxCount && rows >= 1 && rows <= kMaxCount))
        throw ConversionFailure("the grid's size is out of range");
    // The test above, phrased as what must hold, has also refused NaN, so these casts are well
    // defined.
    info.ncols = uint32_t(cols);
    info.nrows = uint32_t(rows);
    info.cellSize = c;

    word->stage = kStageReference;
    const std::string xref = ModulePath(base, "XREF.DDF");
    const int64_t zone =
        ZoneNumber(FindModuleSubfield(xref, "External Spatial Reference", "ZONE").Text());
    const int datum = DatumOf(FindModuleSubfield(xref, "External Spatial Reference", "HDAT").Text());
    char clause[160];
    // 6 * zone - 183 is the central meridian of a UTM zone in degrees: zone 17 gives -81 and zone
    // 31 gives 3. zone is held to 32 bits, so the 64-bit product cannot overflow.
    std::snprintf(clause, sizeof clause,
                  "CoordSys Earth Projection 8, %d, \"m\", %lld, 0, 0.9996, 500000, 0", datum,
                  static_cast<long long>(6 * zone - 183));
    CopyField(info.coordSys, sizeof info.coordSys, clause);

    word->stage = kStageDictionary;
    std::vector<iso8211::Field> domains;
    CollectModuleFields(ModulePath(base, "DDOM.DDF"), "DDOM", &domains);
    std::string units;
    for (const iso8211::Field &d : domains) {
        const std::string rava = SubfieldOf(d, "RAVA").Text();
        if (rava == "VALUE") {
            const double v = DomainValue(SubfieldOf(d, "DVAL"));
            // Further VALUE entries must still have a readable DVAL but are then dropped, since
            // CellOf compares with two values at most.
            if (t->missing.size() < kMaxMissingValues)
                t->missing.push_back(v);
        } else if (rava == "MIN" || rava == "MAX") {
            // The last MIN or MAX entry decides the units for the whole grid. Without either,
            // units stays empty and ends in the user-units branch below.
            units = SubfieldOf(d, "ADMU").Text();
            const double v = DomainValue(SubfieldOf(d, "DVAL"));
            (rava == "MIN" ? t->zMin : t->zMax) = v;
            (rava == "MIN" ? t->haveMin : t->haveMax) = true;
        } else {
            throw ConversionFailure("Unknown DDOM field description");
        }
    }
    // The transfer counts as recognised from here on, so a later failure no longer answers
    // IMPORT_NOT_MINE.
    word->extended = 0;
    word->code = 0;

    if (::strcasecmp(units.c_str(), "metres") == 0 || ::strcasecmp(units.c_str(), "meters") == 0) {
        info.unitsCode = 7;
        CopyField(info.unitsName, sizeof info.unitsName, "metres");
    } else if (::strcasecmp(units.c_str(), "feet") == 0) {
        // The range is converted here and the cells later through scale, so both reach the grid in
        // metres: a MIN of 1000 feet becomes 304.8. The missing values stay in feet because CellOf
        // compares them before it scales.
        t->zMin *= kFeet;
        t->zMax *= kFeet;
        t->scale = float(kFeet);
        info.unitsCode = 7;
        CopyField(info.unitsName, sizeof info.unitsName, "metres");
    } else {
        info.unitsCode = IMPORT_UNITS_USER;
        CopyField(info.unitsName, sizeof info.unitsName, units);
    }

    info.typeId = kSdtsType;
    info.kind = IMPORT_KIND_NUMERIC;
    info.supplyMask = 0;
    info.givenMask = IMPORT_GIVEN_ALL;
    info.nullValue = 0;
    word->stage = kStageStart;
}

// The cell of a value: null for a missing value or one a grid cannot hold, else scaled.
float CellOf(double value, const Transfer &t) {
    if (!FitsFloat(value))
        return kNullCell;
    // The comparison uses the value after its trip through single precision and before scaling. A
    // whole number such as -32767 comes through unchanged and so matches its DDOM entry.
    const float v = static_cast<float>(value);
    const double widened = v;
    if ((t.missing.size() > 0 && widened == t.missing[0]) ||
        (t.missing.size() > 1 && widened == t.missing[1]))
        return kNullCell;
    return v * t.scale;
}

unsigned long Import(const Transfer &t, const std::string &base, const char *archivePath,
                     const char *outputName, const ReaderCallback &callback, ResultWord *word) {
    const IMPORTINFO &info = t.info;
    word->stage = kStageImport;
    const char *extensions[] = {".TAR.GZ", ".TGZ"};
    char *name = nullptr;
    if (!GetName(archivePath, outputName, extensions, 2, &name, IMPORT_KIND_NUMERIC))
        throw ConversionFailure("Error creating grid file name ");
    const std::string outBase = name;
    // One byte of units code, then the name. One byte less than the name field is copied, so the
    // zero from the initialiser always ends the text.
    uint8_t zUnits[1 + sizeof info.unitsName] = {};
    zUnits[0] = static_cast<uint8_t>(info.unitsCode);
    std::memcpy(zUnits + 1, info.unitsName, sizeof info.unitsName - 1);
    const uint16_t ncols = uint16_t(info.ncols), nrows = uint16_t(info.nrows);
    // From Set on, every early return and every exception cancels the grid through this object's
    // destructor.
    PendingGrid grid;
    grid.Set(ovCreateGrid((outBase + ".tab").c_str(), info.coordSys, info.xmin, info.xmax,
                          info.ymin, info.ymax, ncols, nrows, "", IMPORT_KIND_NUMERIC, zUnits, 0));
    if (!grid.Get())
        return GridFailure();
    // Only a full range is preset; otherwise the writer finds it from the cells at finish.
    if (t.haveMin && t.haveMax && FitsFloat(t.zMin) && FitsFloat(t.zMax) &&
        float(t.zMin) < float(t.zMax) && float(t.zMin) > kNullCell &&
        !ovSetZRange(grid.Get(), float(t.zMin), float(t.zMax)))
        throw ConversionFailure("the z range was refused");
    std::vector<float> row;
    try {
        row.assign(ncols, kNullCell);
    } catch (const std::bad_alloc &) {
        // Rethrown as a ConversionFailure so that the answer keeps the import stage; a bad_alloc
        // passed on would be reported as kStageFault.
        throw ConversionFailure("Memory allocation error ");
    }
    callback.Message("Writing " + FileNameOf(outBase) + "...");
    callback.Progress(0);

    iso8211::ConverterTable converters = {{"X", iso8211::BinaryFormat::BI32},
                                          {"Y", iso8211::BinaryFormat::BI32}};
    const std::string fmt =
        FindModuleSubfield(ModulePath(base, "DDSH.DDF"), "Data Dictionary/Schema", "FMT").Text();
    const iso8211::BinaryFormat format = iso8211::BinaryFormatNamed(fmt);
    if (format == iso8211::BinaryFormat::None)
        throw ConversionFailure("Unknown elevation format ");
    // The table has to be complete before the CEL0 reader is built, since the reader receives it
    // in its constructor. X and Y have fixed formats, while that of ELEVATION comes from the first
    // FMT in DDSH.
    converters["ELEVATION"] = format;

    word->stage = kStageCells;
    const std::string cel0 = ModulePath(base, "CEL0.DDF");
    // This reader is used directly and not through the module lookups, so its failures arrive in
    // ConvertSdtsRaster as iso8211::Error.
    iso8211::Reader reader(cel0, converters);
    iso8211::Record record;
    // Records beyond the last row write nothing.
    for (uint32_t r = 0; r < nrows && reader.Next(&record); ++r) {
        // Runs on across the fields of a record, so a row spread over several CVLS fields fills
        // consecutive columns.
        size_t col = 0;
        for (const iso8211::Field &field : record.fields) {
            if (field.mnemonic != kCellValues)
                continue;
            for (const iso8211::Subfield &s : field.subfields) {
                // Values past the last column are read and dropped; the test on col keeps them
                // from being written beyond the row buffer.
                const float cell = CellOf(s.Number(), t);
                if (col < ncols)
                    row[col] = cell;
                ++col;
            }
        }
        if (!ovWriteGRDRow(grid.Get(), row.data(), uint16_t(r), 0, ncols))
            throw ConversionFailure("a row could not be written");
        word->code = IMPORT_CANCELLED;
        // The percentage is rounded to the nearest whole number: with 200 rows the first reports
        // int(0.5 + 0.5) = 1 and the last 100.
        if (!callback.Progress(int((r + 1) * 100.0 / nrows + 0.5)))
            return word->Value(); // the pending grid is removed on the way out
    }
    word->stage = kStageStart;
    word->code = 0;
    // Release empties the holder before the finish, so its destructor cannot cancel a handle
    // already passed to ovFinishGridCreate, even when finishing fails.
    if (!ovFinishGridCreate(grid.Release()))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

unsigned long ConvertSdtsRaster(uint16_t mode, IMPORTINFO *info, const char *archivePath,
                                const char *prefix, const char *outputName,
                                ImportCallback callback, void *context) {
    ResultWord word;
    // Cleared before anything can fail, so a failed identification leaves zeros and not old
    // values. An import neither reads nor changes info.
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    try {
        // The prefix's file-name part loses an extension it may carry.
        std::string base = prefix ? prefix : "";
        const std::string name = FileNameOf(base);
        // The dot is sought in the file name alone, so one in a folder name does no harm:
        // "/tmp/a.b/1234.ddf" loses 8 - 4 = 4 characters and becomes "/tmp/a.b/1234".
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            base.resize(base.size() - (name.size() - dot));
        Transfer t;
        Describe(base, &word, &t);
        // Identification ends here, and info is filled only after Describe has succeeded as a
        // whole.
        if (mode == 1) {
            if (info)
                *info = t.info;
            return IMPORT_OK;
        }
        return Import(t, base, archivePath ? archivePath : "", outputName,
                      ReaderCallback(callback, context), &word);
    } catch (const ModuleFailure &) {
    } catch (const ConversionFailure &) {
    } catch (const iso8211::Error &) {
    } catch (...) {
        // The three expected types leave the word untouched. Anything else, such as bad_alloc,
        // replaces the stage alone; the extended and code bits stay as they were.
        word.stage = kStageFault;
    }
    return word.Value();
}

} // namespace ingest
