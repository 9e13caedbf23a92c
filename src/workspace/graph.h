// The directed graph of a layout: ordered sets of vertices and edges, and per
// vertex its direct successors, direct predecessors and outgoing edges.
#pragma once

#include "containers/chunked_set.h"
#include "containers/flat_set.h"
#include "workspace/vertex_edge.h"
#include "workspace/vertex_map.h"

namespace dorvanel {

struct Graph {
    ChunkedSet<Edge> edges;       // sorted by source id, then target id
    ChunkedSet<Vertex> vertices;  // sorted by id
    VertexMap<FlatSet<Vertex>> successors;
    VertexMap<FlatSet<Vertex>> predecessors;
    // out_edges[x] holds the edges leaving x, so in ascending target id: the
    // order in which the search expands moves, and so its tie-breaks.
    VertexMap<FlatSet<Edge>> out_edges;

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
};

}  // namespace dorvanel
