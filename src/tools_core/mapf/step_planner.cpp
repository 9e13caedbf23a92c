#include "tools_core/mapf/step_planner.h"

#include <algorithm>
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
            pull(choice);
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
                pull(choice);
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
    choices_.push_back(Choice{robot, caller, {}, 0, 0, kNoRobot});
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
    if (instance_.motion() == Motion::without_turns && caller != kNoRobot)
        step_aside(states, count, instance_.cell_of(now), caller);
    for (int k = 0; k < count; ++k)
        choice.candidates[k] = states[k];
    choice.count = uint8_t(count);
    if (instance_.motion() == Motion::without_turns) {
        choice.pulls = swap_partner(robot, instance_.cell_of(states[0]));
        if (choice.pulls != kNoRobot)
            std::reverse(choice.candidates, choice.candidates + count);
    }
}

// A robot pushed out of its cell goes last to the cell its caller would enter
// next from there: moving on ahead of the caller keeps it in the way (at a
// corridor's mouth it would go in first, ahead of a robot going deeper),
// while stepping aside lets the caller pass.
void StepPlanner::step_aside(State* states, int count, CellIndex here, uint32_t caller) const {
    const grid::GridFloor& floor = instance_.floor();
    CellIndex beyond = here;
    uint32_t nearest = instance_.guide(caller, here);
    for (int k = 0; k < 4; ++k) {
        if (floor.move_cost(here, k) == grid::kInfinity)
            continue;
        const CellIndex next = floor.step(here, k);
        if (instance_.guide(caller, next) < nearest) {
            nearest = instance_.guide(caller, next);
            beyond = next;
        }
    }
    State* const last = states + count;
    State* const way = std::find(states, last, State(beyond));
    if (beyond != here && way != last)
        std::rotate(way, way + 1, last);
}

// The robot on `ahead` if the robot must swap places with it there: the
// other robot wants to come this way, and pushing it ahead would not let it
// step aside before it is cornered, while this robot can back out to a place
// where it can. The robot then backs out, the other following it.
uint32_t StepPlanner::swap_partner(uint32_t robot, CellIndex ahead) const {
    const CellIndex here = instance_.cell_of(current_[robot]);
    if (ahead == here)
        return kNoRobot;
    const uint32_t there = here_[ahead];
    if (there == kNoRobot || next_[there] != kNoState)
        return kNoRobot;
    if (swap_required(robot, there, here, ahead) && swap_possible(ahead, here))
        return there;
    return kNoRobot;
}

// Whether `pusher` on `back`, pushing `puller` on `front` on its way to its
// goal, would drive it into a dead end or up to the pusher's goal without it
// ever being able to step aside, while `puller` wants to go the other way.
bool StepPlanner::swap_required(uint32_t pusher, uint32_t puller, CellIndex back,
                                CellIndex front) const {
    while (instance_.guide(pusher, front) < instance_.guide(pusher, back)) {
        CellIndex on = front;
        const uint32_t ways = ways_on(front, back, on);
        if (ways >= 2)
            return false;
        if (ways == 0)
            break;
        back = front;
        front = on;
    }
    return instance_.guide(puller, back) < instance_.guide(puller, front) &&
           (instance_.guide(pusher, back) == 0 ||
            instance_.guide(pusher, front) < instance_.guide(pusher, back));
}

// Whether a robot on `front`, backing away from `back`, reaches a place where
// it can step aside before it is cornered.
bool StepPlanner::swap_possible(CellIndex back, CellIndex front) const {
    const CellIndex start = back;
    for (CellIndex walked = 0; front != start && walked < instance_.floor().cells(); ++walked) {
        CellIndex on = front;
        const uint32_t ways = ways_on(front, back, on);
        if (ways >= 2)
            return true;
        if (ways == 0)
            return false;
        back = front;
        front = on;
    }
    return false;
}

// The ways on from `front` other than back to `back` or into a dead end where
// a robot waits at its goal; `on` is set to one of them.
uint32_t StepPlanner::ways_on(CellIndex front, CellIndex back, CellIndex& on) const {
    const grid::GridFloor& floor = instance_.floor();
    uint32_t ways = 0;
    for (int k = 0; k < 4; ++k) {
        if (floor.move_cost(front, k) == grid::kInfinity)
            continue;
        const CellIndex next = floor.step(front, k);
        if (next == back || parked_in_dead_end(next))
            continue;
        ++ways;
        on = next;
    }
    return ways;
}

bool StepPlanner::parked_in_dead_end(CellIndex cell) const {
    const uint32_t there = here_[cell];
    if (there == kNoRobot || instance_.goal(there) != cell)
        return false;
    const grid::GridFloor& floor = instance_.floor();
    int ways = 0;
    for (int k = 0; k < 4; ++k)
        ways += floor.move_cost(cell, k) != grid::kInfinity;
    return ways == 1;
}

// A robot that backs out of a corridor makes the robot it leads take its cell.
void StepPlanner::pull(const Choice& choice) {
    const uint32_t follower = choice.pulls;
    if (follower == kNoRobot || next_[follower] != kNoState)
        return;
    const CellIndex left = instance_.cell_of(current_[choice.robot]);
    if (instance_.cell_of(next_[choice.robot]) == left || reserved_[left] != kNoRobot)
        return;
    reserve(left, follower, current_[choice.robot]);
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
