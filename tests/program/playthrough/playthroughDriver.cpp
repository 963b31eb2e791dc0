// The playthrough's driver (playthroughDriver.h, playthroughDriverClass.h):
// its place between the session and the real game and host, the run of the
// script's steps and the report's phases (step, digest, check), the keys it
// holds and the SDL events it pushes, the probe of the camera shots, the
// quit and the metrics; and the observation mode, which only reports.
#include "playthroughDriver.h"
#include "game/game.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "game/actors/puppet.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/hud/hud.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/world/sector.h"
#include "math/mathlib.h"
#include "platform/crashLog.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "playthroughDriverClass.h"
#include "program/programMain.h"
#include "program/wiring.h"
#include "renderer/renderUtils.h"
#include "rhi/opengl/glFuncs.h"

namespace zavPlaythrough {

void PushKey(SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = sys->GetWindow() != nullptr ? SDL_GetWindowID(sys->GetWindow()) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&e);
}

void PushButton(uint8_t button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = sys->GetWindow() != nullptr ? SDL_GetWindowID(sys->GetWindow()) : 0;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.button = button;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

void TapKey(SDL_Keycode sym) {
    PushKey(sym, true);
    PushKey(sym, false);
}

void playthroughDriver::Install(playthroughMode mode, int extraDraws) {
    m_mode = mode;
    m_extraDraws = extraDraws;
    m_host = sessionHost.Held();
    m_game = sessionGame.Held();
    sessionHost.Install(this);
    sessionGame.Install(this);
    m_start = WallMs();
    if (mode == PLAYTHROUGH_SCRIPTED || mode == PLAYTHROUGH_TRAINING) {
        AttachStick();
        if (mode == PLAYTHROUGH_SCRIPTED) {
            BuildScript();
        } else {
            BuildTrainingScript();
        }
    }
}

// A virtual joystick, there before the game opens the first one: its
// axis 0 turns the view (in_joystick_xaxis 0), as a player's stick does.
void playthroughDriver::AttachStick() {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        Report("event no_joystick %s", SDL_GetError());
        return;
    }
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 0, 0);
    m_stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (m_stick == nullptr) {
        Report("event no_joystick %s", SDL_GetError());
    }
}

void playthroughDriver::Tick() {
    // The driver runs first in every tick, after the console's.
    if (m_mode == PLAYTHROUGH_SCRIPTED || m_mode == PLAYTHROUGH_TRAINING) {
        RunScript();
    } else {
        Observe();
    }
    if (m_mode == PLAYTHROUGH_FAULT && m_lastMenu == MENU_MAIN) {
        throw std::runtime_error("fault at the title menu in process " + std::to_string(getpid()));
    }
    // A load is asked for in one tick and runs at the start of the next.
    const bool loading = runState.PendingState() == GS_LOADMAP;
    const bool levelStarts = runState.PendingState() == GS_LEVEL;
    const int stateBefore = runState.GameState();
    const double cpu = ThreadCpuMs();
    const double wall = WallMs();
    m_game->Tick();
    const double cpuSpent = ThreadCpuMs() - cpu;
    const double wallSpent = WallMs() - wall;
    // The level has started and seeded its random numbers: a few more
    // drawn now give the same level another course.
    if (levelStarts && runState.GameState() == GS_LEVEL && m_extraDraws > 0) {
        for (int i = 0; i < m_extraDraws; i++) {
            zavMath::Rand();
        }
        Report("event extra_draws %d at tick %d", m_extraDraws, m_tick);
    }
    if (wallSpent > 500.0 && !loading) {
        Report("event slow_tick %d %.0f ms", session.m_ticks, wallSpent);
    }
    if (loading) {
        m_loads++;
        Report("metric map_load_%s %.1f ms", BaseName(hubTable.CurrentMapName().c_str()).c_str(), wallSpent);
        Report("metric map_load_cpu_%s %.1f ms", BaseName(hubTable.CurrentMapName().c_str()).c_str(), cpuSpent);
    } else if (runState.GameState() == GS_LEVEL && stateBefore == GS_LEVEL) {
        m_tickCpu.Add(cpuSpent);
    }
}

