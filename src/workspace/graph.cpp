#include "workspace/graph.h"

#include <vector>

namespace dorvanel {

// Each step adds at most one element and may run out of memory; if one does,
// the steps before it are taken back (removals never allocate), so the graph
// is left as it was. An index entry made on the way may stay behind empty,
// which answers every query as a missing one does.
void Graph::insert(const Edge& e) {
    const Vertex& x = e.endPointX;
    const Vertex& y = e.endPointY;
    bool added_edge = false, added_x = false, added_y = false;
    bool added_successor = false, added_predecessor = false;
    try {
        added_edge = edges.insert(e).second;
        added_x = vertices.insert(x).second;
        added_y = vertices.insert(y).second;
        added_successor = successors[x].insert(y);
        added_predecessor = predecessors[y].insert(x);
        out_edges[x].insert(e);
    } catch (...) {
        if (added_predecessor)
            predecessors.find(y)->erase(x);
        if (added_successor)
            successors.find(x)->erase(y);
        if (added_y)
            vertices.erase(y);
        if (added_x)
            vertices.erase(x);
        if (added_edge)
            edges.erase(e);
        throw;
    }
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
