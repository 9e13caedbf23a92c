// The directed graph of a layout: ordered sets of vertices and edges, and per
// vertex its direct successors and direct predecessors.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/chunked_set.h"
#include "containers/flat_set.h"
#include "containers/small_set.h"
#include "workspace/vertex_edge.h"
#include "workspace/vertex_index.h"

namespace dorvanel {

struct Graph {
    ChunkedSet<Edge> edges;       // sorted by source id, then target id
    ChunkedSet<Vertex> vertices;  // sorted by id
    // Every vertex that an edge has touched has a number in `adjacency`, and
    // under that number its direct successors and predecessors, ascending by
    // id. The successors of x are the targets of the edges leaving x, so they
    // are also x's out-edges in ascending target id: the order in which the
    // search expands moves, and so its tie-breaks. Numbers stay once given;
    // a vertex whose edges are all gone keeps empty sets, which answer every
    // query as no entry would.
    VertexIndex adjacency;
    std::vector<SmallSet<Vertex>> successors;
    std::vector<SmallSet<Vertex>> predecessors;

    // Every edit either completes or, when it runs out of memory, throws
    // std::bad_alloc and leaves the graph as it was.
    void insert(const Edge& e);
    void insert(const Vertex& v);
    // Removes the edge; its endpoints stay.
    void remove(const Edge& e);
    // Removes the vertex and every edge that leaves or enters it.
    void remove(const Vertex& v);
    bool exists(const Edge& e) const { return edges.contains(e); }
    bool exists(const Vertex& v) const { return vertices.contains(v); }
    FlatSet<Vertex> get_dt_predecessors(const Vertex& v) const;
    FlatSet<Vertex> get_dt_successors(const Vertex& v) const;

    // The adjacency number of v, given now if v has none.
    uint32_t number(const Vertex& v);
    // The adjacency number of v, or VertexIndex::npos.
    uint32_t find_number(const Vertex& v) const { return adjacency.find(v); }
    // Room for n vertices in the adjacency: until it holds more, number()
    // allocates nothing.
    void reserve_adjacency(size_t n);
};

}  // namespace dorvanel
