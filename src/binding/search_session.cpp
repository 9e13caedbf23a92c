/*
 * Keeps the module-wide state behind searches: one shared node pool, the workspaces being read and
 * a revision counter. Sessions add and remove their workspace, and edits consult that list before
 * they raise the revision. Sessions may nest when a signal handler starts another search.
 */
#include "binding/search_session.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace dorvanel {
namespace binding {

namespace {

NodePool module_pool;
bool module_pool_lent = false;
std::vector<const Workspace*> workspaces_read;
uint64_t revision = 0;

[[noreturn]] void refuse_edit() {
    throw std::runtime_error("cannot change a workspace while a search reads it");
}

}  // namespace

SearchSession::SearchSession(const Workspace& workspace) : workspace_(&workspace) {
    // Done before the pool is lent: if push_back throws, the destructor never runs and could not
    // give the pool back.
    workspaces_read.push_back(workspace_);
    if (module_pool_lent) {
        pool_ = &own_pool_;
    } else {
        module_pool_lent = true;
        pool_ = &module_pool;
    }
}

SearchSession::~SearchSession() {
    if (pool_ == &module_pool)
        module_pool_lent = false;
    // Nested searches of one workspace list it twice; erasing a single entry keeps it marked for
    // the outer search.
    workspaces_read.erase(std::find(workspaces_read.begin(), workspaces_read.end(), workspace_));
}

void begin_edit(const Graph& graph) {
    for (const Workspace* w : workspaces_read) {
        if (&w->graph == &graph)
            refuse_edit();
    }
    ++revision;
}

void begin_edit(const Workspace& workspace) {
    if (std::find(workspaces_read.begin(), workspaces_read.end(), &workspace) !=
        workspaces_read.end())
        refuse_edit();
    ++revision;
}

void note_new_workspace() {
    ++revision;
}

uint64_t floor_revision() {
    return revision;
}

}  // namespace binding
}  // namespace dorvanel