void playthroughDriver::Draw() {
    const double cpu = ThreadCpuMs();
    m_game->Draw();
    if (runState.GameState() == GS_LEVEL) {
        m_drawCpu.Add(ThreadCpuMs() - cpu);
    }
    hudNumbers.CheckFrame();
    endLine.CheckFrame();
}

void playthroughDriver::Stop() {
    FinishMetrics();
    m_game->Stop();
}

void playthroughDriver::EndFrame() {
    // The back buffer still holds the frame: read it before the swap.
    if (m_frames == 0) {
        Report("metric start_to_first_frame %.1f ms", WallMs() - m_start);
    }
    m_frames++;
    const double now = WallMs();
    if (m_lastFrame > 0.0 && now - m_lastFrame > 1000.0) {
        Report("event slow_frame %d %.0f ms, effects: %s", session.m_ticks, now - m_lastFrame,
               EffectsSummary().c_str());
    }
    // Whole frames in the level, from one end to the next: the
    // rasteriser's work is on its own thread. A scripted shot's frames
    // (the hub's opening, the credits' backdrop) must not cost much more.
    if (m_lastFrame > 0.0 && runState.GameState() == GS_LEVEL) {
        (camera.Active() && !builtinCinematic.running ? m_shotFrameWall : m_playFrameWall).Add(now - m_lastFrame);
    }
    m_lastFrame = WallMs();
    if (m_bPointerDrawn) {
        m_pointerFrames++;
    }
    if (m_mode == PLAYTHROUGH_OBSERVE || m_mode == PLAYTHROUGH_FAULT) {
        ObservePointer();
    }
    m_bPointerDrawn = false;
    if (m_enemyPhase != 0 && !m_bUnrasterized) {
        CaptureEnemy();
    }
    // A picture is judged as the scene looks: a hit's or a pickup's
    // full-screen tint would colour every region, so it is waited out (it
    // fades in a few ticks).
    if (m_bWantShot && !m_bUnrasterized && GameHud().DamageFlash() == 0 && GameHud().PickupFlash() == 0 &&
        GameHud().ArmorFlash() == 0) {
        m_shot.ReadScreen();
        const zavRenderView &view = levelState.RenderView();
        m_shotView = {view.origin, view.yaw, view.pitch, view.fov};
        m_shotTick = session.m_ticks;
        m_bWantShot = false;
        m_bHaveShot = true;
    }
    m_host->EndFrame();
}

bool playthroughDriver::BeforeSwap() {
    if (m_bUnrasterized) {
        SetUnrasterized(false);
        return false;
    }
    if (m_mode == PLAYTHROUGH_SCRIPTED && m_tick == 0) {
        WatchIntro();
    }
    return true;
}

// Every frame of the session's begins here, after the ticks that decide
// whether the driver will read it: a shot asked for, an enemy's capture.
void playthroughDriver::ClearFrame() {
    SetUnrasterized(!FrameRead());
    m_host->ClearFrame();
}

bool playthroughDriver::FrameRead() const {
    const bool scripted = m_mode == PLAYTHROUGH_SCRIPTED || m_mode == PLAYTHROUGH_TRAINING;
    // The occlusion queries carry a frame's drawn samples into the next
    // frames' culling: with them on (not a software GL's default), every
    // frame is drawn as a player's is, so the frames read show what a
    // player sees.
    zavCvar *queries = Cvar_Find("r_useocclusionquery");
    const bool carried = queries != nullptr && queries->GetBool();
    return !scripted || carried || m_bWantShot || m_enemyPhase != 0;
}

