#include "framework/actions.h"

#include "framework/array.h"

namespace {

// Built on first use; the state list runs parallel to the action list.
struct zavActionLists {
    zavArray<zavInputAction> actions;
    zavArray<int> states;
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
    if (state < 0) {
        state = ACTION_IDLE;
        return ACTION_HELD;
    }
    return state;
}

int Action_PeekState(int id) { return Lists().states[static_cast<unsigned>(id)]; }

void Action_SetState(int id, int state) { Lists().states[static_cast<unsigned>(id)] = state; }

int Action_Count() { return static_cast<int>(Lists().actions.Length()); }

const zavInputAction &Action_Get(int id) { return Lists().actions[static_cast<unsigned>(id)]; }

void Action_Shutdown() {
    Lists().actions.Reset();
    Lists().states.Reset();
}
