#include "workspace/graph.h"

#include <vector>

namespace dorvanel {

namespace {

// Room for one more element, growing geometrically.
template <class T>
void make_room(std::vector<T>& items) {
    if (items.size() == items.capacity())
        items.reserve(items.empty() ? 16 : 2 * items.capacity());
}

}  // namespace

void Graph::reserve_adjacency(size_t n) {
    successors.reserve(n);
    predecessors.reserve(n);
    adjacency.reserve(n);
}

uint32_t Graph::number(const Vertex& v) {
    // Everything that can fail comes before the first change.
    make_room(successors);
    make_room(predecessors);
    const auto numbered = adjacency.insert(v);
    if (numbered.second) {
        successors.emplace_back();
        predecessors.emplace_back();
    }
    return numbered.first;
}

// Each step adds at most one element and may run out of memory; if one does,
// the steps before it are taken back (removals never allocate), so the graph
// is left as it was. An adjacency number given on the way may stay, with
// empty sets, which answers every query as no number does.
void Graph::insert(const Edge& e) {
    const Vertex& x = e.endPointX;
    const Vertex& y = e.endPointY;
    bool added_edge = false, added_x = false, added_y = false, added_successor = false;
    uint32_t from = 0;
    try {
        added_edge = edges.insert(e).second;
        added_x = vertices.insert(x).second;
        added_y = vertices.insert(y).second;
        from = number(x);
        const uint32_t to = number(y);
        added_successor = successors[from].insert(y);
        predecessors[to].insert(x);
    } catch (...) {
        if (added_successor)
            successors[from].erase(y);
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
    const uint32_t from = find_number(e.endPointX);
    if (from != VertexIndex::npos)
        successors[from].erase(e.endPointY);
    const uint32_t to = find_number(e.endPointY);
    if (to != VertexIndex::npos)
        predecessors[to].erase(e.endPointX);
    edges.erase(e);
}

void Graph::remove(const Vertex& v) {
    const uint32_t n = find_number(v);
    if (n != VertexIndex::npos) {
        // Listed first (this may run out of memory), then removed.
        std::vector<Edge> doomed;
        doomed.reserve(successors[n].size() + predecessors[n].size());
        for (const Vertex& w : successors[n])
            doomed.emplace_back(v, w);
        for (const Vertex& u : predecessors[n]) {
            if (u != v)
                doomed.emplace_back(u, v);  // a loop is already listed
        }
        for (const Edge& e : doomed)
            remove(e);
    }
    vertices.erase(v);
}

namespace {

FlatSet<Vertex> copy_of(const std::vector<SmallSet<Vertex>>& sets, uint32_t n) {
    if (n == VertexIndex::npos)
        return FlatSet<Vertex>();
    return FlatSet<Vertex>::from_sorted(sets[n].begin(), sets[n].end());
}

}  // namespace

FlatSet<Vertex> Graph::get_dt_predecessors(const Vertex& v) const {
    return copy_of(predecessors, find_number(v));
}

FlatSet<Vertex> Graph::get_dt_successors(const Vertex& v) const {
    return copy_of(successors, find_number(v));
}

}  // namespace dorvanel
