#include "game/base/playerCmd.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/actions.h"
#include "framework/cvar.h"
#include "platform/eventQueue.h"

namespace {

constexpr float LOOK_SCALE = 1.0f / 2048.0f;   // mouse units and raw stick axes to radians
constexpr float MOVE_SCALE = 1.0f / 32768.0f;  // raw stick axis to -1..1
constexpr float SPEED_SCALE = 1.0f / 128.0f;   // look sensitivity to the top ramp speed
constexpr unsigned HISTORY_SIZE = 4;

struct zavMouseHistory {
    float turn[HISTORY_SIZE];
    float pitch[HISTORY_SIZE];
    uint32_t counter;  // wraps at a multiple of the ring size
};

// Shared by every tick of the run, like the mouse it smooths.
zavMouseHistory s_history;

// A setting of "nan" or "1e38" must not leave the view turned to nowhere.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

float Clamp1(float v) {
    if (v < -1.0f) {
        return -1.0f;
    }
    if (v > 1.0f) {
        return 1.0f;
    }
    return Finite(v);
}

void RampSpeed(float &speed, int32_t axis, float step, float maxSpeed) {
    if (axis == 0) {
        speed = 0.0f;
        return;
    }
    speed += step;
    if (speed >= maxSpeed) {
        speed = maxSpeed;
    }
    speed = Finite(speed);
}

}  // namespace

void PlayerCmd_UpdateButtons(playerCommand_s &cmd) {
    // Actions the game did not add read as up.
    const int count = Action_Count() < PLAYERCMD_NUM_ACTIONS ? Action_Count() : PLAYERCMD_NUM_ACTIONS;
    for (int i = 0; i < PLAYERCMD_NUM_ACTIONS; i++) {
        // Takes a pressed-once state, so each press counts for one tick.
        const int state = i < count ? Action_GetState(i) : ACTION_IDLE;
        if (state == ACTION_IDLE) {
            cmd.heldTics[i] = 0;
            continue;
        }
        cmd.buttons = static_cast<uint16_t>(cmd.buttons | (1u << i));
        if (cmd.heldTics[i] < INT32_MAX) {
            cmd.heldTics[i]++;
        }
    }
}

void PlayerCmd_UpdateMouse(playerCommand_s &cmd) {
    cmd.yawDelta = Finite(static_cast<float>(cmd.mouseX) * cl_msensitivityx.GetFloat() * LOOK_SCALE);
    cmd.pitchDelta = Finite(static_cast<float>(cmd.mouseY) * cl_msensitivityy.GetFloat() * LOOK_SCALE);
    if (cl_mlookinvert.GetInt() > 0) {
        cmd.pitchDelta = -cmd.pitchDelta;
    }

    s_history.turn[s_history.counter % HISTORY_SIZE] = cmd.yawDelta;
    s_history.pitch[s_history.counter % HISTORY_SIZE] = cmd.pitchDelta;

    int n = cl_mousesmooth.GetInt();
    if (n < 1) {
        n = 1;
    } else if (n > static_cast<int>(HISTORY_SIZE)) {
        n = static_cast<int>(HISTORY_SIZE);
    }
    // Written back only when the text differs: the same value either way,
    // without a new copy of the text every tick.
    char text[16];
    std::snprintf(text, sizeof(text), "%i", n);
    if (std::strcmp(cl_mousesmooth.GetString(), text) != 0) {
        cl_mousesmooth.Set(n);
    }

    // The newest entry is this tick's motion, so it counts twice.
    for (int k = 0; k < n; k++) {
        const uint32_t slot = (s_history.counter - static_cast<uint32_t>(k)) % HISTORY_SIZE;
        cmd.yawDelta += s_history.turn[slot];
        cmd.pitchDelta += s_history.pitch[slot];
    }
    cmd.yawDelta = Finite(cmd.yawDelta / static_cast<float>(n));
    cmd.pitchDelta = Finite(cmd.pitchDelta / static_cast<float>(n));
    s_history.counter++;
}

