/*
 * Checks how key, mouse and joystick events become one command per game tick. Events are first
 * routed: button events go to the key bindings, which set action states, and motion goes straight
 * into the command. The build then turns action states into button bits and held counts, and
 * motion into turn, pitch and move values, and a clear readies the command for the next tick.
 * Actions, bindings, settings and the mouse smoothing history live outside the command, so the
 * fixture resets them all before each test. The table tests repeat that reset before each row, or
 * the rows would feed into each other.
 */
#include "game/base/playerCmd.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/actions.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "platform/eventQueue.h"

namespace {

// The index here is the action number, which also indexes heldTics. A leading '+' marks an action
// that counts once per press instead of for as long as the key is down.
const char *const ACTION_NAMES[PLAYERCMD_NUM_ACTIONS] = {"attack",     "jump",        "forward",   "backward",
                                                         "strafeleft", "straferight", "+weapnext", "+weapprev",
                                                         "mapzoomin",  "mapzoomout"};
// One keyboard key per action, in action order.
const int ACTION_KEYS[PLAYERCMD_NUM_ACTIONS] = {'a', 'j', 'w', 's', 'q', 'e', 'n', 'p', '=', '-'};

// Every setting the tests below change is in this list, and SetUp puts each one back to its
// default. A setting changed by a new test belongs here too, or its value leaks into the tests
// that follow.
zavCvar *const INPUT_CVARS[] = {&cl_msensitivityx,        &cl_msensitivityy,      &cl_mlookinvert,
                                &cvarJoyInvertLook,       &cl_mousesmooth,        &cl_joylooksensitivity_x,
                                &cl_joylooksensitivity_y, &cl_joymovesensitivity, &cl_joystickthreshold};

// What the game object does with an event: buttons to the key bindings,
// mouse motion and joystick axes to the command.
void Route(playerCommand_s &cmd, const gameEvent_s &ev) {
    // The last argument to the key handler is true for a release and false for a press. Whatever
    // is not a button event falls through to the command, which itself turns down types it does
    // not take.
    switch (ev.type) {
        case ev_keydown:
        case ev_mousedown:
        case ev_joybtndown:
            Key_HandleEvent(ev.type, ev.data1, false);
            break;
        case ev_keyup:
        case ev_mouseup:
        case ev_joybtnup:
            Key_HandleEvent(ev.type, ev.data1, true);
            break;
        default:
            PlayerCmd_ProcessEvent(cmd, ev);
            break;
    }
}

gameEvent_s KeyDown(int key) { return {ev_keydown, key, 0, 0, 0}; }
gameEvent_s KeyUp(int key) { return {ev_keyup, key, 0, 0, 0}; }
gameEvent_s Mouse(int x, int y) { return {ev_mouse, x, y, 0, 0}; }
// The argument order is the order of the event's data fields: look, turn, forward, strafe. Look
// comes before turn, the reverse of the mouse, where the horizontal motion is first.
gameEvent_s Joy(int look, int turn, int forward, int strafe) { return {ev_joystick, look, turn, forward, strafe}; }

// Holds one command and the global input state around it. The command lives for the whole test, so
// held counts and joystick speeds carry over from one Tick to the next as they do in play.
class PlayerCmd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The action table outlives the suite's tests, so it is filled only when empty. One test
        // empties it and calls this function again to get the full set back.
        if (Action_Count() == 0) {
            for (int i = 0; i < PLAYERCMD_NUM_ACTIONS; i++) {
                Action_Add(static_cast<uint8_t>(i), ACTION_NAMES[i]);
            }
        }
    }

    // Also called by hand at the top of each table row, so it must work when state is left over
    // from a previous row, not just on a fresh fixture.
    void SetUp() override {
        Key_UnbindAll();
        // An action left pressed by an earlier row would otherwise show up as a button in the next
        // row's first tick.
        for (int i = 0; i < Action_Count(); i++) {
            Action_SetState(i, ACTION_IDLE);
        }
        for (int i = 0; i < PLAYERCMD_NUM_ACTIONS; i++) {
            Key_Bind(ACTION_KEYS[i], ACTION_NAMES[i]);
        }
        // Goes through each setting's own default text, so the tests run on the registered
        // defaults, such as sensitivity 5 and smoothing 4.
        for (zavCvar *c : INPUT_CVARS) {
            c->Set(c->GetDefault());
        }
        // The smoothing history is not part of the command, so resetting the command alone would
        // leave old mouse motion to bleed into the next expected turn.
        PlayerCmd_ResetMouseHistory();
        PlayerCmd_Reset(m_cmd);
    }

    void TearDown() override { Key_UnbindAll(); }

    // One game tick as the game object runs it: build, (the loop reads the
    // command), clear. Returns the command as the loop saw it.
    playerCommand_s Tick(const std::vector<gameEvent_s> &events = {}) {
        // All events are applied before the build, as they would arrive between two ticks. A press
        // and release in the same list therefore both happen before the actions are read.
        for (const gameEvent_s &ev : events) {
            Route(m_cmd, ev);
        }
        PlayerCmd_Build(m_cmd);
        // The copy has to be taken before the clear, which wipes the buttons, turns, moves and raw
        // axes that the tests look at.
        playerCommand_s seen = m_cmd;
        PlayerCmd_ClearTick(m_cmd);
        return seen;
    }

    playerCommand_s m_cmd;
};

