// What one call of get_path_gbrs holds while its search runs.
//
// The search looks for pending signals as it goes, and a Python signal
// handler may do anything, call get_path_gbrs again or edit the workspace
// being searched among them. So a session
// - lends the search the module's node pool, kept between calls so that a
//   search allocates no node records once the largest graph has been seen,
//   unless an enclosing call has it: a nested call gets a pool of its own;
// - marks its workspace as being read: an edit of that workspace or of its
//   graph raises RuntimeError instead of changing what the search walks.
#pragma once

#include <cstdint>

#include "algorithms/node_pool.h"
#include "workspace/graph.h"
#include "workspace/workspace.h"

namespace dorvanel {
namespace binding {

class SearchSession {
public:
    explicit SearchSession(const Workspace& workspace);
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    NodePool& node_pool() { return *pool_; }

private:
    const Workspace* workspace_;
    NodePool* pool_;
    NodePool own_pool_;
};

// Called by every binding that edits a graph or workspace, before the edit:
// raises RuntimeError if a search is reading it, and else counts the edit in
// the floors' revision.
void begin_edit(const Graph& graph);
void begin_edit(const Workspace& workspace);
// Called by every constructor of a Workspace: a new floor may stand where an
// old one was freed.
void note_new_workspace();
// A number that changes whenever any workspace or graph may have changed:
// costs laid out for a workspace at one revision still fit it at the same
// revision.
uint64_t floor_revision();

}  // namespace binding
}  // namespace dorvanel
