// A plain 2-D vector of doubles: cell coordinates, move directions, headings.
#pragma once

#include <cmath>
#include <limits>
#include <string>

namespace dorvanel {

struct Vector2d {
    double x;
    double y;

    // An unassigned coordinate: both components +infinity.
    Vector2d()
        : x(std::numeric_limits<double>::infinity()), y(std::numeric_limits<double>::infinity()) {}
    Vector2d(double x_, double y_) : x(x_), y(y_) {}

    Vector2d operator+(const Vector2d& b) const { return {x + b.x, y + b.y}; }
    Vector2d operator-(const Vector2d& b) const { return {x - b.x, y - b.y}; }
    Vector2d& operator+=(const Vector2d& b) {
        x += b.x;
        y += b.y;
        return *this;
    }
    Vector2d& operator-=(const Vector2d& b) {
        x -= b.x;
        y -= b.y;
        return *this;
    }
    // The vector from this point to b.
    Vector2d operator>>(const Vector2d& b) const { return {b.x - x, b.y - y}; }
    // The vector from b to this point (the same as subtraction).
    Vector2d operator<<(const Vector2d& b) const { return {x - b.x, y - b.y}; }

    // Exact IEEE comparison: NaN is unequal to everything, 0.0 equals -0.0.
    bool operator==(const Vector2d& b) const { return x == b.x && y == b.y; }
    // Lexicographic: x first, then y.
    bool operator<(const Vector2d& b) const {
        if (x < b.x) return true;
        if (b.x < x) return false;
        return y < b.y;
    }

    double length() const { return std::sqrt(x * x + y * y); }

    Vector2d get_unit_vector() const {
        const double n = length();
        return {x / n, y / n};
    }

    // arccos of the dot product of the two unit vectors, each component divided
    // by its own length before multiplying. Not clamped: a dot product that
    // rounds past +-1 gives NaN. The order of operations fixes the last bit.
    double get_angle_df(const Vector2d& v) const {
        const double na = length();
        const double nv = v.length();
        return std::acos((x / na) * (v.x / nv) + (y / na) * (v.y / nv));
    }

    // "<Vector2d: x, y>" with both components in printf "%f" notation.
    std::string to_string() const;
};

}  // namespace dorvanel
