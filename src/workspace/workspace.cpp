#include "workspace/workspace.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "workspace/key_error.h"

namespace dorvanel {

// The two assignments are independent, so their order cannot be seen; the
// one that may run out of memory goes first, after room for the other is
// made, so a failure leaves both maps as they were.
void Workspace::set_mapping(const Vertex& v, const Vector2d& c) {
    vertex_to_cord.reserve(vertex_to_cord.size() + 1);
    auto stored = cord_to_vertex.insert(CoordinateEntry{c, v});
    if (!stored.second)
        stored.first->vertex = v;
    vertex_to_cord[v] = c;
}

Vector2d Workspace::get_cord(const Vertex& v) const {
    if (const Vector2d* c = vertex_to_cord.find(v))
        return *c;
    throw key_error(v.to_string());
}

Vertex Workspace::get_inv_cord(const Vector2d& c) const {
    if (const CoordinateEntry* e = cord_to_vertex.find(CoordinateEntry{c, Vertex()})) {
        return e->vertex;
    }
    throw key_error(c.to_string());
}

Workspace::Workspace(int n, int m, double l, InterruptCheck interrupt) : grid_length(l) {
    if (n <= 0 || m <= 0)
        return;
    const int64_t cells = int64_t{n} * int64_t{m};
    if (cells > INT32_MAX) {
        throw std::invalid_argument("Workspace(" + std::to_string(n) + ", " + std::to_string(m) +
                                    ", l): a grid of " + std::to_string(cells) +
                                    " cells exceeds the 2147483647 vertex ids");
    }
    const auto count = static_cast<size_t>(cells);
    vertex_to_cord.reserve(count);
    graph.reserve_adjacency(count);

    InterruptCheckEvery check(interrupt, kInterruptCheckPeriod);

    // Cells row by row; ids and coordinates both ascend, so every ordered
    // insertion below is an append. Each cell is numbered in the graph's
    // adjacency as it comes, so its number is its id.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            check.tick();
            const Vertex v(i * m + j);
            graph.insert(v);
            graph.number(v);
            set_mapping(v, Vector2d(i, j));
        }
    }

    // The neighbour probes (i, j+1), (i, j-1), (i-1, j), (i+1, j) of a fresh
    // grid, whose two maps are exact inverses, find exactly the in-range
    // cells; they are computed here instead of looked up. Each source's edges
    // are added in ascending target id, so the sorted sets only append.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            check.tick();
            const Vertex v(i * m + j);
            Vertex targets[4];
            int k = 0;
            if (i > 0)
                targets[k++] = Vertex(v.id - m);
            if (j > 0)
                targets[k++] = Vertex(v.id - 1);
            if (j + 1 < m)
                targets[k++] = Vertex(v.id + 1);
            if (i + 1 < n)
                targets[k++] = Vertex(v.id + m);
            for (int t = 0; t < k; ++t) {
                graph.edges.insert(Edge(v, targets[t]));
                graph.successors[static_cast<size_t>(v.id)].insert(targets[t]);
                graph.predecessors[static_cast<size_t>(targets[t].id)].insert(v);
            }
        }
    }
}

}  // namespace dorvanel
