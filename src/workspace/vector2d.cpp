#include "workspace/vector2d.h"

#include <cstdio>

namespace dorvanel {

std::string Vector2d::to_string() const {
    static const char kFormat[] = "<Vector2d: %f, %f>";
    // "%f" of a huge double runs to hundreds of digits: measure first.
    const int n = std::snprintf(nullptr, 0, kFormat, x, y);
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(&text[0], text.size() + 1, kFormat, x, y);
    return text;
}

}  // namespace dorvanel