void playthroughDriver::SetUnrasterized(bool on) {
    if (on != m_bUnrasterized) {
        if (on) {
            zavGL::glEnable(GL_RASTERIZER_DISCARD);
        } else {
            zavGL::glDisable(GL_RASTERIZER_DISCARD);
        }
        m_bUnrasterized = on;
    }
}

// The game's own screenshot of a frame left unrasterized would be of
// nothing: the script takes none, and a step that does fails here.
bool playthroughDriver::WriteScreenPNG(FILE *f) {
    if (m_bUnrasterized) {
        Check("screenshot_drawn", false, "the game wrote a screenshot of a frame the driver does not rasterize");
    }
    return m_host->WriteScreenPNG(f);
}

// Start-up, before the first tick: the frames shown are the intro movie's
// while its look is on the screen. Once a few of its pictures have come, a
// player skips the rest with Escape, which the movie reads before its next.
void playthroughDriver::WatchIntro() {
    m_intro.frames++;
    zavImage frame;
    frame.ReadScreen();
    if (frame.width <= 0 || frame.height <= 0) {
        return;
    }
    const double bar = (1.0 - INTRO_ASPECT * frame.height / frame.width) / 2.0;
    const regionColour left = RegionMean(frame, 0.0, 0.0, bar - 0.02, 1.0);
    const regionColour right = RegionMean(frame, 1.0 - bar + 0.02, 0.0, 1.0, 1.0);
    m_intro.top = RegionMean(frame, 0.35, 0.0, 0.65, 0.08);
    m_intro.bars = {(left.r + right.r) / 2.0, (left.g + right.g) / 2.0, (left.b + right.b) / 2.0};
    const regionColour &top = m_intro.top;
    const bool movie =
        bar > 0.05 && left.Luma() < 4.0 && right.Luma() < 4.0 && top.b > top.r + 8.0 && top.b > top.g + 8.0;
    if (!movie) {
        return;
    }
    if (m_intro.skipped) {
        m_intro.afterSkip++;
        return;
    }
    m_intro.pictures++;
    if (m_intro.pictures >= INTRO_PICTURES) {
        TapKey(SDLK_ESCAPE);
        m_intro.skipped = true;
        Report("event intro_movie_skipped after %d of its pictures, frame %d of the start-up", m_intro.pictures,
               m_intro.frames);
    }
}

void playthroughDriver::Add(const char *name, int budget, std::function<void()> begin, std::function<bool()> update) {
    m_steps.push_back({name, budget, std::move(begin), std::move(update)});
}

void playthroughDriver::Check(const char *name, bool ok, const char *format, ...) {
    char detail[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof(detail), format, args);
    va_end(args);
    Report("check %s %s %s", name, ok ? "ok" : "FAIL", detail);
    m_bFailed = m_bFailed || !ok;
    // The run stops at the step that failed: what follows would start
    // from a game that is already wrong.
    if (!ok && !m_bQuitting) {
        Report("digest %s %d %s", name, m_tick, StateDigest().c_str());
        Abandon();
    }
}

void playthroughDriver::RunScript() {
    if (m_bQuitting) {
        return;
    }
    m_tick++;
    if (m_tick == 1) {
        TakeFocus();
        zavCvar *axis = Cvar_Find("in_joystick_xaxis");
        Report("event stick joysticks %d turn axis %d", SDL_NumJoysticks(), axis != nullptr ? axis->GetInt() : -2);
    }
    if (m_index >= m_steps.size()) {
        return;
    }
    ProbeShot();
    if (m_bQuitting) {
        return;
    }
    step &s = m_steps[m_index];
    if (!m_bBegun) {
        Report("step %s %d", s.name.c_str(), m_tick);
        m_stepStart = m_tick;
        m_expect.clear();
        m_bBegun = true;
        if (s.begin) {
            s.begin();
        }
    }
    WatchShells(s.name.c_str());
    if (!DeclineSavePrompt() && s.update()) {
        Report("digest %s %d %s", s.name.c_str(), m_tick, StateDigest().c_str());
        m_index++;
        m_bBegun = false;
        return;
    }
    if (m_tick - m_stepStart >= s.budget) {
        zavPuppet *p = Pawn();
        Check(s.name.c_str(), false, "not done within %d ticks: %s (player in %s at %.0f %.0f, health %d, menu %d)",
              s.budget, m_expect.c_str(),
              runState.GameState() == GS_LEVEL ? hubTable.CurrentMapName().c_str() : "no level",
              p != nullptr ? p->Origin().x : 0.0f, p != nullptr ? p->Origin().y : 0.0f, p != nullptr ? p->Health() : -1,
              MenuId());
    }
}

