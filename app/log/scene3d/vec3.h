#pragma once
// A three-component vector of scene coordinates (x east, y north, z up).

#include <QString>
#include <cmath>

namespace drelk {

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;

    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // The vector scaled to length 1; the zero vector stays zero.
    Vec3 unit() const
    {
        const double l = length();
        return l != 0 ? *this * (1 / l) : *this;
    }
    constexpr Vec3 cross(const Vec3& b) const
    {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    static constexpr Vec3 lerp(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; }
    // "Vec3(1.000, 2.500, -0.250)".
    QString toString() const;
};

// The sum of the component products (the vector has no dot operation of its own).
constexpr double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace drelk
