// The small vector and matrix types of the viewer's model space and camera.
#pragma once

namespace kestrane {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
    Vec3() = default;
    Vec3(double xIn, double yIn, double zIn) : x(xIn), y(yIn), z(zIn) {}

    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double f) const { return {x * f, y * f, z * f}; }
    Vec3 &operator+=(const Vec3 &o) { return *this = *this + o; }
    double Dot(const Vec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3 &o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double Length() const;
    // Scaled to length 1; a vector of length 0 stays as it is.
    Vec3 Normalised() const;
};

// 16 values in row-major order. Elements outside rows and columns 0 to 3 read as 0 and
// ignore writes.
class Matrix4 {
public:
    Matrix4(); // all zero
    static Matrix4 Identity();
    double Get(int row, int col) const;
    void Set(int row, int col, double value);
    Matrix4 operator*(const Matrix4 &other) const;
    // (x, y, z) as a row vector through the upper 3 x 3 part.
    Vec3 Transform(const Vec3 &v) const;
    double m[16];
};

} // namespace kestrane
