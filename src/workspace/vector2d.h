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
        if (x < b.x)
            return true;
        if (b.x < x)
            return false;
        return y < b.y;
    }

    double length() const { return std::sqrt(x * x + y * y); }

    Vector2d get_unit_vector() const {
        const double n = length();
        return {x / n, y / n};
    }

    // The angle between this vector and v, in radians (see AngleFrom).
    double get_angle_df(const Vector2d& v) const;

    // "<Vector2d: x, y>" with both components in printf "%f" notation.
    std::string to_string() const;
};

// Angles from one fixed vector a to others: arccos of the dot product of the
// two unit vectors, each component divided by its own vector's length before
// the products are formed. Not clamped: a dot product that rounds past +-1
// gives NaN. The order of operations fixes the last bit; normalising `a` once
// up front keeps it, so many turns from one heading cost one division each.
class AngleFrom {
public:
    explicit AngleFrom(const Vector2d& a) {
        const double na = a.length();
        ux_ = a.x / na;
        uy_ = a.y / na;
    }
    double to(const Vector2d& v) const {
        const double nv = v.length();
        return std::acos(ux_ * (v.x / nv) + uy_ * (v.y / nv));
    }

private:
    double ux_;
    double uy_;
};

inline double Vector2d::get_angle_df(const Vector2d& v) const {
    return AngleFrom(*this).to(v);
}

}  // namespace dorvanel
