/*
 * Draws the document's visible grids as lit, coloured triangle strips, with a drape image laid
 * over a grid that shows one. DrawScene sets the colour table for a grid, then gives DrawMeshTile
 * either the whole clip rectangle or, one by one, the node ranges from PlanDrapeTiles, each with a
 * texture uploaded from the shared tileBuffer. DrawMeshTile fixes the strip rows in sequence, then
 * has their vertices made in blocks and drawn. Lights have to be set before the camera, since
 * setting them resets the model-view matrix.
 */
#include "scene_drawing.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ks_doc.h"
#include "ks_view.h"
#include "ovforms/application.h"
#include "ovwin/row_pool.h"
#include "progress_dlg.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kestrane {

namespace {

constexpr double kPi = 3.14159265358979323846;

void Material(GLenum what, const Rgba &c) {
    const GLfloat v[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, what, v);
}

void Light(GLenum what, const Rgba &c) {
    const GLfloat v[4] = {c.r, c.g, c.b, c.a};
    glLightfv(GL_LIGHT0, what, v);
}

// Mesa leaves texture borders out: the tile goes up as the buffer's inner 512 x 512, its
// edges clamped, which samples what the border would have given at the tile's own edges.
void UploadTile(const std::vector<uint8_t> &tileBuffer) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Rows are read kTileBufferSide pixels apart, skipping the first row and pixel, so the upload
    // starts inside the border.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, kTileBufferSide);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kTileSide, kTileSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 tileBuffer.data());
    // Unpack state belongs to the context and outlasts this call; left set, it would shift the
    // rows of the next upload made elsewhere.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Each drape tile goes into a texture object of its own, all freed when the grid is drawn.
// Loading the next tile into the texture the last strips were drawn with would make the
// driver finish those strips first; with a fresh object it goes on drawing while the next
// tile is extracted.
class TileTextures {
public:
    explicit TileTextures(GLint filter) : filter_(filter) {}
    ~TileTextures() {
        glBindTexture(GL_TEXTURE_2D, 0);
        if (!names_.empty())
            glDeleteTextures(GLsizei(names_.size()), names_.data());
    }
    TileTextures(const TileTextures &) = delete;
    TileTextures &operator=(const TileTextures &) = delete;

