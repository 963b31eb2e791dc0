// The session: the main loop with its frame pacing and fixed 60 Hz game
// ticks, the queue of input events between the input system and the game,
// and the per-frame order of ticking, drawing and housekeeping.
//
// The one session object is `session`. It calls the console and the social
// manager directly; the game object and the parts above the framework
// (renderer, sound) are reached only through interfaces the program installs
// (sessionHost.h for the host); the framework never includes their headers.
//
//   sessionGame.Install(&gameLocal);   // before start-up
//   sessionHost.Install(&myHost);
//   session.RunGame();                  // never returns
//
// Per pass: the social service's callbacks, pace against cl_maxfps (1..60), then max(1, due) ticks, each
// draining the input queue (console first, then the game) and ticking the
// game, then clear, draw, overlays, swap, purge "auto", update sound. A quit
// signal is not held back by the cap, and cuts the frame's drawing short.
//
// Lives for the program, longer than any game run of the game above it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/sessionHost.h"
#include "platform/eventQueue.h"
#include "platform/system.h"

class zavCvar;
class zavStr;

// What the start-up, the main loop and the quit drive in the game object.
// The game implements it; the session reaches it through the "session.game"
// slot, so it needs no game header.
class zavSessionGame {
public:
    virtual ~zavSessionGame() = default;
    // Start-up, before the video: input actions, configuration, data.
    virtual void Init() = 0;
    // Once, before the loop's first pass.
    virtual void Start() = 0;
    // One 60 Hz tick.
    virtual void Tick() = 0;
    virtual void Draw() = 0;
    // An input event the console did not take; the session ignores the result.
    virtual bool ProcessInput(const gameEvent_s *ev) = 0;
    // Game shutdown during the quit; writes the configuration.
    virtual void Stop() = 0;
    // Position and level information for bug reports.
    virtual void PrintInfo(FILE *f) = 0;
};

class zavSession : public zavSystemHost {
public:
    // Tick length in milliseconds.
    static constexpr float TICK_MS = 16.666666f;
    static constexpr int MAX_FPS = 60;

    // Start-up, the main loop and the quit (startup.cpp; see startup.h).
    [[noreturn]] void Main(int argc, char **argv);
    void Startup(int argc, char **argv);
    [[noreturn]] void Quit() override;

    void RunGame();
    // Stops the game object (which writes the configuration).
    void Shutdown();
    // Screenshots, bug reports and overlays (screenshot.cpp). ScreenShot asks
    // for the next frame; WritePendingScreenShot writes it and must run after
    // the overlays and before the swap; true when a file was written.
    void ScreenShot();
    void BugReport(const zavStr &title);
    bool WritePendingScreenShot();
    void InitCursor();
    void DrawCursor();
    // Whether DrawCursor draws the menu pointer; the menus show it, the play
    // loop hides it.
    bool CursorShown() const { return m_bDrawCursor; }
    void ShowCursor(bool shown) { m_bDrawCursor = shown; }
    void DrawRHIStats();

    // The loop in pieces, for the loop itself and for tests.
    // Before the first pass: the game's start, the first time reading.
    void BeginLoop();
    // One pass; true when it ran a frame (false while the cap holds it back).
    bool RunPass();
    // One pass, then a millisecond's sleep when no frame was due, so that a
    // capped frame rate leaves the processor idle instead of spinning.
    void RunPassOrWait();
    // Polls input and hands every queued event to the console, else the game.
    void ProcessEvents();
    // The same for one tick of a frame whose ticks run back to back: input
    // known to have happened after dueMs (timer milliseconds) waits for the
    // tick of its moment, so a short tap during a slow frame is not held for
    // the whole of the next one. With all set (a frame's last tick) nothing waits.
    void ProcessEvents(uint32_t dueMs, bool all);
    // Ticks due for the next pass (max 60; 1 after a longer stall).
    int ComputeTicks();
    // The cl_maxfps value in force, written back when outside 1..60.
    static int FrameCap();

    int TicksToRun() const { return m_ticksToRun; }
    float TickCarry() const { return m_tickCarry; }

    bool m_bShowRHIStats = false;
    int32_t m_fps = 0;             // of the last frame run
    int32_t m_time = 0;            // milliseconds of every frame run since start
    int32_t m_msAccum = 0;         // milliseconds since the last frame ran
    float m_deltaTime = 0.0f;      // last frame in seconds, 0 to 1
    int32_t m_ticks = 0;           // game ticks run since start
    int32_t m_ticksThisFrame = 0;  // ticks planned for the current pass
    bool m_bResetTiming = false;   // next pass runs exactly one tick
    zavEventQueue m_eventQueue{4096};

private:
    // The menu pointer is drawn (the menus show it once the player moves the
    // mouse; the play loop and a closing menu hide it).
    bool m_bDrawCursor = false;
    uint32_t m_previous = 0;  // timer reading of the last pass
    int m_ticksToRun = 0;
    uint32_t m_lastTickTime = 0;  // timer ms x 1000 at the last computation; wraps
    uint32_t m_lastFrameMs = 0;   // timer reading of the last frame run
    bool m_bFrameSeen = false;
    float m_tickCarry = 0.0f;  // fraction of a tick carried forward
    // Input whose tick has not come yet, in the order it happened.
    zavEventQueue m_waiting{4096};
    void Deliver(const gameEvent_s &ev);
    // Clear, the game, the overlays, the screenshot and the swap. A quit
    // signalled before or during it ends the frame there: a slow frame (a
    // software GL's first draws of a level) would spend the watchdog's grace,
    // and the swap alone rasterizes all of it.
    void DrawFrame();
    // When a quit is signalled: begins it through the poll; true, the frame
    // goes no further.
    bool QuitCutsFrame();
};

extern zavSession session;

class zavInput;
// The in_joystick_* cvars into the input's joystick map (before every poll of the loop).
void Session_ApplyJoystickMap(zavInput &input);
extern zavSlot<zavSessionGame> sessionGame;
extern zavCvar cl_maxfps;
