// The player command: what the player asks for in one game tick, built from
// the held input actions, the mouse and the joystick.
//
// The game object hands mouse-motion and joystick-axis events to
// PlayerCmd_ProcessEvent as they arrive, builds the command once per tick
// (only while no menu is open), lets the current loop tick, then clears the
// per-tick values:
//
//   PlayerCmd_ProcessEvent(cmd, *ev);      // per input event
//   PlayerCmd_Build(cmd);                  // per tick, no menu open
//   ... the loop ticks, the player's think reads cmd ...
//   PlayerCmd_ClearTick(cmd);              // after every tick
//
// Main thread only. The mouse smoothing history is one ring shared by every
// command for the whole run.
#pragma once

#include <cstdint>

#include "game/base/gameCvars.h"

class zavCvar;
struct gameEvent_s;

constexpr int PLAYERCMD_NUM_ACTIONS = 10;

// Bit i of playerCommand_s::buttons is input action i (the game object adds
// the actions in this order).
enum : uint16_t {
    BC_ATTACK = 0x1,
    BC_JUMP = 0x2,
    BC_FORWARD = 0x4,
    BC_BACKWARD = 0x8,
    BC_STRAFELEFT = 0x10,
    BC_STRAFERIGHT = 0x20,
    BC_WEAPONRIGHT = 0x40,  // "+weapnext"
    BC_WEAPONLEFT = 0x80,   // "+weapprev"
    BC_MAPZOOMIN = 0x100,
    BC_MAPZOOMOUT = 0x200,
};

struct playerCommand_s {
    uint16_t buttons;                         // bit i: action i held this tick
    int32_t heldTics[PLAYERCMD_NUM_ACTIONS];  // consecutive ticks held, 0 while up
    float yawDelta;                           // turn of this tick
    float pitchDelta;                         // pitch change of this tick
    float forwardMove;                        // -1..1 from the joystick, else 0
    float sideMove;                           // -1..1 from the joystick, else 0
    int32_t mouseX;                           // last mouse motion of this tick
    int32_t mouseY;
    int32_t joyYawAxis;  // raw axes of the last joystick event
    int32_t joyPitchAxis;
    int32_t joyForwardAxis;
    int32_t joyStrafeAxis;
    float joyYawSpeed;    // ramped turn speed, kept across ticks
    float joyPitchSpeed;  // ramped look speed, kept across ticks
};

// Once per tick: buttons, then mouse, then joystick.
void PlayerCmd_Build(playerCommand_s &cmd);
// Sets the button bits and held counts from the input actions; a pressed-once
// action is taken (reads idle afterwards).
void PlayerCmd_UpdateButtons(playerCommand_s &cmd);
// Turn and pitch from the tick's mouse motion, smoothed over the history.
void PlayerCmd_UpdateMouse(playerCommand_s &cmd);
// Adds the joystick's turn and look, sets the joystick moves.
void PlayerCmd_UpdateJoystick(playerCommand_s &cmd);
// A joystick axis event: look, turn, forward, strafe; then ramps the speeds.
void PlayerCmd_JoystickEvent(playerCommand_s &cmd, int look, int turn, int forward, int strafe);
void PlayerCmd_UpdateJoyLookSpeed(playerCommand_s &cmd);
// Mouse motion (the last one of a tick counts) and joystick axis events;
// true when the event was one of those two. Key and button events are the
// key bindings' and are left alone.
bool PlayerCmd_ProcessEvent(playerCommand_s &cmd, const gameEvent_s &ev);
// After every tick: everything but the held counts and the joystick speeds.
void PlayerCmd_ClearTick(playerCommand_s &cmd);
// The whole command back to zero (new game).
void PlayerCmd_Reset(playerCommand_s &cmd);
// Empties the mouse smoothing history; the game never does, tests do.
void PlayerCmd_ResetMouseHistory();

// The input settings it reads (cl_msensitivityx and the rest) are in gameCvars.h.