void PlayerCmd_UpdateJoystick(playerCommand_s &cmd) {
    if (cmd.joyYawAxis == 0) {
        cmd.joyYawSpeed = 0.0f;
    }
    if (cmd.joyPitchAxis == 0) {
        cmd.joyPitchSpeed = 0.0f;
    }
    // In float: the negation of the most negative axis must not overflow.
    float pitchAxis = static_cast<float>(cmd.joyPitchAxis);
    if (cvarJoyInvertLook.GetInt() > 0) {
        pitchAxis = -pitchAxis;
    }
    cmd.yawDelta = Finite(cmd.yawDelta + cmd.joyYawSpeed * static_cast<float>(cmd.joyYawAxis) * LOOK_SCALE);
    cmd.pitchDelta = Finite(cmd.pitchDelta + cmd.joyPitchSpeed * pitchAxis * LOOK_SCALE);

    if (cmd.joyForwardAxis != 0) {
        cmd.forwardMove =
            Clamp1(cl_joymovesensitivity.GetFloat() * static_cast<float>(cmd.joyForwardAxis) * MOVE_SCALE);
    }
    if (cmd.joyStrafeAxis != 0) {
        cmd.sideMove = Clamp1(cl_joymovesensitivity.GetFloat() * static_cast<float>(cmd.joyStrafeAxis) * MOVE_SCALE);
    }
}

void PlayerCmd_Build(playerCommand_s &cmd) {
    PlayerCmd_UpdateButtons(cmd);
    PlayerCmd_UpdateMouse(cmd);
    PlayerCmd_UpdateJoystick(cmd);
}

void PlayerCmd_UpdateJoyLookSpeed(playerCommand_s &cmd) {
    const float step = 1.0f / cl_joystickthreshold.GetFloat();
    const float maxTurn = cl_joylooksensitivity_x.GetFloat() * SPEED_SCALE;
    const float maxLook = cl_joylooksensitivity_y.GetFloat() * SPEED_SCALE;
    RampSpeed(cmd.joyYawSpeed, cmd.joyYawAxis, step, maxTurn);
    RampSpeed(cmd.joyPitchSpeed, cmd.joyPitchAxis, step, maxLook);
}

void PlayerCmd_JoystickEvent(playerCommand_s &cmd, int look, int turn, int forward, int strafe) {
    cmd.joyPitchAxis = look;
    cmd.joyYawAxis = turn;
    cmd.joyForwardAxis = forward;
    cmd.joyStrafeAxis = strafe;
    PlayerCmd_UpdateJoyLookSpeed(cmd);
}

bool PlayerCmd_ProcessEvent(playerCommand_s &cmd, const gameEvent_s &ev) {
    switch (ev.type) {
        case ev_mouse:
            cmd.mouseX = ev.data1;
            cmd.mouseY = ev.data2;
            return true;
        case ev_joystick:
            PlayerCmd_JoystickEvent(cmd, ev.data1, ev.data2, ev.data3, ev.data4);
            return true;
        default:
            return false;
    }
}

void PlayerCmd_ClearTick(playerCommand_s &cmd) {
    cmd.buttons = 0;
    cmd.yawDelta = 0.0f;
    cmd.pitchDelta = 0.0f;
    cmd.forwardMove = 0.0f;
    cmd.sideMove = 0.0f;
    cmd.mouseX = 0;
    cmd.mouseY = 0;
    cmd.joyYawAxis = 0;
    cmd.joyPitchAxis = 0;
    cmd.joyForwardAxis = 0;
    cmd.joyStrafeAxis = 0;
}

void PlayerCmd_Reset(playerCommand_s &cmd) { cmd = playerCommand_s{}; }

void PlayerCmd_ResetMouseHistory() { s_history = zavMouseHistory{}; }
