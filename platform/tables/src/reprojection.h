// Coordinate systems as PROJ sees them, and the conversion of points between two systems.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "coord_struct.h"
#include "crs_data.h"

namespace ovtables {

// The PROJ definition of an earth system, e.g. "+proj=tmerc +lon_0=-96 ... +type=crs".
// False with a failure code: kTableNoReprojection for NonEarth systems and projections
// without a PROJ operator, kTableUnknownDatum for a datum or ellipsoid without values,
// kTableBadCoordSys for a type outside 1 to 27.
bool ProjDefinition(const CoordStruct &cs, const ovcrs::CrsData &data, std::string *definition,
                    int32_t *code);

// Fills cs->completion (see coord_struct.h). False for a type outside 0 to 27.
bool CompleteRecord(CoordStruct *cs, const ovcrs::CrsData &data);

// Converts points from one system to another. Two records that give the same PROJ
// definition (or two NonEarth systems in the same units) convert as the identity, so the
// points come back exactly as stored.
class Reprojector {
public:
    Reprojector() = default;
    ~Reprojector();
    Reprojector(const Reprojector &) = delete;
    Reprojector &operator=(const Reprojector &) = delete;

    // False with a failure code when no conversion exists.
    bool Init(const CoordStruct &from, const CoordStruct &to, const ovcrs::CrsData &data,
              int32_t *code);
    bool IsIdentity() const { return pj_ == nullptr && scale_ == 1.0; }
    // The same conversion on a context of its own, for another thread (each Reprojector is
    // used by one thread at a time); it gives every point the same numbers. False with a
    // failure code when it cannot be made.
    bool InitCopy(const Reprojector &other, int32_t *code);
    // Converts n (x, y) pairs in place. False (kTableReprojectionFailed) when any of them
    // cannot be converted; the array is then partly converted.
    bool Transform(double *xy, size_t n) const;
    // Converts as Transform does, leaving the caller to look at each pair.
    void Convert(double *xy, size_t n) const;
    // Converts n (x, y) pairs in place as one by one would: the count of pairs converted
    // before the first that cannot be, which stays as it was with all pairs after it.
    size_t TransformUntilFailure(double *xy, size_t n) const;

private:
    bool Create(const std::string &source, const std::string &target, int32_t *code);

    void *ctx_ = nullptr; // PJ_CONTEXT
    void *pj_ = nullptr;  // PJ
    double scale_ = 1.0;  // NonEarth to NonEarth in other units
    std::string source_, target_; // the PROJ definitions of pj_
};

} // namespace ovtables