// A save area's prompt the step did not walk in for (a player slipped
// into the alcove): he answers "no", as a player would, and plays on.
// True while it is open.
bool playthroughDriver::DeclineSavePrompt() {
    zavPuppet *p = Pawn();
    const zavArea *area = p != nullptr ? p->CurrentArea() : nullptr;
    if (m_bSavePromptWanted || MenuId() != MENU_CONFIRM || runState.GameState() != GS_LEVEL || area == nullptr ||
        (area->flags & AAF_SAVEGAME) == 0) {
        return false;
    }
    SetHeld({});
    SetFire(false);
    StopTurning();
    if (Choose(MENU_CONFIRM, 1)) {
        Report("event save_prompt_declined %d at %.0f %.0f", m_tick, p->Origin().x, p->Origin().y);
    }
    return true;
}

// A step failed: later steps would only fail after it. Let go of every
// input and quit at once.
void playthroughDriver::Abandon() {
    m_shotKeys.clear();
    SetHeld({});
    m_bQuitting = true;
    Cmd_Execute("quit");
}

// Without a window manager nobody gives the new window the keyboard: the
// pointer goes to its middle and the window takes the input focus, as a
// player's first click would.
void playthroughDriver::TakeFocus() {
    SDL_Window *window = sys->GetWindow();
    if (window == nullptr) {
        return;
    }
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    SDL_WarpMouseInWindow(window, sys->m_width / 2, sys->m_height / 2);
    const uint32_t flags = SDL_GetWindowFlags(window);
    Report("event window %dx%d focus %d", sys->m_width, sys->m_height,
           (flags & (SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS)) != 0 ? 1 : 0);
}

// --- Held keys: each tick names the keys it wants down ---
// Under a camera shot the shot's probe holds its own keys beside them.
void playthroughDriver::SetHeld(const std::set<SDL_Keycode> &wanted) {
    m_stepHeld = wanted;
    std::set<SDL_Keycode> all = wanted;
    all.insert(m_shotKeys.begin(), m_shotKeys.end());
    for (SDL_Keycode k : m_held) {
        if (all.count(k) == 0) {
            PushKey(k, false);
        }
    }
    for (SDL_Keycode k : all) {
        if (m_held.count(k) == 0) {
            PushKey(k, true);
        }
    }
    m_held = all;
}

void playthroughDriver::SetFire(bool on) {
    if (on != m_bFireHeld) {
        PushButton(SDL_BUTTON_LEFT, on);
        m_bFireHeld = on;
    }
}

// Every round the player holds, of every weapon.
int playthroughDriver::RoundsHeld() {
    int n = 0;
    for (int i = 0; i < gamePlayer.NumWeapons(); i++) {
        n += gamePlayer.GetAmmo(i) + gamePlayer.GetAltAmmo(i);
    }
    return n;
}

// The kind of camera shot running: a built-in one's, the credits, or a
// level script's own.
std::string playthroughDriver::ShotKind() {
    static const char *const BUILTIN[NUM_CINEMATICS] = {"death", "death_in_water", "fall", "reborn", "key", "victory"};
    if ((camera.CinematicFlags() & CINF_CREDITS) != 0) {
        return "credits";
    }
    if (builtinCinematic.running && builtinCinematic.entry != nullptr) {
        const ptrdiff_t i = builtinCinematic.entry - cinematicTable;
        if (i >= 0 && i < NUM_CINEMATICS) {
            return BUILTIN[i];
        }
    }
    return "scripted";
}

