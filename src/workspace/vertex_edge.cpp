/*
 * Formats vertices and edges as text from their decimal ids, an edge's source first.
 */
#include "workspace/vertex_edge.h"

namespace dorvanel {

std::string Vertex::to_string() const {
    return "<Vertex: " + std::to_string(id) + ">";
}

std::string Edge::to_string() const {
    return "<Edge: " + std::to_string(endPointX.id) + ", " + std::to_string(endPointY.id) + ">";
}

}  // namespace dorvanel
