#include "tools_core/mapf/distance_table.h"

#include "tools_core/distance_field.h"
#include "tools_core/parallel_for.h"
#include "tools_core/route.h"
#include "tools_core/search_space.h"

namespace dorvanel {
namespace mapf {
namespace {

// A turn of k quarters takes min(k, 4 - k) steps, before the move.
constexpr double kQuarterTurns[16] = {0, 1, 2, 1, 1, 0, 1, 2, 2, 1, 0, 1, 1, 2, 1, 0};
constexpr double kNoTurns[16] = {};

}  // namespace

grid::TurnCosts turn_steps(bool turns) {
    return grid::TurnCosts(4, turns ? kQuarterTurns : kNoTurns);
}

void DistanceTable::fill(const grid::GridFloor& floor, bool turns,
                         const std::vector<grid::CellIndex>& goals, int threads,
                         grid::StopCheck::Poll poll, void* context) {
    // Every sum of whole steps is exact in doubles.
    const grid::TurnCosts turning = turn_steps(turns);
    const uint32_t states = turns ? floor.states() : floor.cells();
    // Without turns every heading of a cell has the same distance: take the first.
    const size_t stride = turns ? 1 : 4;
    const size_t workers = size_t(threads < 1 ? 1 : threads);
    std::vector<std::vector<double>> fields(workers);
    std::vector<grid::SearchSpace> spaces(workers);
    LargeArray<uint32_t> steps(goals.size() * size_t(states), Fill::unspecified);
    grid::parallel_for(goals.size(), int(workers), poll, context,
                       [&](size_t i, int thread, grid::StopCheck& stop) {
                           std::vector<double>& field = fields[size_t(thread)];
                           field.resize(floor.states());
                           grid::distance_field(floor, turning, goals[i], grid::kAnyHeading,
                                                field.data(), spaces[size_t(thread)], stop);
                           uint32_t* out = &steps[i * states];
                           for (uint32_t s = 0; s < states; ++s) {
                               const double d = field[size_t(s) * stride];
                               out[s] = d < double(kUnreachable) ? uint32_t(d) : kUnreachable;
                           }
                       });
    steps_ = std::move(steps);
    states_ = states;
}

}  // namespace mapf
}  // namespace dorvanel
