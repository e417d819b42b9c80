// The backdrop: the document's picture wrapped around the scene on a subdivided icosahedron
// of radius 50 model units, seen from inside.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "ks_doc.h"
#include "scene_drawing.h"

namespace kestrane {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double X = 0.5257311121191336, Z = 0.8506508083520399;

const Vec3 kVertices[12] = {{-X, 0, Z}, {X, 0, Z},  {-X, 0, -Z}, {X, 0, -Z},
                            {0, Z, X},  {0, Z, -X}, {0, -Z, X},  {0, -Z, -X},
                            {Z, X, 0},  {-Z, X, 0}, {Z, -X, 0},  {-Z, -X, 0}};
// Each face runs counter-clockwise as seen from the centre, and neighbours pass their shared edge
// in opposite directions; keep that order when changing a row.
const int kFaces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},
                           {8, 10, 1}, {8, 3, 10}, {5, 3, 8},  {5, 2, 3},  {2, 7, 3},
                           {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6}, {0, 1, 6},
                           {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

Vec3 Midpoint(const Vec3 &a, const Vec3 &b) {
    return (a + b).Normalised();
}

// A face across the s seam gets its small values raised by one, so that it does not span the
// whole picture backwards.
void MendSeam(double s[3]) {
    const double sum = s[0] + s[1] + s[2];
    const int zeros = (s[0] == 0.0) + (s[1] == 0.0) + (s[2] == 0.0);
    // A corner on the seam, or at a pole, where atan2(0, 0) gives 0, gets s = 0 although 1 would
    // mean the same place. With 0, 0.9 and 0.95 the sum is 1.85, so the 0 becomes 1.
    if (zeros > 0) {
        if (sum > 1.0) {
            for (int i = 0; i < 3; ++i)
                if (s[i] == 0.0) {
                    s[i] = 1.0;
                    return;
                }
        }
        if (zeros == 2 && sum > 0.5) {
            for (int i = 0; i < 3; ++i)
                if (s[i] == 0.0)
                    s[i] = 1.0;
            return;
        }
    }
    const bool allLow = s[0] <= 0.5 && s[1] <= 0.5 && s[2] <= 0.5;
    const bool allHigh = s[0] > 0.5 && s[1] > 0.5 && s[2] > 0.5;
    if (allLow || allHigh)
        return;
    // In a mixed face the low values move up: 0.95, 0.98 and 0.03 become 0.95, 0.98 and 1.03, a
    // narrow strip that GL_REPEAT wraps round.
    for (int i = 0; i < 3; ++i)
        if (s[i] >= 0.0 && s[i] < 0.5)
            s[i] += 1.0;
}

} // namespace

// Expects a unit vector. s runs once round the z axis, its two branches meeting at 0.5; t goes
// from 0 at z = -1 to 1 at z = 1. The clamp keeps a z rounded just beyond 1 from making acos
// return NaN.
void SphereTexCoord(const Vec3 &v, double *s, double *t) {
    const double angle = -std::atan2(v.y, v.x);
    *s = angle >= 0 ? angle / (2 * kPi) : (angle + kPi) / (2 * kPi) + 0.5;
    *t = std::acos(std::clamp(-v.z, -1.0, 1.0)) / kPi;
}

// Splits the face at its edge midpoints until depth is 0, so one face gives 4^depth triangles.
// Corners stay on the unit sphere throughout and are multiplied by radius only when drawn.
void DrawSphereTriangle(const Vec3 &a, const Vec3 &b, const Vec3 &c, int depth, double radius) {
    if (depth > 0) {
        const Vec3 ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
        DrawSphereTriangle(a, ab, ca, depth - 1, radius);
        DrawSphereTriangle(b, bc, ab, depth - 1, radius);
        DrawSphereTriangle(c, ca, bc, depth - 1, radius);
        DrawSphereTriangle(ab, bc, ca, depth - 1, radius);
        return;
    }
    const Vec3 *v[3] = {&a, &b, &c};
    double s[3], t[3];
    for (int i = 0; i < 3; ++i)
        SphereTexCoord(*v[i], &s[i], &t[i]);
    MendSeam(s);
    glBegin(GL_POLYGON);
    for (int i = 0; i < 3; ++i) {
        glNormal3d(-v[i]->x, -v[i]->y, -v[i]->z);
        glTexCoord2d(s[i] - 0.25, t[i]);
        glVertex3d(radius * v[i]->x, radius * v[i]->y, radius * v[i]->z);
    }
    glEnd();
}

void CKsDoc::DrawBackdrop(bool preview) {
    if (!scene)
        return;
    const GLfloat colour[4] = {scene->BackgroundColor.r, scene->BackgroundColor.g,
                               scene->BackgroundColor.b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const bool picture = !backdropPixels.empty() && backdropWidth > 0 && backdropHeight > 0;
    if (picture) {
        glEnable(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps, so
        // without this line the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // GL_DECAL blends by the picture's alpha, so the background colour shows through where a
        // pixel is transparent.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, backdropWidth, backdropHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, backdropPixels.data());
    }
    // Three levels give 20 * 64 = 1,280 triangles, a preview 20 * 4 = 80.
    for (const auto &face : kFaces)
        DrawSphereTriangle(kVertices[face[0]], kVertices[face[1]], kVertices[face[2]],
                           preview ? 1 : 3, 50.0);
    if (picture)
        glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, scene->ModelMode == 0 ? GL_FILL : GL_LINE);
}

} // namespace kestrane
