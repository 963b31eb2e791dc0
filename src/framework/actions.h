// Input actions: a small fixed set of named states (attack, jump, the four
// movement directions, weapon cycling, map zoom) that key bindings drive and
// the game reads once per tick.
//
// A binding whose text is an action's name sets the action's state instead of
// running a command: held (1) while a key is down, or, for a binding text
// beginning with '+', pressed-once (-1) until the next read, so each press is
// seen for exactly one tick even when the key went up before that tick. A
// held binding whose key goes down and up before the tick reads it (a tap, or
// a click that the platform delivers as one press-release pair) reads held
// once; a tap nobody reads in its tick is dropped at the tick's end.
//
//   Action_Add(0, "attack");
//   Action_Add(6, "+weapnext");
//   if (Action_GetState(6)) NextWeapon();        // once per press
#pragma once

#include <cstdint>

#include "framework/str.h"

constexpr int ACTION_IDLE = 0;
constexpr int ACTION_HELD = 1;
constexpr int ACTION_PRESSED_ONCE = -1;

struct zavInputAction {
    uint8_t id;
    zavStr name;
};

// Appends an action with state 0; ids are indexes, so add them 0, 1, 2 ...
void Action_Add(uint8_t id, const char *name);
// Id of the action with exactly this name (case-sensitive), or -1.
int Action_Find(const char *name);
// The state for this tick; a pressed-once state reads 1 and becomes 0, and so
// does a tap (held binding pressed and released within this tick).
int Action_GetState(int id);
// A held binding's key went down, or up.
void Action_Hold(int id);
void Action_Release(int id);
// After every game tick: the presses of this tick become old, and a tap that
// was not read is dropped.
void Action_EndTick();
// The raw state, unchanged (for key handling and tests).
int Action_PeekState(int id);
// Sets the raw state and forgets any tap.
void Action_SetState(int id, int state);
int Action_Count();
const zavInputAction &Action_Get(int id);
// Frees both lists (process exit).
void Action_Shutdown();
