// The host's numbering of datums, ellipsoids, projections and units, read from the data files
// beside the libraries in the program directory (copied there by the build from
// platform/tables/data/, where README.md and each row's source column say where the values
// come from).
#pragma once
#include <span>
#include <string>
#include <vector>

#include "coordsys_clause.h"

namespace ovcrs {

inline constexpr const char *kDatumFile = "crs_datums.csv";
inline constexpr const char *kEllipsoidFile = "crs_ellipsoids.csv";
inline constexpr const char *kProjectionFile = "crs_projections.csv";
inline constexpr const char *kUnitFile = "crs_units.csv";

struct DatumRow {
    DatumEntry entry;
    std::string name;
};

struct EllipsoidRow {
    int number = 0;
    std::string name;
    double semiMajorAxis = 0;     // metres
    double inverseFlattening = 0; // 0 for a sphere
};

struct ProjectionRow {
    int number = 0;
    std::string name;
    std::string proj;                    // the PROJ operator; empty when there is none
    std::vector<std::string> parameters; // PROJ parameter per clause parameter, "-" for none
};

struct UnitRow {
    int code = 0;
    std::string keyword;
    double metresPerUnit = 0;
};

struct CrsData {
    std::vector<DatumRow> datums; // in the datum table's order
    std::vector<DatumEntry> datumEntries;
    std::vector<EllipsoidRow> ellipsoids;
    std::vector<ProjectionRow> projections;
    std::vector<UnitRow> units;

    const DatumRow *FindDatum(int number) const; // the first row of that number
    const EllipsoidRow *FindEllipsoid(int number) const;
    const ProjectionRow *FindProjection(int number) const;
    const UnitRow *FindUnit(int code) const;
    std::span<const DatumEntry> DatumTable() const { return datumEntries; }
};

// Reads the four files from a folder (with or without a trailing "/"). False with a text
// naming the file and line when one is missing or damaged.
bool LoadCrsData(const std::string &folder, CrsData *data, std::string *error);

// The data of the program directory of the module that holds this code, read once per
// process; empty tables (and the reason in *error) when they cannot be read.
const CrsData &ProgramCrsData(std::string *error = nullptr);

} // namespace ovcrs