// A camera shot holds the player: while one runs over a live player in
// the level he pushes to walk forward and right and to fire (by the
// fire key: a click is a player's way to cut a shot short), and must
// stay where he stood with every round. The keys go as the shot ends,
// while its fade still holds him.
void playthroughDriver::ProbeShot() {
    zavPuppet *p = Pawn();
    const bool running = runState.GameState() == GS_LEVEL && p != nullptr && p->Health() > 0 && MenuId() == -1 &&
                         camera.CinematicState() == CINSTATE_RUNNING;
    if (running && !m_probe.on) {
        m_probe = {true, m_tick, m_steps[m_index].name, ShotKind(), {p->Origin().x, p->Origin().y}, RoundsHeld(),
                   0.0f, 0};
        m_shotKeys = {SDLK_w, SDLK_d, SDLK_RCTRL};
        SetHeld(m_stepHeld);
        return;
    }
    if (running) {
        m_probe.moved = std::max(m_probe.moved, std::hypot(p->Origin().x - m_probe.at.x, p->Origin().y - m_probe.at.y));
        m_probe.spent = std::max(m_probe.spent, m_probe.rounds - RoundsHeld());
        return;
    }
    if (m_probe.on) {
        m_probe.on = false;
        m_shotKeys.clear();
        SetHeld(m_stepHeld);
        Check(("shot_holds_" + m_probe.kind).c_str(), m_probe.moved < SHOT_DRIFT && m_probe.spent == 0,
              "the %s shot from tick %d (step %s) to %d, walk and fire held: the player moved %.0f units (%.0f "
              "allowed) and spent %d rounds",
              m_probe.kind.c_str(), m_probe.since, m_probe.step.c_str(), m_tick, m_probe.moved, SHOT_DRIFT,
              m_probe.spent);
    }
}

// The player closes the window, which quits in order.
void playthroughDriver::AddQuit() {
    Add(
        "quit", 600,
        []() {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        },
        []() { return false; });
}

void playthroughDriver::FinishMetrics() {
    if (m_bMetricsDone) {
        return;
    }
    m_bMetricsDone = true;
    m_tickCpu.ReportAs("tick_cpu");
    m_drawCpu.ReportAs("frame_cpu");
    m_playFrameWall.ReportAs("frame_wall_play");
    m_shotFrameWall.ReportAs("frame_wall_shot");
    Report("metric frames %ld n", m_frames);
    Report("metric ticks %d n", session.m_ticks);
    Report("end %s", m_bFailed ? "failed" : "passed");
}

