// One loaded grid of the viewer: its cells, display settings, drapes and colour ramp, and
// the geometry that places it in the scene's model space.
//
// Model space: x east, y north, z up. The master grid spans 3.0 model units in x centred on
// 0,0; later grids keep the master's model units per world unit. Node (r, c): r from 0 at
// the first row of the file (the north edge, model y max), c from 0 at the west edge.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drape_layer.h"
#include "model_math.h"

namespace kestrane {

// A stop of a colour ramp: a z value and 0x00BBGGRR.
struct ColourGradientEntry {
    float value = 0.0f;
    uint32_t colour = 0;
    bool operator==(const ColourGradientEntry &) const = default;
};
static_assert(sizeof(ColourGradientEntry) == 8);

// The four corners of a cell quad.
struct Quad {
    Vec3 v[4];
};

struct CellStepPair {
    double xStep = 0.0, yStep = 0.0;
};

struct GridLayer {
    LayerId id;
    std::string coordSys;
    std::string filePath;
    std::string fileTag;
    std::string description;
    std::vector<uint16_t> heights; // ncols x nrows codes in file order; 0 is no value
    uint32_t ncols = 0, nrows = 0;
    uint32_t previewCols = 0, previewRows = 0;
    double modelXMin = 0.0, modelXMax = 0.0, modelYMin = 0.0, modelYMax = 0.0;
    double modelZMin = 0.0, modelZMax = 0.0;
    int32_t MinClipExtentX = 0, MaxClipExtentX = 0, MinClipExtentY = 0, MaxClipExtentY = 0;
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0; // world extents of the nodes
    double zmin = 0.0, zmax = 0.0;
    bool Visible = true;
    bool DrawUnderside = false;
    double Height = 0.0;      // base level, model units
    double SkirtHeight = 0.2; // base to the lowest surface code, model units
    bool ShowBase = true;
    double HeightExaggeration = 1.0;
    uint8_t ExaggerationMode = 0; // 0 the code range spans 0.2 units; 1 true scale
    double Alpha = 1.0;
    uint8_t unitsCode = 0;
    std::vector<DrapeLayer> drapes;
    int32_t ActiveDrape = 0;
    std::vector<ColourGradientEntry> inflections;
    double scale = 1.0; // model units per world unit in x
    double zStep = 1.0; // world z units per cell code

    // The file name without folder and extension.
    std::string BaseName() const;
    // Appends a default drape and returns its index.
    int AddDrape();
    // Removes the given drape, or the last one when index is negative.
    void RemoveDrape(int index = -1);

    static uint8_t UnitCodeFromText(const std::string &text);
    static std::string UnitAbbreviation(uint8_t code);
    // The unit of x and y: the coordinate system's distance unit by the table's abbreviation,
    // or as the system names it ("degree") when the table has none. unitsCode is z's unit.
    std::string CoordinateUnits() const;

    uint16_t Code(uint32_t row, uint32_t col) const { return heights[size_t(row) * ncols + col]; }

    void PlaceInModel(double size, double cx, double cy);
    void UpdateScales();
    double ModelZ(uint32_t code) const;
    double WorldZFromModel(double h) const;
    double ModelToWorldLength(double h) const;
    double WorldToModelLength(double h) const;
    CellStepPair CellSteps() const;
    bool CellQuad(int r, int c, int rowStep, int colStep, double xStep, double yStep, int order,
                  Quad *quad) const;
    Vec3 NodeNormal(int r, int c, double xStep, double yStep) const;
    bool PickRay(const Vec3 &a, const Vec3 &b, bool preview, Vec3 *hit) const;
    static bool RayQuad(const Vec3 &origin, const Vec3 &direction, const Quad &quad, Vec3 *hit);
    // World x and y of a node and its raw code.
    void NodeWorldPoint(uint32_t c, uint32_t r, double *x, double *y, uint16_t *code) const;
    void WorldToNode(double x, double y, double *col, double *row) const;
    Vec3 WorldCentre() const;
    long long PolygonCount(bool fullResolution) const;
};

// Node counts of the interactive preview for a side of n nodes.
uint32_t PreviewCount(uint32_t n);

} // namespace kestrane
