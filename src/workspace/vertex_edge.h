// Vertex and Edge: the identities of the layout, with the one definition of
// equality, ordering and hashing that every container and Python share.
#pragma once

#include <cstddef>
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

    // The id read as an unsigned 32-bit number, never sign-extended.
    struct HashFunction {
        size_t operator()(const Vertex& v) const { return static_cast<uint32_t>(v.id); }
    };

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

    // Target id + 1 in unsigned 32-bit arithmetic: every edge into one vertex
    // shares a hash, so hash tables of edges must not rely on it alone.
    struct HashFunction {
        size_t operator()(const Edge& e) const {
            return static_cast<uint32_t>(static_cast<uint32_t>(e.endPointY.id) + 1u);
        }
    };

    std::string to_string() const;
};

}  // namespace dorvanel
