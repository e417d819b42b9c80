/*
 * Vector length and 4 x 4 matrix arithmetic for row vectors, where v times A * B applies A first.
 * Products go through the range-checked Get and Set, and Identity relies on the constructor having
 * zeroed every element.
 */
#include "model_math.h"

#include <cmath>

namespace kestrane {

double Vec3::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

Vec3 Vec3::Normalised() const {
    double len = Length();
    // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8); the test avoids dividing by zero.
    return len > 0.0 ? Vec3{x / len, y / len, z / len} : *this;
}

Matrix4::Matrix4() {
    for (double &v : m)
        v = 0.0;
}

Matrix4 Matrix4::Identity() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        r.Set(i, i, 1.0);
    return r;
}

double Matrix4::Get(int row, int col) const {
    if (row < 0 || row > 3 || col < 0 || col > 3)
        return 0.0;
    return m[row * 4 + col];
}

void Matrix4::Set(int row, int col, double value) {
    if (row < 0 || row > 3 || col < 0 || col > 3)
        return;
    m[row * 4 + col] = value;
}

Matrix4 Matrix4::operator*(const Matrix4 &other) const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += Get(i, k) * other.Get(k, j);
            r.Set(i, j, sum);
        }
    return r;
}

// Row 3 is not used, so a translation stored there has no effect.
Vec3 Matrix4::Transform(const Vec3 &v) const {
    return {v.x * Get(0, 0) + v.y * Get(1, 0) + v.z * Get(2, 0),
            v.x * Get(0, 1) + v.y * Get(1, 1) + v.z * Get(2, 1),
            v.x * Get(0, 2) + v.y * Get(1, 2) + v.z * Get(2, 2)};
}

} // namespace kestrane
