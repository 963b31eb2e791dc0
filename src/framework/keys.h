// Key names and key bindings.
//
// Keys, mouse buttons and joystick buttons share one space of codes, 0 to
// 345: printable keys keep their character code, other keys start at 256,
// mouse button b (1-based) is 305 + b, joystick button b (0-based) 314 + b.
// Any number of bindings hang on a key, in the order they were made. A binding
// whose text names an input action drives that action (see actions.h); any
// other text is a console command, run when the key goes down, or, with a
// leading '*', on both edges with " 0" (press) or " 1" (release) appended.
//
//   Key_Bind(Key_GetCode("f1"), "say hello");
//   Key_HandleEvent(0, 'w', false);               // key down
//   Cmd_Execute("bind mouse_left attack");
#pragma once

#include <cstdio>

#include "framework/array.h"
#include "framework/str.h"

constexpr int KEY_COUNT = 346;
constexpr int KEY_MOUSE_BASE = 305;
constexpr int KEY_JOYSTICK_BASE = 314;

// Code of a key name (any case), or -1.
int Key_GetCode(const char *name);
// Name of a code, or null.
const char *Key_GetName(int code);
const char *Key_GetMouseName(int button);
const char *Key_GetJoystickName(int button);
// The code when the keyboard / mouse / joystick table names it, else -1.
int Key_GetKeyboardCode(int code);
int Key_GetMouseCode(int button);
int Key_GetJoystickCode(int button);

// Appends a binding; key must be 0..345 (others are ignored).
void Key_Bind(int key, const char *text);
// Removes every binding of the key whose text equals text in any case.
void Key_Unbind(int key, const char *text);
// A binding of the key has exactly this text.
bool Key_IsBoundTo(int key, const char *text);
// Appends the name of every key, in code order, bound to the action / text.
void Key_GetActionKeys(int action, zavArray<zavStr> &names);
void Key_GetCommandKeys(const char *text, zavArray<zavStr> &names);
// Runs a key's bindings for one input event. For mouse and joystick button
// events, key is the button.
void Key_HandleEvent(int eventType, int key, bool released);
// One "bind name \"text\"" line per binding, in code order.
void Key_WriteBindings(FILE *f);
// Removes every binding (process exit and tests).
void Key_UnbindAll();
// A count that changes whenever a binding is made or removed.
unsigned Key_BindingChanges();
