#include "framework/session.h"

#include "framework/actions.h"

#include "core/fatal.h"
#include "framework/config.h"
#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "math/mathlib.h"
#include "platform/input.h"
#include "platform/quitWatchdog.h"
#include "platform/social.h"
#include "platform/system.h"
#include "platform/timer.h"

ZAV_CVAR(cl_maxfps, "cl_maxfps", "60", CVF_INT | CVF_ARCHIVE, "Maximum frames per second", 1.0f, 60.0f);

// Settings the input menu changes, so they are saved; the input reads them
// from its joystick map, filled before each poll.
ZAV_CVAR(in_joystick_xaxis, "in_joystick_xaxis", "-1", CVF_INT | CVF_ARCHIVE, "Joystick source of the turn axis");
ZAV_CVAR(in_joystick_yaxis, "in_joystick_yaxis", "-1", CVF_INT | CVF_ARCHIVE, "Joystick source of the forward axis");
ZAV_CVAR(in_joystick_strafeaxis, "in_joystick_strafeaxis", "-1", CVF_INT | CVF_ARCHIVE,
         "Joystick source of the strafe axis");
ZAV_CVAR(in_joystick_lookaxis, "in_joystick_lookaxis", "-1", CVF_INT | CVF_ARCHIVE, "Joystick source of the look axis");
ZAV_CVAR(in_joystick_xinvert, "in_joystick_xinvert", "0", CVF_BOOL | CVF_ARCHIVE, "Invert the joystick turn axis");
ZAV_CVAR(in_joystick_yinvert, "in_joystick_yinvert", "0", CVF_BOOL | CVF_ARCHIVE, "Invert the joystick forward axis");
ZAV_CVAR(in_joystick_strafeinvert, "in_joystick_strafeinvert", "0", CVF_BOOL | CVF_ARCHIVE,
         "Invert the joystick strafe axis");
ZAV_CVAR(in_joystick_lookinvert, "in_joystick_lookinvert", "0", CVF_BOOL | CVF_ARCHIVE,
         "Invert the joystick look axis");
ZAV_CVAR(in_profilejoybuttons, "in_profilejoybuttons", "0", CVF_BOOL, "Print joystick buttons as they are pressed");

zavSession session;

namespace {
// The input posts into the session's queue from the start.
struct zavSessionQueueLink {
    zavSessionQueueLink() { zavInput::SetDefaultEventQueue(&session.m_eventQueue); }
} s_sessionQueueLink;
}  // namespace

void Session_ApplyJoystickMap(zavInput &input) {
    zavCvar *const axes[4] = {&in_joystick_xaxis, &in_joystick_yaxis, &in_joystick_strafeaxis, &in_joystick_lookaxis};
    zavCvar *const inverts[4] = {&in_joystick_xinvert, &in_joystick_yinvert, &in_joystick_strafeinvert,
                                 &in_joystick_lookinvert};
    for (int i = 0; i < 4; i++) {
        input.joystickMap.axis[i] = axes[i]->GetInt();
        input.joystickMap.invert[i] = inverts[i]->GetInt() != 0;
    }
    input.joystickMap.profileButtons = in_profilejoybuttons.GetBool();
}

zavSlot<zavSessionGame> sessionGame("session.game");
zavSlot<zavSessionHost> sessionHost("session.host");

int zavSession::FrameCap() {
    int fps = cl_maxfps.GetInt();
    // Written back, so the console and the saved configuration show the value in force.
    if (fps > MAX_FPS) {
        fps = MAX_FPS;
        cl_maxfps.Set(fps);
    } else if (fps < 1) {
        // 0 would divide by zero in the pacing, and once saved, at every start.
        fps = 1;
        cl_maxfps.Set(fps);
    }
    return fps;
}

void zavSession::BeginLoop() {
    // A quit signal during start-up cut its loads short: quit as at a window
    // close, before the game starts on what they left.
    if (zavSystem::QuitSignalled()) {
        sys->Printf("Quit signal during start-up: quitting\n");
        sys->Shutdown();
        return;
    }
    InitCursor();
    sessionGame->Start();
    m_previous = timerSys->GetMS();
    m_ticksToRun = 0;
}

void zavSession::RunGame() {
    BeginLoop();
    // From here a quit signal ends the program even when the main thread is
    // held, and every setting is written as it changes.
    quitWatchdog.Start();
    configFile.SetSavingChanges(true);
    for (;;) {
        RunPassOrWait();
    }
}

void zavSession::RunPassOrWait() {
    // A millisecond is well within a frame: the next one is at most that late.
    if (!RunPass()) {
        timerSys->Sleep(1);
    }
}

