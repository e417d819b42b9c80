/*
 * Loads the numbered datums, ellipsoids, projections and units from four CSV files into one
 * CrsData and finds rows by number. Each file goes through ReadRecords, which splits the lines and
 * checks the field count, and then through a loop in LoadCrsData that converts the fields
 * strictly; the first bad one ends the load. ProgramCrsData does this once per process and hands
 * out the same object from then on. The Find methods return pointers into its vectors, which hold
 * as long as those vectors are not changed.
 */
#include "crs_data.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ovwin/module.h"

namespace ovcrs {
namespace {

// One CSV record; quoted fields may hold commas and doubled quotes.
bool SplitCsvLine(const std::string &line, std::vector<std::string> *fields) {
    fields->clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // The doubled quote must be tested before the closing one. The text "a ""b"", c",7
            // gives the two fields a "b", c and 7.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields->push_back(field);
            // Outside quotes a carriage return is dropped, because the files are read in binary
            // mode and may have CR LF line ends.
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    // The last field has no comma after it, so "a," gives two fields, the second empty. A quote
    // still open makes the record damaged; a field cannot run over several lines.
    fields->push_back(field);
    return !quoted;
}

// The whole text must be a number, so "12m" and an empty field are refused, unlike in ScanReal,
// which accepts a readable prefix.
bool ParseDouble(const std::string &text, double *value) {
    const char *first = text.c_str();
    const char *last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    auto r = std::from_chars(first, last, *value);
    return r.ec == std::errc() && r.ptr == last && first != last;
}

bool ParseInt(const std::string &text, int *value) {
    auto r = std::from_chars(text.c_str(), text.c_str() + text.size(), *value);
    return r.ec == std::errc() && r.ptr == text.c_str() + text.size() && !text.empty();
}

// Reads a file's records after its heading, requiring at least `columns` fields each.
bool ReadRecords(const std::string &path, size_t columns,
                 std::vector<std::vector<std::string>> *records, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    std::vector<std::string> fields;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Counts the heading and blank lines too, so the number in the error is the real line of
        // the file.
        ++lineNumber;
        if (lineNumber == 1 || line.empty() || line == "\r")
            continue;
        if (!SplitCsvLine(line, &fields) || fields.size() < columns) {
            *error = path + ": line " + std::to_string(lineNumber) + " is damaged";
            return false;
        }
        records->push_back(fields);
    }
    return true;
}

std::string LineError(const std::string &path, size_t index) {
    return path + ": record " + std::to_string(index + 1) + " is damaged";
}

} // namespace

// Rows without values are found as well, so callers must look at entry.known before using the
// block.
const DatumRow *CrsData::FindDatum(int number) const {
    for (const DatumRow &d : datums) {
        if (d.entry.number == number)
            return &d;
    }
    return nullptr;
}

const EllipsoidRow *CrsData::FindEllipsoid(int number) const {
    for (const EllipsoidRow &e : ellipsoids) {
        if (e.number == number)
            return &e;
    }
    return nullptr;
}

const ProjectionRow *CrsData::FindProjection(int number) const {
    for (const ProjectionRow &p : projections) {
        if (p.number == number)
            return &p;
    }
    return nullptr;
}

const UnitRow *CrsData::FindUnit(int code) const {
    for (const UnitRow &u : units) {
        if (u.code == code)
            return &u;
    }
    return nullptr;
}

