#include "tools_core/mapf/step_planner.h"

#include <utility>

namespace dorvanel {
namespace mapf {

StepPlanner::StepPlanner(const Instance& instance, uint64_t seed)
    : instance_(instance),
      random_(seed),
      here_(instance.floor().cells(), kNoRobot),
      reserved_(instance.floor().cells(), kNoRobot) {
    // A robot plans at most once a step, so the chain of robots planning is
    // never longer than the fleet: no reallocation moves a choice under way.
    choices_.reserve(instance.robots());
}

bool StepPlanner::plan(const State* current, const uint32_t* order, const Constraint* constraints,
                       size_t count, State* next, grid::StopCheck& stop) {
    current_ = current;
    next_ = next;
    const uint32_t robots = instance_.robots();
    for (uint32_t i = 0; i < robots; ++i) {
        here_[instance_.cell_of(current[i])] = i;
        next[i] = kNoState;
    }
    bool planned = true;
    for (size_t k = 0; k < count && planned; ++k)
        planned = apply(constraints[k]);
    for (uint32_t k = 0; k < robots && planned; ++k) {
        stop.tick();
        if (next[order[k]] == kNoState)
            planned = plan_from(order[k]);
    }
    clear();
    return planned;
}

bool StepPlanner::apply(const Constraint& constraint) {
    const CellIndex cell = instance_.cell_of(constraint.state);
    if (reserved_[cell] != kNoRobot || swaps(constraint.robot, cell))
        return false;
    reserve(cell, constraint.robot, constraint.state);
    return true;
}

bool StepPlanner::plan_from(uint32_t robot) {
    choices_.clear();
    begin_choice(robot, kNoRobot);
    // What the robot on top hears from the robot it made plan.
    Answer answer = Answer::none;
    while (!choices_.empty()) {
        Choice& choice = choices_.back();
        if (answer == Answer::found) {
            choices_.pop_back();  // the state it picked is its own now
            continue;
        }
        if (answer == Answer::stayed)
            next_[choice.robot] = kNoState;  // the robot there keeps the cell it picked
        answer = Answer::none;
        switch (try_states(choice)) {
            case Answer::none:  // a robot made to plan is on top now
                break;
            case Answer::found:
                choices_.pop_back();
                answer = Answer::found;
                break;
            case Answer::stayed: {
                // Every state failed: it stays, which only the robot that made it
                // plan may have reserved (that one then tries its next state).
                const CellIndex cell = instance_.cell_of(current_[choice.robot]);
                if (reserved_[cell] != kNoRobot && reserved_[cell] != choice.caller)
                    return false;
                reserve(cell, choice.robot, stay_state(choice));
                choices_.pop_back();
                answer = Answer::stayed;
                break;
            }
        }
    }
    return true;
}

StepPlanner::Answer StepPlanner::try_states(Choice& choice) {
    while (choice.tried < choice.count) {
        const State state = choice.candidates[choice.tried++];
        const CellIndex cell = instance_.cell_of(state);
        if (reserved_[cell] != kNoRobot || swaps(choice.robot, cell))
            continue;
        reserve(cell, choice.robot, state);
        const uint32_t there = here_[cell];
        if (there != kNoRobot && there != choice.robot && next_[there] == kNoState) {
            begin_choice(there, choice.robot);
            return Answer::none;
        }
        return Answer::found;
    }
    return Answer::stayed;
}

void StepPlanner::begin_choice(uint32_t robot, uint32_t caller) {
    choices_.push_back(Choice{robot, caller, {}, 0, 0});
    Choice& choice = choices_.back();
    State states[kMaxSuccessors];
    const State now = current_[robot];
    const int count = instance_.successors(now, states);
    // Nearest the goal first; among equals, without turns, a cell no robot is
    // on now (so robots spread out instead of queueing), staying before a
    // turn in place, then at random. With turns an empty cell is not
    // preferred: measured, it leaves more robots stuck.
    const bool prefer_empty = instance_.motion() == Motion::without_turns;
    uint64_t keys[kMaxSuccessors];
    for (int k = 0; k < count; ++k) {
        const bool turn_in_place =
            states[k] != now && instance_.cell_of(states[k]) == instance_.cell_of(now);
        const uint32_t there = here_[instance_.cell_of(states[k])];
        const bool occupied = prefer_empty && there != kNoRobot && there != robot;
        keys[k] = uint64_t(instance_.guide(robot, states[k])) << 32 | uint64_t(occupied) << 31 |
                  uint64_t(turn_in_place) << 30 | (random_.next() >> 34);
        // Insertion sort: at most five states.
        int j = k;
        while (j > 0 && keys[j - 1] > keys[j]) {
            std::swap(keys[j - 1], keys[j]);
            std::swap(states[j - 1], states[j]);
            --j;
        }
    }
    for (int k = 0; k < count; ++k)
        choice.candidates[k] = states[k];
    choice.count = uint8_t(count);
}

// How a robot that cannot leave its cell stays there. Without turns it waits.
// With turns it was made to plan by a robot that wants its cell, so it turns
// towards the heading it can best leave by next step: ahead a free cell that
// is not the caller's, empty if possible. Behind it, it turns a quarter
// towards it (one of two ways).
State StepPlanner::stay_state(const Choice& choice) {
    const State now = current_[choice.robot];
    if (instance_.motion() == Motion::without_turns || choice.caller == kNoRobot)
        return now;
    const grid::GridFloor& floor = instance_.floor();
    const CellIndex cell = instance_.cell_of(now);
    const CellIndex caller = instance_.cell_of(current_[choice.caller]);
    const int heading = instance_.heading_of(now);
    uint64_t keys[4];
    int best = 0;
    for (int turn = 0; turn < 4; ++turn) {
        const int h = (heading + turn) & 3;
        // 0: an empty cell ahead; 1: a cell another robot is on or has
        // reserved; 3: none (a wall, a blocked cell or the caller's cell).
        uint64_t way_out = 3;
        if (floor.move_cost(cell, h) != grid::kInfinity && floor.step(cell, h) != caller) {
            const CellIndex ahead = floor.step(cell, h);
            way_out = reserved_[ahead] == kNoRobot && here_[ahead] == kNoRobot ? 0 : 1;
        }
        const uint64_t turns = turn == 2 ? 2 : turn != 0;
        // Among ways out through other robots the fewest turns come first, so
        // that a robot facing one keeps facing it (turning to and fro from
        // step to step leaves a crowd stuck); then the heading nearest the
        // goal, then the fewest turns.
        keys[turn] = way_out << 40 | (way_out == 1 ? turns << 38 : 0) |
                     uint64_t(instance_.guide(choice.robot, cell * 4 + h)) << 2 | turns;
        if (keys[turn] < keys[best])
            best = turn;
    }
    if (best == 2)
        best = keys[1] <= keys[3] ? 1 : 3;
    return cell * 4 + State((heading + best) & 3);
}

// Whether `robot` entering `cell` would swap cells with the robot there now.
bool StepPlanner::swaps(uint32_t robot, CellIndex cell) const {
    const uint32_t there = here_[cell];
    return there != kNoRobot && there != robot && next_[there] != kNoState &&
           instance_.cell_of(next_[there]) == instance_.cell_of(current_[robot]);
}

void StepPlanner::reserve(CellIndex cell, uint32_t robot, State state) {
    reserved_[cell] = robot;
    next_[robot] = state;
    touched_.push_back(cell);
}

void StepPlanner::clear() {
    for (uint32_t i = 0; i < instance_.robots(); ++i)
        here_[instance_.cell_of(current_[i])] = kNoRobot;
    for (const CellIndex cell : touched_)
        reserved_[cell] = kNoRobot;
    touched_.clear();
}

}  // namespace mapf
}  // namespace dorvanel