bool zavSession::RunPass() {
    // First in every pass, also in passes that run no frame: the social
    // service delivers its pending callbacks.
    socialManager.Update();
    const uint32_t now = timerSys->GetMS();
    // Unsigned difference: stays right across the timer's wrap.
    m_msAccum += static_cast<int32_t>(now - m_previous);

    const int interval = zavMath::Recip1000(FrameCap());
    // A quit signal does not wait for the frame that is due: at a low cap the
    // next poll would come after the watchdog's grace.
    if (m_msAccum < interval && !zavSystem::QuitSignalled()) {
        m_previous = now;
        return false;
    }

    float delta = zavMath::MsToSec(static_cast<float>(m_msAccum));
    zavMath::Clamp(delta, 0.0f, 1.0f);
    m_deltaTime = delta;
    m_fps = delta > 0.0f ? static_cast<int32_t>(zavMath::Recip1000(zavMath::SecToMs(delta))) : 0;
    m_time += m_msAccum;
    m_msAccum = 0;
    m_ticksThisFrame = m_ticksToRun;

    // At least one tick per frame. The ticks stand for the time since the
    // last frame, in even steps, the last one for now: each takes the input
    // of its own moment, and the last all the rest.
    const int planned = m_ticksToRun > 1 ? m_ticksToRun : 1;
    const uint32_t since = m_bFrameSeen ? m_lastFrameMs : now;
    const uint64_t span = now - since;
    m_lastFrameMs = now;
    m_bFrameSeen = true;
    int tick = 0;
    do {
        const uint32_t moment =
            since + static_cast<uint32_t>(span * static_cast<uint64_t>(tick + 1) / static_cast<uint64_t>(planned));
        ProcessEvents(moment, tick + 1 >= planned);
        tick++;
        console->Tick(m_time);
        sessionGame->Tick();
        Action_EndTick();
        configFile.SaveChanges();
        m_ticks++;
        m_ticksToRun--;
    } while (m_ticksToRun > 0);

    DrawFrame();

    if (m_bResetTiming) {
        m_ticksToRun = 1;
        m_bResetTiming = false;
    } else {
        m_ticksToRun = ComputeTicks();
    }

    // Every "auto" allocation lives at most one frame.
    zavPurge(&g_heapAuto);
    sessionHost->UpdateSound();
    m_previous = now;
    return true;
}

void zavSession::DrawFrame() {
    if (QuitCutsFrame()) {
        return;
    }
    sessionHost->ClearFrame();
    sessionGame->Draw();
    if (QuitCutsFrame()) {
        return;
    }
    console->Draw();
    zavHeap::DrawStats();
    if (m_bShowRHIStats) {
        DrawRHIStats();
    }
    DrawCursor();
    // After a swap the back buffer's contents are undefined.
    WritePendingScreenShot();
    sessionHost->EndFrame();
}

bool zavSession::QuitCutsFrame() {
    if (!zavSystem::QuitSignalled()) {
        return false;
    }
    // The poll begins the quit (or holds it, as it holds every quit).
    ProcessEvents();
    return true;
}

void zavSession::ProcessEvents() { ProcessEvents(0, true); }

void zavSession::ProcessEvents(uint32_t dueMs, bool all) {
    Session_ApplyJoystickMap(*inputSys);
    inputSys->PollInput();
    gameEvent_s ev;
    zavEventTime when;
    // Motion (the mouse, the joystick's axes) is this tick's. Keys and
    // buttons keep their order: one of unknown moment waits behind those
    // still waiting, then goes at once.
    while (m_eventQueue.Read(ev, when)) {
        const bool motion = ev.type == ev_mouse || ev.type == ev_joystick;
        if (motion || (!when.known && m_waiting.IsEmpty()) || !m_waiting.Post(ev, when)) {
            Deliver(ev);
        }
    }
    // Unsigned difference: stays right across the timer's wrap.
    while (m_waiting.PeekTime(when) && (all || !when.known || static_cast<int32_t>(when.ms - dueMs) <= 0)) {
        m_waiting.Read(ev);
        Deliver(ev);
    }
}

void zavSession::Deliver(const gameEvent_s &ev) {
    if (!console->ProcessInput(&ev)) {
        sessionGame->ProcessInput(&ev);
    }
    // A menu's or a binding's change is on disk before anything else runs.
    configFile.SaveChanges();
}

int zavSession::ComputeTicks() {
    // Milliseconds x 1000 in 32 bits wrap after about 71 minutes; only
    // differences are used.
    const uint32_t t = timerSys->GetMS() * 1000u;
    const uint32_t d = t - m_lastTickTime;
    const float x = (static_cast<float>(d) * 0.001f) / TICK_MS;

    int n;
    if (m_deltaTime * 1000.0f <= TICK_MS) {
        // A frame no longer than a tick runs one tick and drops the carry.
        n = 0;
        m_tickCarry = 0.0f;
    } else {
        n = static_cast<int>(x);
        m_tickCarry += x - static_cast<float>(n);
        if (m_tickCarry < 0.0f) {
            m_tickCarry = 0.0f;
        } else if (m_tickCarry >= 1.0f) {
            m_tickCarry -= 1.0f;
            n++;
        }
    }
    m_lastTickTime = timerSys->GetMS() * 1000u;
    // A stall of more than a second is not caught up.
    return n > MAX_FPS ? 1 : n;
}

void zavSession::Shutdown() { sessionGame->Stop(); }