// ---------------------------------------------------------------- buttons

struct ButtonStep {
    // An empty list is a tick without input, which still advances the counts of the actions being
    // held.
    std::vector<gameEvent_s> events;  // arriving before the tick
    uint16_t buttons;
    std::vector<int> heldTics;  // all ten actions
};

struct ButtonCase {
    const char *name;
    std::vector<ButtonStep> steps;
};

// Builds the full list of ten counts from just the actions that are not 0, given as pairs of
// action number and count. Held({}) means that no action is down.
std::vector<int> Held(std::initializer_list<std::pair<int, int>> set) {
    std::vector<int> held(PLAYERCMD_NUM_ACTIONS, 0);
    for (const auto &p : set) {
        held[static_cast<size_t>(p.first)] = p.second;
    }
    return held;
}

// A plain action counts the ticks it has been seen down: 1, 2, 3, then 0 on release. It goes up
// and down again unseen if both happen between two ticks, so the count moves on from 1 to 2 and
// does not restart. A tap shorter than a tick must still show for one tick. A '+' action reads 1
// on the tick after its press and 0 from then on, even while the key stays down.
TEST_F(PlayerCmd, ActionsBetweenTicks) {
    const int ATTACK = 0, JUMP = 1, FORWARD = 2, STRAFELEFT = 4, WEAPNEXT = 6, WEAPPREV = 7;
    const ButtonCase cases[] = {
        {"holding attack counts 1, 2, 3, released 0",
         {{{KeyDown('a')}, BC_ATTACK, Held({{ATTACK, 1}})},
          {{}, BC_ATTACK, Held({{ATTACK, 2}})},
          {{}, BC_ATTACK, Held({{ATTACK, 3}})},
          {{KeyUp('a')}, 0, Held({})}}},
        {"a '+' action tapped between ticks is seen for exactly one tick",
         {{{KeyDown('n'), KeyUp('n')}, BC_WEAPONRIGHT, Held({{WEAPNEXT, 1}})}, {{}, 0, Held({})}}},
        {"a '+' action held counts once per press",
         {{{KeyDown('p')}, BC_WEAPONLEFT, Held({{WEAPPREV, 1}})},
          {{}, 0, Held({})},
          {{KeyUp('p')}, 0, Held({})},
          {{KeyDown('p')}, BC_WEAPONLEFT, Held({{WEAPPREV, 1}})}}},
        {"a plain action tapped between ticks is seen for exactly one tick",
         {{{KeyDown('j'), KeyUp('j')}, BC_JUMP, Held({{JUMP, 1}})}, {{}, 0, Held({})}}},
        {"two actions at once, one released",
         {{{KeyDown('w'), KeyDown('q')}, BC_FORWARD | BC_STRAFELEFT, Held({{FORWARD, 1}, {STRAFELEFT, 1}})},
          {{KeyUp('w')}, BC_STRAFELEFT, Held({{STRAFELEFT, 2}})},
          {{KeyDown('w')}, BC_FORWARD | BC_STRAFELEFT, Held({{FORWARD, 1}, {STRAFELEFT, 3}})}}},
        {"a release and press between ticks starts the count again only when seen up",
         {{{KeyDown('j')}, BC_JUMP, Held({{JUMP, 1}})},
          {{KeyUp('j'), KeyDown('j')}, BC_JUMP, Held({{JUMP, 2}})},
          {{KeyUp('j')}, 0, Held({})},
          {{KeyDown('j')}, BC_JUMP, Held({{JUMP, 1}})}}},
        {"every action held",
         {{{KeyDown('a'), KeyDown('j'), KeyDown('w'), KeyDown('s'), KeyDown('q'), KeyDown('e'), KeyDown('n'),
            KeyDown('p'), KeyDown('='), KeyDown('-')},
           0x3FF,
           std::vector<int>(PLAYERCMD_NUM_ACTIONS, 1)},
          {{},
           0x3FF & ~(BC_WEAPONRIGHT | BC_WEAPONLEFT),
           Held({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {8, 2}, {9, 2}})}}},
    };
    for (const ButtonCase &c : cases) {
        // Each row starts with no key down and counts at 0; the steps within a row share state on
        // purpose.
        SetUp();
        int tick = 0;
        for (const ButtonStep &step : c.steps) {
            const playerCommand_s seen = Tick(step.events);
            EXPECT_EQ(seen.buttons, step.buttons) << c.name << ", tick " << tick;
            // All ten counts are compared, so a key that also moves some other action's count is
            // caught.
            for (int i = 0; i < PLAYERCMD_NUM_ACTIONS; i++) {
                EXPECT_EQ(seen.heldTics[i], step.heldTics[static_cast<size_t>(i)])
                    << c.name << ", tick " << tick << ", action " << ACTION_NAMES[i];
            }
            tick++;
        }
    }
}

