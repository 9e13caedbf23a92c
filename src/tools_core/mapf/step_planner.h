// One time step for the whole fleet, by priority inheritance.
//
// Robots are taken from the highest priority down. Each picks the first of its
// next states, nearest its goal first (random among equals, and staying before
// a turn that gains nothing), that no robot has reserved for the next step and
// that would not swap cells with another robot. A robot that picks the cell of
// a robot that has not planned yet makes that robot plan at once, with the
// picker's priority: the picked cell is then reserved, so it must leave. If it
// cannot, it stays and the picker tries its next state. A robot whose every
// state fails stays in its cell; that is only possible when no robot but the
// one that made it plan has reserved the cell, and otherwise the step fails.
// With turns such a robot may turn as it stays, to face a way out for the
// next step: a turn keeps a robot in its cell, only a move forward leaves it.
//
// Without turns two more rules keep robots from blocking each other in
// corridors. A robot pushed out of its cell moves last to the cell its pusher
// wants next, so that it steps aside where it can instead of staying ahead.
// And a robot whose best next cell holds a robot it must swap places with
// (the other comes its way, and pushed ahead it would be cornered before it
// could step aside) backs away, its preferences reversed, while the other
// follows into the cell it leaves, until one can step aside.
//
// Constraints fix some robots' next states before the others plan: the
// configuration search uses them to reach every successor of a configuration.
#pragma once

#include <cstdint>
#include <vector>

#include "tools_core/mapf/instance.h"
#include "tools_core/mapf/random_source.h"
#include "tools_core/stop_check.h"

namespace dorvanel {
namespace mapf {

struct Constraint {
    uint32_t robot;
    State state;
};

class StepPlanner {
public:
    StepPlanner(const Instance& instance, uint64_t seed);

    // Chooses next[i] for every robot i from current[i], taking the robots in
    // `order` (highest priority first); the constrained robots go to their
    // states. Returns false when no step without two robots in one cell or
    // two robots swapping cells obeys the constraints (next is then
    // unspecified). Ticks `stop` once per robot.
    bool plan(const State* current, const uint32_t* order, const Constraint* constraints,
              size_t count, State* next, grid::StopCheck& stop);

private:
    // A robot choosing its next state: its candidates in order of preference,
    // and how many it has tried.
    struct Choice {
        uint32_t robot;
        uint32_t caller;  // the robot that made it plan, or kNoRobot
        State candidates[kMaxSuccessors];
        uint8_t count;
        uint8_t tried;
        uint32_t pulls;  // the robot it leads out of a corridor, or kNoRobot
    };

    // What a robot's choice comes to: a robot it made plan must answer first
    // (none), it found a state, or it stays.
    enum class Answer { none, found, stayed };

    bool apply(const Constraint& constraint);
    // Plans `robot` and every robot it makes plan; false when one of them can
    // neither move nor stay.
    bool plan_from(uint32_t robot);
    // Tries the robot's remaining states; `none` when it picked the cell of a
    // robot that must plan first (whose choice is then on top), `stayed` when
    // no state is left.
    Answer try_states(Choice& choice);
    void begin_choice(uint32_t robot, uint32_t caller);
    State stay_state(const Choice& choice);
    void step_aside(State* states, int count, CellIndex here, uint32_t caller) const;
    uint32_t swap_partner(uint32_t robot, CellIndex ahead) const;
    bool swap_required(uint32_t pusher, uint32_t puller, CellIndex back, CellIndex front) const;
    bool swap_possible(CellIndex back, CellIndex front) const;
    uint32_t ways_on(CellIndex front, CellIndex back, CellIndex& on) const;
    bool parked_in_dead_end(CellIndex cell) const;
    void pull(const Choice& choice);
    bool swaps(uint32_t robot, CellIndex cell) const;
    void reserve(CellIndex cell, uint32_t robot, State state);
    void clear();

    const Instance& instance_;
    RandomSource random_;
    std::vector<uint32_t> here_;      // per cell: the robot on it now, or kNoRobot
    std::vector<uint32_t> reserved_;  // per cell: the robot on it next, or kNoRobot
    std::vector<CellIndex> touched_;  // cells reserved during this step
    std::vector<Choice> choices_;     // the robots planning, each made to plan by the one below
    const State* current_ = nullptr;
    State* next_ = nullptr;
};

}  // namespace mapf
}  // namespace dorvanel
