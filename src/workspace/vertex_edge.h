// Vertex and Edge: the identities of the layout, with the one definition of
// equality and ordering that every container and Python share.
#pragma once

#include <cstdint>
#include <string>

namespace dorvanel {

struct Vertex {
    int32_t id = -1;  // -1: no vertex

    Vertex() = default;
    explicit Vertex(int32_t id_) : id(id_) {}

    bool operator==(const Vertex& b) const { return id == b.id; }
    bool operator!=(const Vertex& b) const { return id != b.id; }
    bool operator<(const Vertex& b) const { return id < b.id; }

    std::string to_string() const;
};

struct Edge {
    Vertex endPointX;  // source
    Vertex endPointY;  // target

    Edge() = default;
    Edge(const Vertex& v1, const Vertex& v2) : endPointX(v1), endPointY(v2) {}

    bool operator==(const Edge& b) const {
        return endPointX == b.endPointX && endPointY == b.endPointY;
    }
    bool operator<(const Edge& b) const {
        if (endPointX.id != b.endPointX.id)
            return endPointX.id < b.endPointX.id;
        return endPointY.id < b.endPointY.id;
    }

    std::string to_string() const;
};

}  // namespace dorvanel
