// The one rule for every cost the planner is given (move costs, turn costs,
// penalties): a finite number >= 0, so that no sum of costs can fall along a
// route. Messages name the bad value as Python would print it.
#pragma once

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace dorvanel {
namespace grid {

inline bool good_cost(double value) {
    return value >= 0.0 && value < HUGE_VAL;
}

inline std::string number_text(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Throws std::invalid_argument: "<what> is <value>: ...".
[[noreturn]] inline void bad_cost(const std::string& what, double value) {
    throw std::invalid_argument(what + " is " + number_text(value) +
                                ": every cost must be a finite number >= 0");
}

inline void check_cost(double value, const char* what) {
    if (!good_cost(value))
        bad_cost(what, value);
}

}  // namespace grid
}  // namespace dorvanel
