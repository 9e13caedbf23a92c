// The layout of a floor: a graph of cells and a two-way mapping between
// vertices and coordinates.
#pragma once

#include <cmath>

#include "containers/chunked_set.h"
#include "workspace/graph.h"
#include "workspace/interrupt_check.h"
#include "workspace/vector2d.h"
#include "workspace/vertex_edge.h"
#include "workspace/vertex_map.h"

namespace dorvanel {

// Vector2d's own order (x, then y) made total for NaN components, which sort
// after every number and are all equivalent: a NaN key can neither hide nor
// corrupt the ordinary ones. Without NaN it is exactly Vector2d's <, so 0.0
// and -0.0 remain one key.
struct CoordinateLess {
    static bool less(double a, double b) {
        if (std::isnan(a))
            return false;
        return std::isnan(b) || a < b;
    }
    bool operator()(const Vector2d& a, const Vector2d& b) const {
        if (less(a.x, b.x))
            return true;
        if (less(b.x, a.x))
            return false;
        return less(a.y, b.y);
    }
};

struct CoordinateEntry {
    Vector2d cord;
    Vertex vertex;
};

struct CoordinateEntryLess {
    bool operator()(const CoordinateEntry& a, const CoordinateEntry& b) const {
        return CoordinateLess()(a.cord, b.cord);
    }
};

struct Workspace {
    VertexMap<Vector2d> vertex_to_cord;
    ChunkedSet<CoordinateEntry, CoordinateEntryLess> cord_to_vertex;
    Graph graph;
    double grid_length = 0.6;

    Workspace() = default;
    // An n x m grid: cell (i, j) is vertex i*m + j at coordinate (i, j), joined
    // to each side neighbour by one edge in each direction. Sizes of 0 or below
    // give an empty grid; more than 2^31 - 1 cells is std::invalid_argument.
    // `interrupt` may stop a large build by throwing.
    Workspace(int n, int m, double l, InterruptCheck interrupt = nullptr);

    // vertex_to_cord[v] = c, then cord_to_vertex[c] = v; nothing else changes.
    void set_mapping(const Vertex& v, const Vector2d& c);
    // Both throw key_error with the key's text form when it is not mapped.
    Vector2d get_cord(const Vertex& v) const;
    Vertex get_inv_cord(const Vector2d& c) const;
};

}  // namespace dorvanel