    void BindNew() {
        GLuint name = 0;
        glGenTextures(1, &name);
        names_.push_back(name);
        glBindTexture(GL_TEXTURE_2D, name);
        // Parameters belong to the bound object, so each new name needs them. The default
        // minifying filter reads mipmaps, and with level 0 alone the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_);
    }

private:
    GLint filter_;
    std::vector<GLuint> names_;
};

// The cast cuts towards zero, so this holds for values from zero up: 2.4 gives 2, 2.5 gives 3.
int RoundHalfUp(double v) {
    return int(v + 0.5);
}

// The strips of one row of the mesh as client-side vertex arrays: the same vertices,
// normals, colours (through the colour material, which sets ambient and diffuse as
// glMaterial would) and texture coordinates as one call per vertex would send. They go as
// floats, the precision the fixed-function pipeline works in, which keeps the driver off its
// double conversion. A row is made apart from the drawing, so rows can be made on several
// threads and drawn in order.
class RowStrips {
public:
    void Clear() {
        vertices_.clear();
        normals_.clear();
        colours_.clear();
        texture_.clear();
        counts_.clear();
        stripStart_ = 0;
    }
    void Add(const float colour[4], const Vec3 &normal, double s, double t, const Vec3 &v,
             bool textured) {
        colours_.insert(colours_.end(), colour, colour + 4);
        normals_.push_back(float(normal.x));
        normals_.push_back(float(normal.y));
        normals_.push_back(float(normal.z));
        if (textured) {
            texture_.push_back(float(s));
            texture_.push_back(float(t));
        }
        vertices_.push_back(float(v.x));
        vertices_.push_back(float(v.y));
        vertices_.push_back(float(v.z));
    }
    // Ends the strip being made.
    void EndStrip() {
        // Three floats make a vertex: 24 floats with stripStart_ at 0 count as 8. A second call
        // straight after adds nothing, so a run of null cells leaves no empty strips.
        const GLint held = GLint(vertices_.size() / 3);
        if (held > stripStart_)
            counts_.push_back(held - stripStart_);
        stripStart_ = held;
    }
    // One draw call per strip, in the order they were made.
    void Draw(bool textured) const {
        GLint first = 0;
        for (const GLsizei count : counts_) {
            // The pointers move to the strip's first vertex, so glDrawArrays starts at 0. GL reads
            // client arrays before that call returns; the buffers may be refilled afterwards.
            glVertexPointer(3, GL_FLOAT, 0, vertices_.data() + size_t(first) * 3);
            glNormalPointer(GL_FLOAT, 0, normals_.data() + size_t(first) * 3);
            glColorPointer(4, GL_FLOAT, 0, colours_.data() + size_t(first) * 4);
            if (textured)
                glTexCoordPointer(2, GL_FLOAT, 0, texture_.data() + size_t(first) * 2);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
            first += count;
        }
    }

private:
    std::vector<float> vertices_, normals_, texture_, colours_;
    std::vector<GLsizei> counts_;
    GLint stripStart_ = 0;
};

// The client arrays and the colour material switched on while a mesh is drawn.
class StripState {
public:
    explicit StripState(bool textured) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        if (textured)
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
    ~StripState() {
        glDisable(GL_COLOR_MATERIAL);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    StripState(const StripState &) = delete;
    StripState &operator=(const StripState &) = delete;
};

} // namespace

void SetupLightsAndMaterial(const CKsDoc &doc, double shininessScale) {
    const SceneProperties &s = *doc.scene;
    glShadeModel(s.ShadeMode == 1 ? GL_FLAT : GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glClearColor(s.BackgroundColor.r, s.BackgroundColor.g, s.BackgroundColor.b, 1.0f);
    Material(GL_AMBIENT_AND_DIFFUSE, s.materialColour);
    Material(GL_EMISSION, s.materialEmission);
    Material(GL_SPECULAR, s.MaterialSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, GLfloat(s.MaterialShininess * shininessScale));
    Light(GL_AMBIENT, s.LightAmbient);
    Light(GL_DIFFUSE, s.LightDiffuse);
    Light(GL_SPECULAR, s.LightSpecular);
    double scale = doc.grids.empty() ? 1.0 : doc.grids.front().scale;
    double m = s.LightDistance * scale;
    // Azimuth turns from +y towards +x and inclination lifts towards +z: 90 and 0 degrees give (m,
    // 0, 0). The fourth component of 0 makes the light directional, with parallel rays.
    double a = s.LightAzimuth * kPi / 180.0, i = s.LightInclination * kPi / 180.0;
    const GLfloat position[4] = {GLfloat(m * std::cos(i) * std::sin(a)),
                                 GLfloat(m * std::cos(i) * std::cos(a)), GLfloat(m * std::sin(i)),
                                 0.0f};
    // GL transforms a light position by the model-view matrix of the moment. Under the identity
    // the light stays fixed relative to the viewer; set after the look-at, it would be tied to the
    // model.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // This only picks the faces that culling drops; DrawScene switches culling on or off for each
    // visible grid.
    if (s.ModelMode == 0) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glCullFace(GL_BACK);
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
}

// Replaces the projection but multiplies the look-at onto the model-view matrix as it stands, so
// that matrix has to be the identity beforehand, as SetupLightsAndMaterial leaves it.
void ApplyCamera(const CKsDoc &doc, int width, int height, double nearPlane) {
    const SceneProperties &s = *doc.scene;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(s.ViewFieldAngle, height > 0 ? double(width) / height : 1.0, nearPlane, 100.0);
    glMatrixMode(GL_MODELVIEW);
    ApplyLookAt(doc);
}

void ApplyLookAt(const CKsDoc &doc) {
    const SceneProperties &s = *doc.scene;
    Vec3 eye = doc.RealToModel({s.ViewFromPointX, s.ViewFromPointY, s.ViewFromPointZ});
    Vec3 centre = doc.RealToModel({s.ViewToPointX, s.ViewToPointY, s.ViewToPointZ});
    Vec3 up = doc.CameraUpVector();
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}

std::vector<DrapeTile> PlanDrapeTiles(const GridLayer &grid, const DrapeLayer &drape) {
    std::vector<DrapeTile> tiles;
    const double W = drape.Width(), H = drape.Height();
    if (W <= 0 || H <= 0 || grid.ncols == 0 || grid.nrows == 0)
        return tiles;
    const double ncols = grid.ncols, nrows = grid.nrows;
    // A tile's size in grid nodes, which need not be whole: 1000 columns under 2000 drape pixels
    // give 1000 * 512 / 2000 = 256.
    const double tw = ncols * kTileSide / W, th = nrows * kTileSide / H;
    const double cx0 = grid.MinClipExtentX, cx1 = grid.MaxClipExtentX;
    const double cy0 = grid.MinClipExtentY, cy1 = grid.MaxClipExtentY;
    for (double ty0 = 0, ty1 = th; ty0 < cy1; ty0 += th, ty1 += th) {
        for (double tx0 = 0, tx1 = tw; tx0 < cx1; tx0 += tw, tx1 += tw) {
            if (!(cy0 < ty1 && ty0 < cy1 && cx0 < tx1 && tx0 < cx1))
                continue;
            DrapeTile t;
            const double rowStart = std::max(cy0, ty0), colStart = std::max(cx0, tx0);
            t.fy0 = cy0 <= ty0 ? 0.0 : (cy0 - ty0) / (ty1 - ty0);
            double rowEnd = ty1, colEnd = tx1;
            // End nodes are exclusive, so a tile that goes on into a neighbour takes one more: 0
            // to 256 and 256 to 512 share node 256. Without it the cells between two tiles would
            // stay undrawn. At the clip end there is no neighbour.
            int rowOverlap = 1, colOverlap = 1;
            if (cy1 <= ty1) {
                rowEnd = cy1;
                t.fy1 = (cy1 - ty0) / (ty1 - ty0);
                rowOverlap = 0;
            }
            t.fx0 = cx0 <= tx0 ? 0.0 : (cx0 - tx0) / (tx1 - tx0);
            if (cx1 <= tx1) {
                colEnd = cx1;
                t.fx1 = (cx1 - tx0) / (tx1 - tx0);
                colOverlap = 0;
            }
            t.left = RoundHalfUp(colStart / ncols * W);
            t.right = RoundHalfUp(colEnd / ncols * W);
            // Grid rows run from the north and drape rows from the bottom, so they are turned
            // over: rows 0 to 256 of 1000 on a drape 2000 high give bottom 1488, top 2000.
            t.bottom = RoundHalfUp(H - rowEnd / nrows * H);
            t.top = RoundHalfUp(H - rowStart / nrows * H);
            t.startRow = int(rowStart);
            t.startCol = int(colStart);
            t.endRow = int(rowEnd) + rowOverlap;
            t.endCol = int(colEnd) + colOverlap;
            tiles.push_back(t);
        }
    }
    return tiles;
}

// Null for a hidden drape or an index outside the list, such as -1. DrawScene and DrawMeshTile
// both ask here, so they agree on whether a grid is textured.
const DrapeLayer *CKsDoc::ShownDrape(const GridLayer &grid) {
    if (grid.ActiveDrape < 0 || grid.ActiveDrape >= int(grid.drapes.size()))
        return nullptr;
    const DrapeLayer &drape = grid.drapes[size_t(grid.ActiveDrape)];
    return drape.Visible ? &drape : nullptr;
}

void CKsDoc::DrawScene(bool preview) {
    if (!scene)
        return;
    long long rows = 0;
    for (const GridLayer &g : grids)
        if (g.Visible)
            rows += g.MaxClipExtentY - g.MinClipExtentY;
    if (scene->BackdropImage)
        DrawBackdrop(preview);
    if (rows == 0)
        return;
    const std::vector<int> order = OrderGrids();
    std::unique_ptr<CKsProgressDlg> progress;
    if (!preview) {
        progress = std::make_unique<CKsProgressDlg>(0);
        if (progress->Create(forms::ApplicationOwner())) {
            progress->SetRange(0, int(std::min<long long>(rows, 1 << 30)));
            progress->SetStep(1);
            progress->SetPos(0);
        } else {
            progress.reset();
        }
    }
    for (int index : order) {
        GridLayer &grid = grids[size_t(index)];
        if (!grid.Visible)
            continue;
        if (grid.DrawUnderside)
            glDisable(GL_CULL_FACE);
        else
            glEnable(GL_CULL_FACE);
        const DrapeLayer *drape = ShownDrape(grid);
        // DrawMeshTile takes node colours from the one colourTable, so this comes before the
        // grid's meshes and is done again for the next visible grid.
        if (grid.inflections.empty())
            DefaultColourRamp(grid);
        else
            BuildColourTable(grid);
        if (drape) {
            // Four bytes for each pixel of the bordered square. Too small a buffer ends the loop,
            // not the method, so the dialog is still closed below.
            if (tileBuffer.size() < size_t(kTileBufferSide) * kTileBufferSide * 4)
                break;
            glEnable(GL_TEXTURE_2D);
            // The lit vertex colour multiplies the texture, so a white vertex leaves the drape's
            // own colours, changed only by the lighting.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            TileTextures textures(preview ? GL_NEAREST : GL_LINEAR);
            for (const DrapeTile &t : PlanDrapeTiles(grid, *drape)) {
                if (!drape->ExtractTile(t.left, t.bottom, t.right, t.top, tileBuffer.data()))
                    continue;
                textures.BindNew();
                UploadTile(tileBuffer);
                DrawMeshTile(progress.get(), t.startRow, t.startCol, t.endRow, t.endCol, t.fx0,
                             t.fx1, t.fy0, t.fy1, &grid, preview);
            }
            glDisable(GL_TEXTURE_2D);
        } else if (scene->ModelMode == 0 || scene->ModelMode == 1) {
            DrawMeshTile(progress.get(), grid.MinClipExtentY, grid.MinClipExtentX,
                         grid.MaxClipExtentY, grid.MaxClipExtentX, 0, 1, 0, 1, &grid, preview);
        }
    }
    if (progress)
        progress->DestroyWindow();
}

// Draws nodes r0 to r1 - 1 and c0 to c1 - 1. Texture coordinates begin at 0 at the first node
// whatever s0 and t0 are; only the differences s1 - s0 and t1 - t0 count.
void CKsDoc::DrawMeshTile(CKsProgressDlg *dlg, int r0, int c0, int r1, int c1, double s0,
                          double s1, double t0, double t1, const GridLayer *grid, bool preview) {
    if (!grid || colourTable.size() < 65536 * 3 || !scene || grid->heights.empty() ||
        grid->ncols < 2 || grid->nrows < 2)
        return;
    const int ncols = int(grid->ncols), nrows = int(grid->nrows);
    r0 = std::max(r0, 0);
    c0 = std::max(c0, 0);
    r1 = std::min(r1, nrows);
    c1 = std::min(c1, ncols);
    int colStep = 1, rowStep = 1;
    if (preview) {
        // With 1000 columns and previewCols 200 every fifth node is taken. The inner maximum
        // prevents a division by zero, the outer one a step of 0 on small grids.
        colStep = std::max(1, ncols / int(std::max(grid->previewCols, 1u)));
        rowStep = std::max(1, nrows / int(std::max(grid->previewRows, 1u)));
    }
    const DrapeLayer *drape = ShownDrape(*grid);
    const bool textured = drape != nullptr;
    const float alpha = float(grid->Alpha);
    const Rgba &none = scene->NoDataColor;
    const float da = textured ? float(drape->Alpha) : 1.0f;
    const bool hideNull = textured && drape->HideNullPixels;
    const CellStepPair steps = grid->CellSteps();
    // Steps between the nodes, a short last one included: 257 nodes at step 5 give 256 / 5 = 51.2,
    // so 52. The walk in makeRow takes as many, which brings the texture's end to the last node.
    auto stepsOver = [](int span, int step) { return std::ceil(double(span - 1) / step); };
    const double colSteps = stepsOver(c1 - c0, colStep), rowSteps = stepsOver(r1 - r0, rowStep);
    const double ds = colSteps > 0 ? (s1 - s0) / colSteps : 0.0;
    const double dt = rowSteps > 0 ? (t1 - t0) / rowSteps : 0.0;

    // The strips' rows, their steps and texture rows, worked out in drawing order: the
    // texture rows are sums carried from strip to strip, and only a strip that has its
    // first cell moves them on.
    struct StripRow {
        int r, rowStep;
        double tFirst, tSecond;
    };
    std::vector<StripRow> rows;
    {
        // Starts one step early, so the first strip that counts gets 0 and dt; with dt = 0.25 the
        // next one gets 0.25 and 0.5.
        double tFirst = -dt, tSecond = 0.0;
        Quad quad;
        for (int r = r0; r < r1 - rowStep;) {
            // makeRow stops at once on the same failing first cell, so a row that draws nothing
            // uses up no texture step.
            if (c0 < c1 &&
                grid->CellQuad(r, c0, rowStep, colStep, steps.xStep, steps.yStep, 0, &quad)) {
                tFirst = std::min(tFirst + dt, 1.0);
                tSecond = std::min(tSecond + dt, 1.0);
            }
            rows.push_back({r, rowStep, tFirst, tSecond});
            r += rowStep;
            // Shortens the last step so the strips reach row r1 - 1: from 0 with r1 = 13 and step
            // 5, the strips start at 0, 5 and 10, the last with step 2.
            if (r >= r1 - rowStep && r + 1 < r1)
                rowStep = r1 - r - 1;
        }
    }
    if (rows.empty())
        return;

    auto vertex = [&](RowStrips &strips, uint16_t code, const Vec3 &normal, const Vec3 &v,
                      double s, double t) {
        float colour[4];
        if (textured) {
            // Code 0 is a null cell. Alpha 0 hides it, drape included, where source-alpha blending
            // is on.
            if (hideNull && code == 0) {
                colour[0] = none.r, colour[1] = none.g, colour[2] = none.b, colour[3] = 0.0f;
            } else {
                // Mixes the table colour towards white by the drape's alpha: T = 0.2 and da = 0.5
                // give 1 - 0.8 * 0.5 = 0.6. At da = 1 the vertex is white and the drape shows
                // untinted.
                const float *T = &colourTable[size_t(code) * 3];
                for (int i = 0; i < 3; ++i)
                    colour[i] = 1 - (1 - T[i]) * (1 - da);
                colour[3] = 1.0f;
            }
        } else if (code == 0) {
            colour[0] = none.r, colour[1] = none.g, colour[2] = none.b, colour[3] = alpha;
        } else {
            const float *T = &colourTable[size_t(code) * 3];
            colour[0] = T[0], colour[1] = T[1], colour[2] = T[2], colour[3] = alpha;
        }
        strips.Add(colour, normal, std::min(s, 1.0), std::min(t, 1.0), v, textured);
    };
    // One strip row: the nodes of row r above those of r + its step, broken where a cell
    // has a null corner (unless the base is shown). Each node's normal is its own, so a row
    // needs nothing from the row before it.
    auto makeRow = [&](const StripRow &row, RowStrips &strips) {
        strips.Clear();
        const int r = row.r, below = row.rowStep;
        double s = 0.0;
        for (int c = c0; c < c1;) {
            Quad quad;
            if (!grid->CellQuad(r, c, row.rowStep, colStep, steps.xStep, steps.yStep, 0, &quad))
                break;
            // s moves on over null cells too, so nodes after a gap keep their place in the
            // texture.
            s = c == c0 ? 0.0 : std::min(s + ds, 1.0);
            const uint16_t upper = grid->Code(r, c), lower = grid->Code(r + below, c);
            if ((upper != 0 && lower != 0) || grid->ShowBase) {
                const Vec3 n1 = grid->NodeNormal(r, c, steps.xStep, steps.yStep);
                // The strip that reaches the grid's last row uses the upper normals for its lower
                // nodes too: with 100 rows and step 1, r = 98 fails 98 < 98.
                const Vec3 n2 = r < nrows - row.rowStep - 1
                                    ? grid->NodeNormal(r + below, c, steps.xStep, steps.yStep)
                                    : n1;
                // Upper before lower at each column gives the zigzag of a triangle strip and
                // settles which side is the front for culling.
                vertex(strips, upper, n1, quad.v[0], s, row.tFirst);
                vertex(strips, lower, n2, quad.v[1], s, row.tSecond);
            } else {
                strips.EndStrip();
            }
            if (c + colStep < c1)
                c += colStep;
            else if (c + 1 < c1)
                c = c1 - 1;
            else
                break;
        }
        strips.EndStrip();
    };

    // Strip rows go to the threads in blocks: a strip row alone is too little work to be
    // worth handing over.
    constexpr size_t kBlock = 16;
    const uint32_t blocks = uint32_t((rows.size() + kBlock - 1) / kBlock);
    const StripState state(textured);
    const unsigned threads = win::RowThreads();
    // Each slot has its own kBlock row buffers, so blocks made in different slots never write to
    // the same one. makeRow makes no GL call, because a context is current on only one thread at a
    // time.
    std::vector<std::vector<RowStrips>> blockBuffers(win::RowSlots(threads),
                                                     std::vector<RowStrips>(kBlock));
    win::RunRows(
        blocks, threads,
        [&](uint32_t block, unsigned slot, unsigned) {
            for (size_t k = block * kBlock, i = 0; i < kBlock && k < rows.size(); ++k, ++i)
                makeRow(rows[k], blockBuffers[slot][i]);
        },
        [&](uint32_t block, unsigned slot) {
            for (size_t k = block * kBlock, i = 0; i < kBlock && k < rows.size(); ++k, ++i) {
                blockBuffers[slot][i].Draw(textured);
                if (!dlg)
                    continue;
                if (dlg->CheckCancelButton())
                    return false;
                // Tiles side by side cover the same rows, so only those at the clip's first column
                // move the bar; otherwise a row would count once per tile across.
                if (c0 == grid->MinClipExtentX) {
                    dlg->StepIt();
                    if (settings && settings->updateWhileRendering && view_)
                        view_->ShowPartialPicture();
                }
            }
            return true;
        });
}

} // namespace kestrane
