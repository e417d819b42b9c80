#include "scene_drawing.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "ks_doc.h"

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

} // namespace

void SetupScene(const CKsDoc &doc) {
    const SceneProperties &s = *doc.scene;
    glShadeModel(s.ShadeMode == 1 ? GL_FLAT : GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glClearColor(s.BackgroundColor.r, s.BackgroundColor.g, s.BackgroundColor.b, 1.0f);
    Material(GL_AMBIENT_AND_DIFFUSE, s.materialColour);
    Material(GL_EMISSION, s.materialEmission);
    Material(GL_SPECULAR, s.MaterialSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, GLfloat(s.MaterialShininess * 12.7));
    Light(GL_AMBIENT, s.LightAmbient);
    Light(GL_DIFFUSE, s.LightDiffuse);
    Light(GL_SPECULAR, s.LightSpecular);
    double scale = doc.grids.empty() ? 1.0 : doc.grids.front().scale;
    double m = s.LightDistance * scale;
    double a = s.LightAzimuth * kPi / 180.0, i = s.LightInclination * kPi / 180.0;
    const GLfloat position[4] = {GLfloat(m * std::cos(i) * std::sin(a)),
                                 GLfloat(m * std::cos(i) * std::cos(a)), GLfloat(m * std::sin(i)),
                                 0.0f};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    if (s.ModelMode == 0) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
}

void ApplyCamera(const CKsDoc &doc, int width, int height, double nearPlane) {
    const SceneProperties &s = *doc.scene;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(s.ViewFieldAngle, height > 0 ? double(width) / height : 1.0, nearPlane, 100.0);
    glMatrixMode(GL_MODELVIEW);
    Vec3 eye = doc.RealToModel({s.ViewFromPointX, s.ViewFromPointY, s.ViewFromPointZ});
    Vec3 centre = doc.RealToModel({s.ViewToPointX, s.ViewToPointY, s.ViewToPointZ});
    Vec3 up = doc.CameraUpVector();
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}

void DrawGrids(const CKsDoc &doc) {
    const SceneProperties &s = *doc.scene;
    for (const GridLayer &grid : doc.grids) {
        if (!grid.Visible || grid.heights.empty() || grid.ncols < 2 || grid.nrows < 2)
            continue;
        if (grid.DrawUnderside)
            glDisable(GL_CULL_FACE);
        else if (s.ModelMode == 0)
            glEnable(GL_CULL_FACE);
        const float alpha = float(grid.Alpha);
        Rgba surface = s.materialColour;
        if (!grid.inflections.empty()) {
            uint32_t c = grid.inflections.front().colour;
            surface = {(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f,
                       1.0f};
        }
        surface.a = alpha;
        Rgba none = s.NoDataColor;
        none.a = alpha;
        const CellStepPair steps = grid.CellSteps();
        auto vertex = [&](int r, int c, const Vec3 &position, uint16_t code) {
            Vec3 n = grid.NodeNormal(r, c, steps.xStep, steps.yStep);
            Material(GL_AMBIENT_AND_DIFFUSE, code == 0 ? none : surface);
            glNormal3d(n.x, n.y, n.z);
            glVertex3d(position.x, position.y, position.z);
        };
        for (int r = 0; r + 1 < int(grid.nrows); ++r) {
            bool open = false;
            for (int c = 0; c < int(grid.ncols); ++c) {
                uint16_t upper = grid.Code(r, c), lower = grid.Code(r + 1, c);
                if (!(upper != 0 && lower != 0) && !grid.ShowBase) {
                    if (open)
                        glEnd();
                    open = false;
                    continue;
                }
                Quad quad;
                if (!grid.CellQuad(r, c, 1, 1, steps.xStep, steps.yStep, 0, &quad))
                    continue;
                if (!open)
                    glBegin(GL_TRIANGLE_STRIP);
                open = true;
                vertex(r, c, quad.v[0], upper);
                vertex(r + 1, c, quad.v[1], lower);
            }
            if (open)
                glEnd();
        }
    }
}

} // namespace kestrane
