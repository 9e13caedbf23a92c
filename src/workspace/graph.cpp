#include "workspace/graph.h"

#include <vector>

namespace dorvanel {

void Graph::insert(const Edge& e) {
    edges.insert(e);
    vertices.insert(e.endPointX);
    vertices.insert(e.endPointY);
    successors[e.endPointX].insert(e.endPointY);
    predecessors[e.endPointY].insert(e.endPointX);
    out_edges[e.endPointX].insert(e);
}

void Graph::insert(const Vertex& v) {
    vertices.insert(v);
}

void Graph::remove(const Edge& e) {
    if (auto* next = successors.find(e.endPointX))
        next->erase(e.endPointY);
    if (auto* prev = predecessors.find(e.endPointY))
        prev->erase(e.endPointX);
    if (auto* out = out_edges.find(e.endPointX))
        out->erase(e);
    edges.erase(e);
}

// Entries emptied here are kept, not dropped: an empty entry and a missing
// one answer every query alike.
void Graph::remove(const Vertex& v) {
    std::vector<Edge> doomed;
    if (auto* next = successors.find(v)) {
        for (const Vertex& w : *next)
            doomed.emplace_back(v, w);
    }
    if (auto* prev = predecessors.find(v)) {
        for (const Vertex& u : *prev) {
            if (u != v)
                doomed.emplace_back(u, v);  // a loop is already listed
        }
    }
    for (const Edge& e : doomed)
        remove(e);
    vertices.erase(v);
}

FlatSet<Vertex> Graph::get_dt_predecessors(const Vertex& v) const {
    const auto* prev = predecessors.find(v);
    return prev ? *prev : FlatSet<Vertex>();
}

FlatSet<Vertex> Graph::get_dt_successors(const Vertex& v) const {
    const auto* next = successors.find(v);
    return next ? *next : FlatSet<Vertex>();
}

}  // namespace dorvanel