// After a failure *data keeps the rows read so far, so the caller has to discard it, as
// ProgramCrsData does.
bool LoadCrsData(const std::string &folder, CrsData *data, std::string *error) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    *data = CrsData();
    std::vector<std::vector<std::string>> records;

    // index,number,name,ellipsoid,dx,dy,dz,rx,ry,rz,scale_ppm,prime_meridian_deg,source
    std::string path = dir + kDatumFile;
    if (!ReadRecords(path, 13, &records, error))
        return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        DatumRow row;
        row.name = r[2];
        if (!ParseInt(r[1], &row.entry.number)) {
            *error = LineError(path, i);
            return false;
        }
        // An empty ellipsoid field marks a number whose values are not known; the row is kept for
        // its number and name, with known left false.
        if (!r[3].empty()) {
            int ellipsoid = 0;
            DatumBlock &b = row.entry.block;
            double *values[8] = {&b.dx, &b.dy, &b.dz,    &b.rx,
                                 &b.ry, &b.rz, &b.scale, &b.primeMeridian};
            // The ellipsoid has to fit the block's 8-bit field, and 255 is refused as well.
            if (!ParseInt(r[3], &ellipsoid) || ellipsoid < 0 || ellipsoid > 254) {
                *error = LineError(path, i);
                return false;
            }
            b.ellipsoid = static_cast<uint8_t>(ellipsoid);
            for (int k = 0; k < 8; ++k) {
                // The eight values lie in columns 4 to 11 in the order of the array, so k = 7
                // reads the prime meridian from r[11].
                if (!ParseDouble(r[4 + k], values[k])) {
                    *error = LineError(path, i);
                    return false;
                }
            }
            row.entry.known = true;
        }
        // The entry is copied before the row is moved away. Both vectors keep the file's order, on
        // which FindDatumNumber relies when several rows match.
        data->datumEntries.push_back(row.entry);
        data->datums.push_back(std::move(row));
    }

    // number,name,semi_major_m,inverse_flattening,source
    records.clear();
    path = dir + kEllipsoidFile;
    if (!ReadRecords(path, 4, &records, error))
        return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        EllipsoidRow e;
        e.name = r[1];
        // The semi-major axis must be positive, while an inverse flattening of 0 is allowed and
        // means a sphere.
        if (!ParseInt(r[0], &e.number) || !ParseDouble(r[2], &e.semiMajorAxis) ||
            !ParseDouble(r[3], &e.inverseFlattening) || e.semiMajorAxis <= 0) {
            *error = LineError(path, i);
            return false;
        }
        data->ellipsoids.push_back(e);
    }

    // number,name,parameters_in_clause_order,parameter_count,proj,proj_notes,proj_parameters,..
    records.clear();
    path = dir + kProjectionFile;
    if (!ReadRecords(path, 7, &records, error))
        return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        ProjectionRow p;
        p.name = r[1];
        if (!ParseInt(r[0], &p.number)) {
            *error = LineError(path, i);
            return false;
        }
        // Names are separated by white space; an empty column gives no parameters, and then proj
        // stays empty except for longitude/latitude.
        std::istringstream names(r[6]);
        for (std::string n; names >> n;)
            p.parameters.push_back(n);
        // Only a type whose clause parameters all have their PROJ reading is converted.
        if (!p.parameters.empty() || p.number == kCoordLongLat)
            p.proj = r[4];
        data->projections.push_back(p);
    }

    // code,keyword,name,metres_per_unit,definition_source,source
    records.clear();
    path = dir + kUnitFile;
    if (!ReadRecords(path, 4, &records, error))
        return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        UnitRow u;
        u.keyword = r[1];
        if (!ParseInt(r[0], &u.code) || !ParseDouble(r[3], &u.metresPerUnit) ||
            u.metresPerUnit <= 0) {
            *error = LineError(path, i);
            return false;
        }
        data->units.push_back(u);
    }
    return true;
}

const CrsData &ProgramCrsData(std::string *error) {
    static CrsData data;
    static std::string loadError;
    static std::once_flag once;
    // Threads that arrive during the load wait for it; afterwards the data is only read and needs
    // no lock.
    std::call_once(once, [] {
        // The address of this very function identifies the module, so the folder is that of the
        // library holding the code, even if another program loaded it.
        std::string folder =
            win::DirectoryOf(win::ModulePathOf(reinterpret_cast<const void *>(&ProgramCrsData)));
        // Drops tables filled before the error, so callers see either the complete data or none.
        if (!LoadCrsData(folder, &data, &loadError))
            data = CrsData();
    });
    if (error)
        *error = loadError;
    return data;
}

} // namespace ovcrs