// Observation mode: the menu shown and its selection, where to click the
// title menu's items, and the map loaded, each line as it changes.
void playthroughDriver::Observe() {
    zavMenu *menu = menuStack.CurrentMenu();
    const int id = menu != nullptr ? menu->Id() : -1;
    const int selected = menu != nullptr ? menu->selected : -1;
    if (id != m_lastMenu) {
        Report("menu %d", id);
        m_lastMenu = id;
        m_lastSelected = -2;
        // Where to click each item of the title menu, in window pixels, in
        // the title menu's own 320 x 320 frame (the one it draws in; the
        // mapping follows the last frame set).
        if (id == MENU_MAIN) {
            const float savedWidth = zavRenderUtils::VirtualWidth();
            const float savedHeight = zavRenderUtils::VirtualHeight();
            zavRenderUtils::SetOrtho2D(false, 320.0f, 320.0f);
            for (int i = 0; i < menu->NumWidgets(); i++) {
                const zavMenuObject *w = menu->Widget(i);
                bool found = false;
                for (int y = 0; y < sys->m_height && !found; y += 2) {
                    for (int x = 0; x < sys->m_width && !found; x += 2) {
                        float vx = static_cast<float>(x), vy = static_cast<float>(y);
                        zavRenderUtils::VirtualToScreenRect(vx, vy);
                        const zavMenuRect &r = w->rect;
                        // Well inside, clear of the edges.
                        if (vx > r.x1 + 4 && vx < r.x1 + std::fabs(r.x2 - r.x1) - 4 && vy > r.y1 + 3 &&
                            vy < r.y1 + std::fabs(r.y2 - r.y1) - 3) {
                            Report("item %d %d %d", i, x, y);
                            found = true;
                        }
                    }
                }
            }
            zavRenderUtils::SetOrtho2D(false, savedWidth, savedHeight);
        }
    }
    if (selected != m_lastSelected) {
        Report("selected %d", selected);
        m_lastSelected = selected;
    }
    // Faded in, the menu takes clicks.
    const bool faded = menu != nullptr && menu->fade >= 1.0f;
    if (faded && !m_bLastFaded) {
        Report("faded %d", id);
    }
    m_bLastFaded = faded;
    const std::string map = runState.GameState() == GS_LEVEL ? hubTable.CurrentMapName().c_str() : "";
    if (map != m_lastMap) {
        Report("map %s", map.c_str());
        m_lastMap = map;
    }
}

// Whether the frame drew the pointer, from the first frame on, as it changes.
void playthroughDriver::ObservePointer() {
    const int drawn = m_bPointerDrawn ? 1 : 0;
    if (drawn != m_lastPointer) {
        Report("pointer %s", drawn != 0 ? "drawn" : "hidden");
        m_lastPointer = drawn;
    }
}

void playthroughDriver::CheckNoPointerDrawn(const char *name) {
    Check(name, m_pointerFrames == 0, "the pointer drawn in %ld of %ld frames, the mouse never moved", m_pointerFrames,
          m_frames);
}

namespace {
playthroughDriver s_driver;
}  // namespace

}  // namespace zavPlaythrough

// Every frame the program shows ends in SDL's swap, the intro movie's too:
// the driver looks at it first, then SDL swaps.
extern "C" void SDL_GL_SwapWindow(SDL_Window *window) {
    using swapFn = void (*)(SDL_Window *);
    static const swapFn sdlSwap = reinterpret_cast<swapFn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (zavPlaythrough::s_driver.BeforeSwap() && sdlSwap != nullptr) {
        sdlSwap(window);
    }
}

void Playthrough_Run(const std::vector<std::string> &args, const std::string &reportPath, playthroughMode mode,
                     uint32_t seedTicks, int extraDraws) {
    using namespace zavPlaythrough;
    OpenReport(reportPath);
    Report("seed %u draws %d", seedTicks, extraDraws);
    std::vector<std::string> all = args;
    if (mode == PLAYTHROUGH_SCRIPTED || mode == PLAYTHROUGH_TRAINING) {
        // The virtual stick's first axis turns the view. Only the first
        // -setvar is read: the pair goes right after it.
        auto setvar = std::find(all.begin(), all.end(), std::string("-setvar"));
        if (setvar == all.end()) {
            setvar = all.insert(all.end(), "-setvar");
        }
        all.insert(setvar + 1, {"in_joystick_xaxis", "0"});
    }
    std::vector<char *> argv;
    for (const std::string &a : all) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    // As main: the crash log, the wiring, then the start-up and the loop,
    // with the driver between the session and the game and host.
    crashLog.Install();
    Program_Wire();
    if (mode == PLAYTHROUGH_SCRIPTED || mode == PLAYTHROUGH_TRAINING) {
        static fixedClock clock(timerSys, seedTicks);
        timerSys = &clock;
        scriptedClock = &clock;
    }
    s_driver.Install(mode, extraDraws);
    Program_Main(static_cast<int>(all.size()), argv.data());
    std::_Exit(3);
}
