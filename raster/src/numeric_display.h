// The numeric kind: numeric grid files (".grd", "DOZE1") drawn through a colour table built
// from their colour inflections, optionally with the stored relief shade over the colours or
// the shade alone.
#pragma once
#include "bvcells/grid_records.h"
#include "colour_table.h"
#include "display_state.h"
#include "grid_file.h"
#include "region_plan.h"

#include <cstdint>
#include <memory>

namespace ovraster {

// What the numeric reader takes from the 1024-byte header.
struct NumericHeader {
    float version = 0;
    uint16_t ncols = 0, nrows = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    float zmin = 0, zmax = 0;
    char description[32] = {};
    char zUnits[32] = {};
    char coordSys[256] = {};
    uint8_t dataKind = 0; // 0: 2-byte codes, 1: 4-byte codes
    uint8_t displayFlags = 0;
    uint16_t inflectionCount = 0;
    ColourInflection inflections[OV_MAX_INFLECTIONS] = {};
    uint32_t displayBlockFlags = 0;
    uint8_t shadeBrightness = 0, shadeContrast = 0;

    uint32_t BytesPerValue() const { return dataKind ? 4 : 2; }
    uint64_t Cells() const { return uint64_t{ncols} * nrows; }
};

struct NumericDisplay : DisplayState {
    NumericHeader header;
    bool shading = false;   // relief shading over the colours (or alone, with shadeOnly)
    bool shadeOnly = false; // the shade alone, as grey
    uint32_t bytesPerValue = 2;
    ColourTable colours;

    // A region read in progress (begin read to end read).
    GridFile file;
    RegionPlan plan;
    bool regionReady = false;
    bool regionShaded = false; // region rows hold finished colours
    size_t regionRowBytes = 0;
    std::unique_ptr<uint8_t[]> region;
    std::unique_ptr<uint8_t[]> workRow;
};

extern const KindOperations kNumericKind;

// The header test of the numeric kind on an open file.
HeaderCheck TestNumericHeader(const GridFile &file, NumericHeader *header);
// The same test by path.
bool NumericHeaderPasses(const char *path);
// Opens a numeric grid for display into the host object; 1 or 0 with the status set.
int32_t OpenNumeric(HostRasterObject *object, const char *path);

// Changes from the system (the caller has checked the handle).
bool SetNumericInflections(NumericDisplay *display, uint16_t count,
                           const ColourInflection *inflections);
bool SetNumericDisplayMode(NumericDisplay *display, uint32_t mode);
void SetNumericShading(NumericDisplay *display, uint8_t brightness, uint8_t contrast);

} // namespace ovraster
