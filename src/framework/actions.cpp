#include "framework/actions.h"

#include "framework/array.h"

namespace {

// What a held binding's key did within the current tick.
enum : uint8_t {
    MARK_PRESSED_THIS_TICK = 1,  // went down during this tick's events, not read yet
    MARK_TAPPED = 2,             // ... and up again: reads held once
};

// Built on first use; the state and mark lists run parallel to the action list.
struct zavActionLists {
    zavArray<zavInputAction> actions;
    zavArray<int> states;
    zavArray<uint8_t> marks;
};

zavActionLists &Lists() {
    static zavActionLists lists;
    return lists;
}

}  // namespace

void Action_Add(uint8_t id, const char *name) {
    zavInputAction action;
    action.id = id;
    action.name = name ? name : "";
    Lists().actions.Push(action);
    Lists().states.Push(ACTION_IDLE);
    Lists().marks.Push(0);
}

int Action_Find(const char *name) {
    if (name == nullptr) {
        return -1;
    }
    const zavArray<zavInputAction> &actions = Lists().actions;
    for (unsigned i = 0; i < actions.Length(); i++) {
        if (!zavStr::Compare(actions[i].name.c_str(), name)) {
            return actions[i].id;
        }
    }
    return -1;
}

int Action_GetState(int id) {
    int &state = Lists().states[static_cast<unsigned>(id)];
    uint8_t &mark = Lists().marks[static_cast<unsigned>(id)];
    if (state < 0 || (mark & MARK_TAPPED) != 0) {
        state = ACTION_IDLE;
        mark = 0;
        return ACTION_HELD;
    }
    // Seen held: a release from now on ends the press.
    mark = 0;
    return state;
}

void Action_Hold(int id) {
    Lists().states[static_cast<unsigned>(id)] = ACTION_HELD;
    Lists().marks[static_cast<unsigned>(id)] = MARK_PRESSED_THIS_TICK;
}

void Action_Release(int id) {
    uint8_t &mark = Lists().marks[static_cast<unsigned>(id)];
    if ((mark & MARK_PRESSED_THIS_TICK) != 0 && Lists().states[static_cast<unsigned>(id)] == ACTION_HELD) {
        // Held until this tick's read, which takes it once.
        mark = MARK_TAPPED;
        return;
    }
    Lists().states[static_cast<unsigned>(id)] = ACTION_IDLE;
    mark = 0;
}

void Action_EndTick() {
    zavActionLists &lists = Lists();
    for (unsigned i = 0; i < lists.marks.Length(); i++) {
        if ((lists.marks[i] & MARK_TAPPED) != 0) {
            lists.states[i] = ACTION_IDLE;
        }
        lists.marks[i] = 0;
    }
}

int Action_PeekState(int id) { return Lists().states[static_cast<unsigned>(id)]; }

void Action_SetState(int id, int state) {
    Lists().states[static_cast<unsigned>(id)] = state;
    Lists().marks[static_cast<unsigned>(id)] = 0;
}

int Action_Count() { return static_cast<int>(Lists().actions.Length()); }

const zavInputAction &Action_Get(int id) { return Lists().actions[static_cast<unsigned>(id)]; }

void Action_Shutdown() {
    Lists().actions.Reset();
    Lists().states.Reset();
    Lists().marks.Reset();
}
