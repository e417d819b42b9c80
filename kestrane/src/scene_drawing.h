// The scene drawing with fixed-function OpenGL into the current context: the lights and
// material of the view, the camera transform, the drape tiles of a grid and the backdrop
// sphere. The drawing of the grids themselves is CKsDoc::DrawScene (scene_drawing.cpp).
#pragma once
#include <vector>

#include "model_math.h"

namespace kestrane {

class CKsDoc;
struct DrapeLayer;
struct GridLayer;

// Shading, depth test, clear colour, material (shininess x 12.7 in the view, x 127 in the
// sheet's preview), the light (placed while the model-view matrix is the identity, before the
// camera) and the polygon mode.
void SetupLightsAndMaterial(const CKsDoc &doc, double shininessScale = 12.7);
// Projection and look-at of the scene's camera for a picture of width x height.
void ApplyCamera(const CKsDoc &doc, int width, int height, double nearPlane);
// The look-at of the scene's camera onto the model-view matrix.
void ApplyLookAt(const CKsDoc &doc);

// One texture tile of a drape over a grid: the drape pixel rectangle and the nodes it covers,
// with the covered fractions of the tile.
struct DrapeTile {
    int left = 0, bottom = 0, right = 0, top = 0; // drape pixels, rows from the bottom
    int startRow = 0, startCol = 0, endRow = 0, endCol = 0; // nodes, the overlap node included
    double fx0 = 0, fx1 = 1, fy0 = 0, fy1 = 1;
};
// Tiles of 512 drape pixels over the grid's clip rectangle, band by band from the north.
std::vector<DrapeTile> PlanDrapeTiles(const GridLayer &grid, const DrapeLayer &drape);

// Texture coordinates of a point of the unit sphere, s in [0, 1).
void SphereTexCoord(const Vec3 &v, double *s, double *t);
// One face of the backdrop sphere, subdivided depth times, seen from inside.
void DrawSphereTriangle(const Vec3 &a, const Vec3 &b, const Vec3 &c, int depth, double radius);

} // namespace kestrane