// The bindings take mouse and joystick codes next to the keyboard keys from SetUp, so an action
// can have several sources at once.
TEST_F(PlayerCmd, MouseAndJoystickButtonsDriveActions) {
    Key_Bind(Key_GetMouseCode(1), "attack");
    Key_Bind(Key_GetJoystickCode(0), "jump");
    Key_Bind(Key_GetMouseCode(4), "+weapnext");  // wheel up
    EXPECT_EQ(Tick({{ev_mousedown, 1, 0, 0, 0}}).buttons, BC_ATTACK);
    // No release of mouse button 1 has come since the last tick, so attack is still down and its
    // bit is set together with jump's.
    EXPECT_EQ(Tick({{ev_joybtndown, 0, 0, 0, 0}}).buttons, BC_ATTACK | BC_JUMP);
    EXPECT_EQ(Tick({{ev_mouseup, 1, 0, 0, 0}, {ev_joybtnup, 0, 0, 0, 0}}).buttons, 0);
    // A wheel notch is a press and release at once.
    EXPECT_EQ(Tick({{ev_mousedown, 4, 0, 0, 0}, {ev_mouseup, 4, 0, 0, 0}}).buttons, BC_WEAPONRIGHT);
    // The wheel's release came in the same tick as its press, so nothing is left to report in the
    // next one.
    EXPECT_EQ(Tick().buttons, 0);
}

// Shows how a '+' action is limited to one tick: reading the action consumes the pressed-once
// state and leaves it idle. Peeking does not consume it, which is why the state can be checked on
// both sides of the update.
TEST_F(PlayerCmd, BuildTakesThePressedOnceState) {
    Route(m_cmd, KeyDown('n'));
    EXPECT_EQ(Action_PeekState(6), ACTION_PRESSED_ONCE);
    PlayerCmd_UpdateButtons(m_cmd);
    EXPECT_EQ(Action_PeekState(6), ACTION_IDLE);
    EXPECT_EQ(m_cmd.buttons, BC_WEAPONRIGHT);
}

// The update adds bits and does not assign the whole field. Stale buttons are removed by
// PlayerCmd_ClearTick, so skipping the clear would leave them set.
TEST_F(PlayerCmd, ButtonBitsAddToThoseAlreadySet) {
    m_cmd.buttons = BC_MAPZOOMOUT;  // not cleared since the last tick
    Route(m_cmd, KeyDown('a'));
    PlayerCmd_UpdateButtons(m_cmd);
    EXPECT_EQ(m_cmd.buttons, BC_MAPZOOMOUT | BC_ATTACK);
}

// With only actions 0 and 1 in the table, the other eight must read as up. The count of 7 planted
// in slot 5 has to become 0, since a build that skipped unknown actions would leave it standing.
TEST_F(PlayerCmd, ActionsTheGameDidNotAddReadAsUp) {
    Key_UnbindAll();
    Action_Shutdown();
    Action_Add(0, "attack");
    Action_Add(1, "jump");
    Key_Bind('a', "attack");
    m_cmd.heldTics[5] = 7;
    Route(m_cmd, KeyDown('a'));
    PlayerCmd_Build(m_cmd);
    EXPECT_EQ(m_cmd.buttons, BC_ATTACK);
    EXPECT_EQ(m_cmd.heldTics[0], 1);
    EXPECT_EQ(m_cmd.heldTics[5], 0);
    // Put the full set back for the other tests.
    Key_UnbindAll();
    // The table is shared by the whole process and SetUpTestSuite fills it only when empty, so the
    // two-action table must be shut down first.
    Action_Shutdown();
    SetUpTestSuite();
}

// Starts one below the limit: the first tick reaches INT32_MAX and the second must stay there,
// because one more increment would overflow a signed integer.
TEST_F(PlayerCmd, HeldCountStopsAtItsLimit) {
    m_cmd.heldTics[0] = INT32_MAX - 1;
    Route(m_cmd, KeyDown('a'));
    EXPECT_EQ(Tick().heldTics[0], INT32_MAX);
    EXPECT_EQ(Tick().heldTics[0], INT32_MAX);
}

// ------------------------------------------------------------------ mouse

struct MouseCase {
    const char *name;
    // Kept as text because the settings are set from strings, so the table also covers how that
    // text is read.
    const char *sensX, *sensY, *invert, *smooth;
    std::vector<std::pair<int, int>> motion;    // one mouse event per tick
    std::vector<std::pair<float, float>> look;  // yawDelta, pitchDelta seen
};

// m(x, s) = x * s / 2048, the unsmoothed turn.
constexpr float M(float x, float s) { return x * s / 2048.0f; }

// The expected turns weight the newest motion twice and divide by the smoothing count n: (2 *
// newest + the n - 1 before it) / n. With n = 4 and a steady 10, that gives 2/4, 3/4, 4/4 and 5/4
// of M(10, 5), then stays at 5/4. With n = 2, a single flick gives 2/2, then 1/2, then 0. With n =
// 1 there is nothing earlier to mix in, so the turn is twice M.
TEST_F(PlayerCmd, MouseTurnAndPitch) {
    const MouseCase cases[] = {
        {"smooth 1 doubles the motion",
         "5",
         "5",
         "0",
         "1",
         {{10, 0}, {10, 4}},
         {{2 * M(10, 5), 0}, {2 * M(10, 5), 2 * M(4, 5)}}},
        {"smooth 4, steady motion ramps to 5/4",
         "5",
         "5",
         "0",
         "4",
         {{10, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 0}},
         {{M(10, 5) / 2, 0}, {M(10, 5) * 3 / 4, 0}, {M(10, 5), 0}, {M(10, 5) * 5 / 4, 0}, {M(10, 5) * 5 / 4, 0}}},
        {"smooth 2, a single flick fades out",
         "5",
         "5",
         "0",
         "2",
         {{64, -32}, {0, 0}, {0, 0}},
         {{M(64, 5), M(-32, 5)}, {M(64, 5) / 2, M(-32, 5) / 2}, {0, 0}}},
        {"separate sensitivities", "10", "1", "0", "1", {{8, 8}}, {{2 * M(8, 10), 2 * M(8, 1)}}},
        {"inverted look negates only the pitch",
         "2.5",
         "2.5",
         "1",
         "1",
         {{20, 20}},
         {{2 * M(20, 2.5f), -2 * M(20, 2.5f)}}},
        {"invert above 0 counts, text read as an integer", "5", "5", "3", "1", {{0, 16}}, {{0, -2 * M(16, 5)}}},
        {"invert below 0 does not", "5", "5", "-1", "1", {{0, 16}}, {{0, 2 * M(16, 5)}}},
        {"smooth out of range clamps to 4",
         "5",
         "5",
         "0",
         "9",
         {{16, 0}, {16, 0}},
         {{M(16, 5) / 2, 0}, {M(16, 5) * 3 / 4, 0}}},
        {"smooth 0 clamps to 1", "5", "5", "0", "0", {{16, 0}}, {{2 * M(16, 5), 0}}},
        {"no motion, no turn", "5", "5", "0", "4", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
    };
    for (const MouseCase &c : cases) {
        SetUp();
        cl_msensitivityx.Set(c.sensX);
        cl_msensitivityy.Set(c.sensY);
        cl_mlookinvert.Set(c.invert);
        cl_mousesmooth.Set(c.smooth);
        for (size_t t = 0; t < c.motion.size(); t++) {
            const playerCommand_s seen = Tick({Mouse(c.motion[t].first, c.motion[t].second)});
            EXPECT_FLOAT_EQ(seen.yawDelta, c.look[t].first) << c.name << ", tick " << t;
            EXPECT_FLOAT_EQ(seen.pitchDelta, c.look[t].second) << c.name << ", tick " << t;
            // The raw motion stays as it arrived; smoothing, sensitivity and inversion touch just
            // the turn and pitch.
            EXPECT_EQ(seen.mouseX, c.motion[t].first) << c.name;
            EXPECT_EQ(seen.mouseY, c.motion[t].second) << c.name;
        }
    }
}

// The setting itself is rewritten as a whole number from 1 to 4: "3.7" is cut to 3, and "abc"
// reads as 0 and is raised to 1. Code that reads the setting after a tick sees the corrected
// value.
TEST_F(PlayerCmd, SmoothingIsWrittenBackAsAnInteger) {
    const struct {
        const char *set;
        const char *after;
    } cases[] = {
        {"9", "4"}, {"0", "1"}, {"-3", "1"}, {"2", "2"}, {"3.7", "3"}, {"4", "4"}, {"abc", "1"}, {"1", "1"},
    };
    for (const auto &c : cases) {
        cl_mousesmooth.Set(c.set);
        // An empty tick is enough, since the correction does not depend on mouse motion.
        Tick();
        EXPECT_STREQ(cl_mousesmooth.GetString(), c.after) << c.set;
    }
}

// A later motion event replaces the earlier one and is not added to it: 100 followed by 10 leaves
// 10. Smoothing is 1 so that no earlier tick enters the result.
TEST_F(PlayerCmd, OnlyTheLastMouseMotionOfATickCounts) {
    cl_mousesmooth.Set("1");
    const playerCommand_s seen = Tick({Mouse(100, 100), Mouse(10, 0)});
    EXPECT_EQ(seen.mouseX, 10);
    EXPECT_EQ(seen.mouseY, 0);
    EXPECT_FLOAT_EQ(seen.yawDelta, 2 * M(10, 5));
    EXPECT_FLOAT_EQ(seen.pitchDelta, 0.0f);
}

// With smoothing 2, the first command's motion of 40 yields M(40, 5), and the fixture's idle
// command then gets half of it. Building a second command therefore changes the turns of the
// first.
TEST_F(PlayerCmd, TheSmoothingHistoryIsSharedByEveryCommand) {
    cl_mousesmooth.Set("2");
    playerCommand_s other{};
    other.mouseX = 40;
    PlayerCmd_Build(other);
    EXPECT_FLOAT_EQ(other.yawDelta, M(40, 5));
    // A different command, still the same history.
    EXPECT_FLOAT_EQ(Tick().yawDelta, M(40, 5) / 2);
}

// The flick of tick 1 still counts in ticks 2 to 4, which the loop runs through. The fifth tick
// writes over its slot, so with smoothing 4 no trace of it may remain.
TEST_F(PlayerCmd, TheHistoryRingWrapsAfterFourTicks) {
    cl_mousesmooth.Set("4");
    Tick({Mouse(64, 0)});
    for (int t = 0; t < 3; t++) {
        Tick();
    }
    // The flick is four ticks old: overwritten now.
    EXPECT_FLOAT_EQ(Tick().yawDelta, 0.0f);
}

// --------------------------------------------------------------- joystick

TEST_F(PlayerCmd, JoystickEventFillsTheAxesInItsOrder) {
    // Four different values show that each data field lands in its own axis. The return value
    // tells the caller whether the command took the event.
    EXPECT_TRUE(PlayerCmd_ProcessEvent(m_cmd, Joy(1, 2, 3, 4)));
    EXPECT_EQ(m_cmd.joyPitchAxis, 1);
    EXPECT_EQ(m_cmd.joyYawAxis, 2);
    EXPECT_EQ(m_cmd.joyForwardAxis, 3);
    EXPECT_EQ(m_cmd.joyStrafeAxis, 4);
    EXPECT_TRUE(PlayerCmd_ProcessEvent(m_cmd, Mouse(-5, 6)));
    EXPECT_EQ(m_cmd.mouseX, -5);
    EXPECT_EQ(m_cmd.mouseY, 6);
    // Buttons are the key bindings' business.
    for (int type : {0, 1, 3, 4, 6, 7, 99}) {
        // A refused event must also leave the command unchanged: its first field is 1, yet mouseX
        // is still -5 afterwards.
        EXPECT_FALSE(PlayerCmd_ProcessEvent(m_cmd, {type, 1, 2, 3, 4})) << type;
    }
    EXPECT_EQ(m_cmd.mouseX, -5);
    EXPECT_EQ(m_cmd.joyPitchAxis, 1);
}

struct RampCase {
    const char *name;
    const char *threshold, *sensX, *sensY;
    // Speeds grow per joystick event and not per tick, so this counts events sent without a build
    // between them.
    int events;       // joystick events with both look axes held
    float turnSpeed;  // after those events
    float lookSpeed;
};

// Each event adds 1 / threshold to the speed of an axis that is off centre, up to sensitivity /
// 128. At the defaults the turn limit is 0.5 / 128 = 0.00390625: 15 events give 0.00375 and the
// 16th would give 0.004, so it is cut to the limit. Look has half that limit and gets there at the
// 8th event. A threshold of 0 must go straight to the limit.
TEST_F(PlayerCmd, JoystickSpeedsRampUpToTheirMaximum) {
    const RampCase cases[] = {
        {"defaults, one event", "4000", "0.5", "0.25", 1, 1.0f / 4000, 1.0f / 4000},
        {"defaults, 15 events: still ramping", "4000", "0.5", "0.25", 15, 15.0f / 4000, 0.25f / 128},
        {"defaults, 16 events: turn at its maximum", "4000", "0.5", "0.25", 16, 0.5f / 128, 0.25f / 128},
        {"defaults, 100 events", "4000", "0.5", "0.25", 100, 0.5f / 128, 0.25f / 128},
        {"threshold 500, sensitivity 1", "500", "1", "1", 3, 3.0f / 500, 3.0f / 500},
        {"threshold 500, sensitivity 1, 4 events", "500", "1", "1", 4, 1.0f / 128, 1.0f / 128},
        {"threshold 0 jumps to the maximum", "0", "0.5", "0.25", 1, 0.5f / 128, 0.25f / 128},
    };
    for (const RampCase &c : cases) {
        SetUp();
        cl_joystickthreshold.Set(c.threshold);
        cl_joylooksensitivity_x.Set(c.sensX);
        cl_joylooksensitivity_y.Set(c.sensY);
        for (int i = 0; i < c.events; i++) {
            // The axes have opposite signs, yet both speeds are expected positive: direction comes
            // from the axis value later, not from the speed.
            PlayerCmd_ProcessEvent(m_cmd, Joy(-1000, 1000, 0, 0));
        }
        EXPECT_NEAR(m_cmd.joyYawSpeed, c.turnSpeed, 1e-7) << c.name;
        EXPECT_NEAR(m_cmd.joyPitchSpeed, c.lookSpeed, 1e-7) << c.name;
    }
}

// The limit 0.5 / 128 is a power of two and exact in a float, so plain equality holds once the
// speed is clamped. The ramp test allows a small tolerance, which would not show a speed stopping
// just short.
TEST_F(PlayerCmd, SixteenthDefaultEventReachesTheTurnMaximumExactly) {
    for (int i = 0; i < 15; i++) {
        PlayerCmd_ProcessEvent(m_cmd, Joy(0, 32767, 0, 0));
    }
    EXPECT_LT(m_cmd.joyYawSpeed, 0.00390625f);
    PlayerCmd_ProcessEvent(m_cmd, Joy(0, 32767, 0, 0));
    EXPECT_EQ(m_cmd.joyYawSpeed, 0.00390625f);
    EXPECT_EQ(m_cmd.joyPitchSpeed, 0.0f);  // look axis 0 all along
}

TEST_F(PlayerCmd, AnAxisBackAtZeroDropsItsSpeedAtOnce) {
    for (int i = 0; i < 8; i++) {
        PlayerCmd_ProcessEvent(m_cmd, Joy(500, 500, 0, 0));
    }
    ASSERT_GT(m_cmd.joyYawSpeed, 0.0f);
    ASSERT_GT(m_cmd.joyPitchSpeed, 0.0f);
    // The event: turn axis back at 0, look still held.
    PlayerCmd_ProcessEvent(m_cmd, Joy(500, 0, 0, 0));
    EXPECT_EQ(m_cmd.joyYawSpeed, 0.0f);
    EXPECT_GT(m_cmd.joyPitchSpeed, 0.0f);
    // The tick: no joystick event since the last clear, so both axes read 0.
    Tick();
    // The tick before this one still saw the look axis at 500 and then cleared it. This is the
    // first build that finds both axes at 0, and it must drop the speeds even though no event
    // arrived.
    const playerCommand_s seen = Tick();
    EXPECT_EQ(seen.joyPitchSpeed, 0.0f);
    EXPECT_EQ(seen.joyYawSpeed, 0.0f);
}

// The axis value 2048 cancels the divisor, so the turn equals the speed itself: 1/4000 after the
// first event and 2/4000 after the second. The clear between the ticks must leave the speed alone
// for the ramp to go on.
TEST_F(PlayerCmd, SpeedsPersistAcrossTicks) {
    const playerCommand_s first = Tick({Joy(0, 2048, 0, 0)});
    const playerCommand_s second = Tick({Joy(0, 2048, 0, 0)});
    EXPECT_FLOAT_EQ(first.joyYawSpeed, 1.0f / 4000);
    EXPECT_FLOAT_EQ(second.joyYawSpeed, 2.0f / 4000);
    // speed * axis / 2048, the mouse adding nothing.
    EXPECT_FLOAT_EQ(first.yawDelta, 1.0f / 4000);
    EXPECT_FLOAT_EQ(second.yawDelta, 2.0f / 4000);
}

struct JoyLookCase {
    const char *name;
    const char *invert;
    int look, turn;
    float yaw, pitch;  // after one event at the default settings
};

// After one event the speed is 1/4000, so a turn axis of 16384 gives 8/4000 = 0.002. Inversion
// flips the pitch alone. INT_MIN has no positive counterpart as an int, so its row expects the
// sign change to happen without integer overflow.
TEST_F(PlayerCmd, JoystickTurnAndLook) {
    const float step = 1.0f / 4000;
    const JoyLookCase cases[] = {
        {"turn right", "0", 0, 16384, step * 16384 / 2048, 0},
        {"turn left, look down", "0", -8192, -16384, -step * 16384 / 2048, -step * 8192 / 2048},
        {"inverted look", "1", -8192, 0, 0, step * 8192 / 2048},
        {"invert read as an integer above 0", "2", 4096, 0, 0, -step * 4096 / 2048},
        {"the most negative axis inverted", "1", INT_MIN, 0, 0, step * 2147483648.0f / 2048},
    };
    for (const JoyLookCase &c : cases) {
        SetUp();
        cvarJoyInvertLook.Set(c.invert);
        const playerCommand_s seen = Tick({Joy(c.look, c.turn, 0, 0)});
        EXPECT_FLOAT_EQ(seen.yawDelta, c.yaw) << c.name;
        EXPECT_FLOAT_EQ(seen.pitchDelta, c.pitch) << c.name;
        EXPECT_EQ(seen.forwardMove, 0.0f) << c.name;
        EXPECT_EQ(seen.sideMove, 0.0f) << c.name;
    }
}

// Both devices add into the same turn: the mouse gives 2 * 50 / 2048 and the joystick two steps of
// 1/4000. Neither may overwrite the other.
TEST_F(PlayerCmd, JoystickAddsToTheMouse) {
    cl_mousesmooth.Set("1");
    const playerCommand_s seen = Tick({Mouse(10, -10), Joy(4096, 4096, 0, 0)});
    EXPECT_FLOAT_EQ(seen.yawDelta, 2 * M(10, 5) + (1.0f / 4000) * 2);
    EXPECT_FLOAT_EQ(seen.pitchDelta, 2 * M(-10, 5) + (1.0f / 4000) * 2);
}

struct MoveCase {
    const char *sensitivity;
    int axis;
    float move;
};

// The move is sensitivity * axis / 32768, held within -1 and 1. Sensitivity 0.5 with axis 8192
// gives 0.125, while 5 with 16384 would be 2.5 and is cut to 1.
TEST_F(PlayerCmd, JoystickAxesMoveBySensitivityClampedToFull) {
    const MoveCase cases[] = {
        {"1", 16384, 0.5f},     {"5", 16384, 1.0f},  // clamped from 2.5
        {"1", -32768, -1.0f},   {"5", -16384, -1.0f},     {"0.5", 8192, 0.125f},
        {"1", 1, 1.0f / 32768}, {"1", -1, -1.0f / 32768}, {"1", 32767, 32767.0f / 32768},
        {"1", 0, 0.0f},  // an idle axis leaves the move alone
        {"2", 8192, 0.5f},
    };
    for (const MoveCase &c : cases) {
        SetUp();
        cl_joymovesensitivity.Set(c.sensitivity);
        const playerCommand_s fwd = Tick({Joy(0, 0, c.axis, 0)});
        EXPECT_FLOAT_EQ(fwd.forwardMove, c.move) << c.sensitivity << " x " << c.axis;
        EXPECT_EQ(fwd.sideMove, 0.0f);
        // Runs on the same command without a reset, so a forward move left over from the tick
        // before would show up here.
        const playerCommand_s side = Tick({Joy(0, 0, 0, c.axis)});
        EXPECT_FLOAT_EQ(side.sideMove, c.move) << c.sensitivity << " x " << c.axis;
        EXPECT_EQ(side.forwardMove, 0.0f);
        // Moves do not turn.
        EXPECT_EQ(side.yawDelta, 0.0f);
    }
}

// An axis at 0 writes nothing, where writing 0 would erase a move put into the command by another
// source. The joystick step is called directly so that no clear comes between.
TEST_F(PlayerCmd, AnIdleMoveAxisKeepsAMoveSetThisTick) {
    m_cmd.forwardMove = 0.25f;
    m_cmd.sideMove = -0.5f;
    PlayerCmd_UpdateJoystick(m_cmd);
    EXPECT_EQ(m_cmd.forwardMove, 0.25f);
    EXPECT_EQ(m_cmd.sideMove, -0.5f);
}

// ----------------------------------------------------- settings gone wrong

struct BadSettingCase {
    zavCvar *cvar;
    const char *value;
};

// Covers settings that are not finite as well as 1e38, which is finite but overflows a float once
// multiplied by a motion of 30000. Whatever the setting, turns, moves and speeds must stay finite,
// and moves within -1 and 1.
TEST_F(PlayerCmd, NonFiniteSettingsNeverReachTheCommand) {
    const BadSettingCase cases[] = {
        {&cl_msensitivityx, "nan"},        {&cl_msensitivityy, "nan"},        {&cl_msensitivityx, "1e38"},
        {&cl_msensitivityy, "-inf"},       {&cl_joymovesensitivity, "nan"},   {&cl_joystickthreshold, "nan"},
        {&cl_joylooksensitivity_x, "nan"}, {&cl_joylooksensitivity_y, "inf"},
    };
    for (const BadSettingCase &c : cases) {
        SetUp();
        c.cvar->Set(c.value);
        // Six ticks go past the four-tick smoothing history, so a bad value stored there would
        // have time to come round again.
        for (int t = 0; t < 6; t++) {
            const playerCommand_s seen = Tick({Mouse(30000, -30000), Joy(30000, -30000, 30000, -30000)});
            for (float v : {seen.yawDelta, seen.pitchDelta, seen.forwardMove, seen.sideMove, seen.joyYawSpeed,
                            seen.joyPitchSpeed}) {
                EXPECT_TRUE(std::isfinite(v)) << c.cvar->GetName() << " " << c.value << ", tick " << t;
            }
            EXPECT_LE(std::fabs(seen.forwardMove), 1.0f);
            EXPECT_LE(std::fabs(seen.sideMove), 1.0f);
        }
        // Back at a sound value the mouse works again.
        c.cvar->Set(c.cvar->GetDefault());
        // Smoothing 1 keeps the large motions of the loop out of this result. A bad value that had
        // stuck in the command or the history would still show here.
        cl_mousesmooth.Set("1");
        EXPECT_FLOAT_EQ(Tick({Mouse(10, 0)}).yawDelta, 2 * M(10, 5)) << c.cvar->GetName();
    }
}

// ------------------------------------------------------ clear and reset

TEST_F(PlayerCmd, ClearTickKeepsHeldCountsAndSpeeds) {
    playerCommand_s cmd;
    // Fills every byte with a pattern other than 0, so a field the clear forgets is visible. The
    // floats checked later get plain values, with a different one for each joystick speed so that
    // a mix-up shows.
    std::memset(&cmd, 0x11, sizeof(cmd));
    cmd.yawDelta = cmd.pitchDelta = cmd.forwardMove = cmd.sideMove = 0.5f;
    cmd.joyYawSpeed = 0.25f;
    cmd.joyPitchSpeed = 0.125f;
    PlayerCmd_ClearTick(cmd);
    EXPECT_EQ(cmd.buttons, 0);
    EXPECT_EQ(cmd.yawDelta, 0.0f);
    EXPECT_EQ(cmd.pitchDelta, 0.0f);
    EXPECT_EQ(cmd.forwardMove, 0.0f);
    EXPECT_EQ(cmd.sideMove, 0.0f);
    EXPECT_EQ(cmd.mouseX, 0);
    EXPECT_EQ(cmd.mouseY, 0);
    EXPECT_EQ(cmd.joyYawAxis, 0);
    EXPECT_EQ(cmd.joyPitchAxis, 0);
    EXPECT_EQ(cmd.joyForwardAxis, 0);
    EXPECT_EQ(cmd.joyStrafeAxis, 0);
    for (int i = 0; i < PLAYERCMD_NUM_ACTIONS; i++) {
        // Four bytes of 0x11 read as one 32-bit count, which means the clear did not touch it.
        EXPECT_EQ(cmd.heldTics[i], 0x11111111) << i;
    }
    EXPECT_EQ(cmd.joyYawSpeed, 0.25f);
    EXPECT_EQ(cmd.joyPitchSpeed, 0.125f);
}

TEST_F(PlayerCmd, ResetClearsEverything) {
    playerCommand_s cmd;
    // Starts from a filled command, so each zero below must come from the reset. Unlike the clear,
    // it also drops held counts and joystick speeds.
    std::memset(&cmd, 0x22, sizeof(cmd));
    PlayerCmd_Reset(cmd);
    EXPECT_EQ(cmd.buttons, 0);
    for (int i = 0; i < PLAYERCMD_NUM_ACTIONS; i++) {
        EXPECT_EQ(cmd.heldTics[i], 0);
    }
    EXPECT_EQ(cmd.joyYawSpeed, 0.0f);
    EXPECT_EQ(cmd.joyPitchSpeed, 0.0f);
    EXPECT_EQ(cmd.yawDelta, 0.0f);
    EXPECT_EQ(cmd.mouseX, 0);
    EXPECT_EQ(cmd.joyStrafeAxis, 0);
}

// Looks the settings up by name, as a configuration would, and pins defaults, flags and limits.
// The limits are not applied when a value is set: the ramp test sets the threshold to 0, under its
// minimum of 500, and expects that 0 to take effect. Code using a setting must therefore cope with
// values outside them.
TEST_F(PlayerCmd, InputSettingsAreRegisteredForTheConfiguration) {
    const struct {
        const char *name;
        const char *def;
        uint32_t flags;
        float min, max;
    } cases[] = {
        {"cl_msensitivityx", "5", CVF_FLOAT | CVF_ARCHIVE, 1.0f, 10.0f},
        {"cl_msensitivityy", "5", CVF_FLOAT | CVF_ARCHIVE, 1.0f, 10.0f},
        {"cl_mlookinvert", "0", CVF_BOOL | CVF_ARCHIVE, 0.0f, 1.0f},
        {"cvarJoyInvertLook", "0", CVF_BOOL | CVF_ARCHIVE, 0.0f, 1.0f},
        {"cl_mousesmooth", "4", CVF_INT | CVF_ARCHIVE, 1.0f, 4.0f},
        {"cl_joylooksensitivity_x", "0.5", CVF_FLOAT | CVF_ARCHIVE, 0.1f, 1.0f},
        {"cl_joylooksensitivity_y", "0.25", CVF_FLOAT | CVF_ARCHIVE, 0.1f, 1.0f},
        {"cl_joymovesensitivity", "1", CVF_FLOAT | CVF_ARCHIVE, 0.1f, 5.0f},
        {"cl_joystickthreshold", "4000", CVF_FLOAT | CVF_ARCHIVE, 500.0f, 10000.0f},
    };
    for (const auto &c : cases) {
        zavCvar *cv = Cvar_Find(c.name);
        ASSERT_NE(cv, nullptr) << c.name;
        EXPECT_STREQ(cv->GetName(), c.name);
        EXPECT_STREQ(cv->GetDefault(), c.def) << c.name;
        EXPECT_EQ(cv->GetFlags(), c.flags) << c.name;
        EXPECT_EQ(cv->GetMin(), c.min) << c.name;
        EXPECT_EQ(cv->GetMax(), c.max) << c.name;
    }
    EXPECT_STREQ(cl_joystickthreshold.GetDescription(), " ");
    EXPECT_STREQ(cvarJoyInvertLook.GetDescription(), "Invert joystick look");
}

}  // namespace
