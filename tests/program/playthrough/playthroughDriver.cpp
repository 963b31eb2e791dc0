// The playthrough's driver (playthroughDriver.h).
#include "playthroughDriver.h"

#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "demoActors.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "game/actors/actor.h"
#include "game/actors/puppet.h"
#include "game/ai/ai.h"
#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "game/game.h"
#include "game/gameDefs.h"
#include "game/gameLocal.h"
#include "game/gameObject.h"
#include "game/gameText.h"
#include "game/hubTable.h"
#include "game/hud/hud.h"
#include "game/levelPawn.h"
#include "game/levelState.h"
#include "game/menu/menu.h"
#include "game/menu/menuObject.h"
#include "game/menu/menuSave.h"
#include "game/menu/menuStack.h"
#include "game/playLoop.h"
#include "game/player/player.h"
#include "game/runState.h"
#include "game/translation.h"
#include "game/view/camera.h"
#include "game/view/cinematic.h"
#include "game/view/credits.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "math/mathlib.h"
#include "platform/crashLog.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "program/programMain.h"
#include "program/wiring.h"
#include "renderer/font.h"
#include "renderer/image.h"
#include "renderer/renderUtils.h"
#include "scene/renderScene.h"
#include "support/puppetAccess.h"
#include "support/worldObjectAccess.h"

namespace {

// ---------------------------------------------------------------------------
// Report

FILE *s_report = nullptr;

void Report(const char *format, ...) ZAV_PRINTF(1, 2);
void Report(const char *format, ...) {
    if (s_report == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(s_report, format, args);
    va_end(args);
    std::fputc('\n', s_report);
    // The process may end in a fatal error: every line is on disk at once.
    std::fflush(s_report);
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

double WallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// Mean, largest and count of a series of times.
struct timeSeries {
    double sum = 0.0;
    double max = 0.0;
    long count = 0;
    void Add(double v) {
        sum += v;
        max = v > max ? v : max;
        count++;
    }
    void ReportAs(const char *name) const {
        Report("metric %s_mean %.3f ms", name, count > 0 ? sum / static_cast<double>(count) : 0.0);
        Report("metric %s_max %.3f ms", name, max);
        Report("metric %s_count %ld n", name, count);
    }
};

// "maps/hub.map" -> "hub".
std::string BaseName(const char *path) {
    std::string name = path;
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    const size_t dot = name.rfind('.');
    return dot != std::string::npos ? name.substr(0, dot) : name;
}

// ---------------------------------------------------------------------------
// The program's clock for one fixed game

// The game reseeds its random numbers from the timer's tick count at each
// change of game state: here that count is one fixed value, the run's seed. The milliseconds
// that pace the session's frames and ticks move by one at each read on the
// main thread (the session's loop and the console read them, as the game's
// own course decides) and never with a wait, whose count follows the
// machine's speed and the other threads. So every run takes the same frames
// and ticks, about two ticks a frame at 30 frames a second, however loaded
// the machine. Profiling reads the real counter. While the credits roll by
// themselves (about eight minutes, nothing to play), the driver lets each
// read move a longer step, for about twenty ticks a frame: the game still
// runs every tick, the machine draws fewer frames.
class fixedClock : public zavTimer {
public:
    // Milliseconds a read moves on while hurried; the session runs one tick
    // for a frame of more than a second, so a frame (a few reads) stays below.
    static constexpr uint32_t kHurriedStep = 150;

    fixedClock(zavTimer *real, uint32_t seedTicks)
        : m_real(real), m_main(std::this_thread::get_id()), m_seedTicks(seedTicks) {}
    void Init() override { m_real->Init(); }
    // No real wait: a yield for the other threads.
    void Sleep(int) override { m_real->Sleep(0); }
    uint32_t GetMS() override {
        if (std::this_thread::get_id() == m_main) {
            m_ms += m_step;
        }
        return m_ms;
    }
    void Hurry(bool on) { m_step = on ? kHurriedStep : 1; }
    uint64_t GetPerformanceCounter() override { return m_real->GetPerformanceCounter(); }
    double MeasureMS(uint64_t counts) override { return m_real->MeasureMS(counts); }
    uint32_t GetTicks() override { return m_seedTicks; }
    int AddTimer(uint32_t interval, zavTimerCallback callback, void *data) override {
        return m_real->AddTimer(interval, callback, data);
    }
    void RemoveTimer(int id) override { m_real->RemoveTimer(id); }

private:
    zavTimer *m_real;
    std::thread::id m_main;
    uint32_t m_seedTicks;
    std::atomic<uint32_t> m_ms{0};
    uint32_t m_step = 1;
};

// The scripted run's clock; null in observation mode.
fixedClock *s_clock = nullptr;

// ---------------------------------------------------------------------------
// Screen regions

// The mean colour of a region given in fractions of the window, y from the
// top; the image is bottom row first.
struct regionColour {
    double r = 0.0, g = 0.0, b = 0.0;
    double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
    double DistanceTo(const regionColour &o) const {
        return std::fabs(r - o.r) + std::fabs(g - o.g) + std::fabs(b - o.b);
    }
};

// The standard deviation of the luma of the image's pixels: 0 for a frame of
// one colour.
double LumaSpread(const zavImage &image) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        return 0.0;
    }
    const int bpp = image.BytesPerPixel();
    const size_t n = static_cast<size_t>(image.width) * image.height;
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t *p = image.pixels + i * bpp;
        const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += l;
        squares += l * l;
    }
    const double mean = sum / static_cast<double>(n);
    return std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
}

regionColour RegionMean(const zavImage &image, double left, double top, double right, double bottom) {
    regionColour c;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        return c;
    }
    const int bpp = image.BytesPerPixel();
    const int x0 = static_cast<int>(left * image.width), x1 = static_cast<int>(right * image.width);
    const int y0 = static_cast<int>(top * image.height), y1 = static_cast<int>(bottom * image.height);
    long n = 0;
    for (int y = y0; y < y1 && y < image.height; y++) {
        const uint8_t *row = image.pixels + static_cast<size_t>(image.height - 1 - y) * image.width * bpp;
        for (int x = x0; x < x1 && x < image.width; x++) {
            c.r += row[x * bpp];
            c.g += row[x * bpp + 1];
            c.b += row[x * bpp + 2];
            n++;
        }
    }
    if (n > 0) {
        c.r /= static_cast<double>(n);
        c.g /= static_cast<double>(n);
        c.b /= static_cast<double>(n);
    }
    return c;
}

// The RGB bytes of a region, row by row, to compare two frames.
std::vector<uint8_t> RegionPixels(const zavImage &image, double left, double top, double right, double bottom) {
    std::vector<uint8_t> out;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) {
        return out;
    }
    const int bpp = image.BytesPerPixel();
    const int x0 = static_cast<int>(left * image.width), x1 = static_cast<int>(right * image.width);
    const int y0 = static_cast<int>(top * image.height), y1 = static_cast<int>(bottom * image.height);
    for (int y = y0; y < y1 && y < image.height; y++) {
        const uint8_t *row = image.pixels + static_cast<size_t>(image.height - 1 - y) * image.width * bpp;
        for (int x = x0; x < x1 && x < image.width; x++) {
            out.insert(out.end(), row + x * bpp, row + x * bpp + 3);
        }
    }
    return out;
}

// How many pixels of two same-sized regions differ by more than a step.
int ChangedPixels(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        const int d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
        n += d > 60 ? 1 : 0;
    }
    return n;
}

// The share of a region's pixels (RegionPixels) within a few steps of a colour.
double ShareOf(const std::vector<uint8_t> &pixels, const regionColour &c) {
    long n = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        n += std::fabs(pixels[i] - c.r) <= 3.0 && std::fabs(pixels[i + 1] - c.g) <= 3.0 &&
                     std::fabs(pixels[i + 2] - c.b) <= 3.0
                 ? 1
                 : 0;
    }
    return pixels.size() >= 3 ? static_cast<double>(n) / static_cast<double>(pixels.size() / 3) : 0.0;
}

// ---------------------------------------------------------------------------
// Input at SDL's event layer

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

// A press and its release in the same tick: the short tap a player's quick
// finger (or xdotool) makes.
void TapKey(SDL_Keycode sym) {
    PushKey(sym, true);
    PushKey(sym, false);
}

// ---------------------------------------------------------------------------
// Game state

bool InLevel(int mapId) { return runState.GameState() == GS_LEVEL && hubTable.CurrentMapId() == mapId; }

zavPuppet *Pawn() { return levelPawn.Puppet(); }

bool Alive(zavActor *a) { return a != nullptr && (a->Flags() & AF_DEAD) == 0 && a->Health() > 0; }

// Every live (not stale) actor of a type, in the order of the object list.
std::vector<zavActor *> ActorsOfType(int type) {
    std::vector<zavActor *> out;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->m_link.Next()) {
        if (!o->IsStale() && o->InstanceOf(&zavActor::Type)) {
            zavActor *a = static_cast<zavActor *>(o);
            if (a->ActorType() == type) {
                out.push_back(a);
            }
        }
    }
    return out;
}

int DemoType(const char *name) {
    const demoActorKind *k = FindDemoActor(name);
    return k != nullptr ? k->type : -1;
}

// Whether one of the HUD's message lines shows the translated string.
bool HudShows(const char *stringName) {
    const char *text = translation != nullptr ? translation->Translate(stringName) : nullptr;
    // A sentence with a name in it ("%s") is found by its words before the name.
    const std::string wanted = text != nullptr ? std::string(text).substr(0, std::string(text).find("%s")) : "";
    if (wanted.empty()) {
        return false;
    }
    for (int i = 0; i < 8; i++) {
        const zavHudLine &l = GameHud().Line(i);
        if (l.state != zavHudLine::FREE && std::strstr(l.text.c_str(), wanted.c_str()) != nullptr) {
            return true;
        }
    }
    return false;
}

// The enemies of the demo: every actor of the two enemy types, in the
// object list's order.
std::vector<zavActor *> Enemies() {
    std::vector<zavActor *> out;
    for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->m_link.Next()) {
        if (!o->IsStale() && o->InstanceOf(&zavActor::Type)) {
            zavActor *a = static_cast<zavActor *>(o);
            if (a->ActorType() == DemoType("demoGrunt") || a->ActorType() == DemoType("demoSpitter")) {
                out.push_back(a);
            }
        }
    }
    return out;
}

// The game's state in one line, to compare two runs step by step: the map,
// the player's position, health, armour and ammunition, and each enemy's
// type, health and position.
std::string StateDigest() {
    char buf[160];
    std::string out = runState.GameState() == GS_LEVEL ? hubTable.CurrentMapName().c_str() : "-";
    if (zavPuppet *p = Pawn()) {
        std::snprintf(buf, sizeof(buf), " player %.3f %.3f %.3f yaw %.5f health %d armour %d", p->Origin().x,
                      p->Origin().y, p->Origin().z, static_cast<float>(p->Yaw()), p->Health(), gamePlayer.armor);
        out += buf;
    }
    out += " ammo";
    for (int i = 0; i < gamePlayer.NumWeapons(); i++) {
        out += " " + std::to_string(gamePlayer.GetAmmo(i));
    }
    for (zavActor *a : Enemies()) {
        std::snprintf(buf, sizeof(buf), " | %d %d %.3f %.3f %.3f", a->ActorType(), a->Health(), a->Origin().x,
                      a->Origin().y, a->Origin().z);
        out += buf;
    }
    return out;
}

// What a saved game must bring back: the map, where the player stands, its
// health and armour, the weapons it owns, every kind of ammunition, the
// hub's keys and the secrets found.
struct playerState {
    std::string map;
    zavVec3 origin;
    int health = 0, armour = 0, secrets = 0, keyCount = 0, remainingKeys = 0, keyBits = 0;
    int lifeForce = 0, backpack = 0, spirit = 0;
    std::vector<int> weapons, ammo, altAmmo;

    static playerState Now() {
        playerState s;
        s.map = hubTable.CurrentMapName().c_str();
        s.origin = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
        s.health = Pawn() != nullptr ? Pawn()->Health() : -1;
        s.armour = gamePlayer.armor;
        s.secrets = gamePlayer.secretCount;
        for (int i = 0; i < gamePlayer.NumWeapons(); i++) {
            s.weapons.push_back(gamePlayer.HasWeapon(i) ? 1 : 0);
            s.ammo.push_back(gamePlayer.GetAmmo(i));
            s.altAmmo.push_back(gamePlayer.GetAltAmmo(i));
        }
        // Every hub's keys, each hub's bits in a byte of their own.
        for (size_t hub = 0; hub < hubTable.HubInfoList().Length() && hub < 4; hub++) {
            int count = 0, remaining = 0, bits = 0;
            hubTable.GetHubKeyInfo(static_cast<int>(hub), count, remaining, bits);
            s.keyCount += count;
            s.remainingKeys += remaining;
            s.keyBits |= (bits & 0xff) << (8 * hub);
        }
        s.lifeForce = gamePlayer.coins;
        s.backpack = gamePlayer.bBackpack ? 1 : 0;
        s.spirit = gamePlayer.bInSpiritMode ? 1 : 0;
        return s;
    }
    // What a pickup may give: everything held but the position and map.
    bool SameGifts(const playerState &o) const {
        return SameHolding(o) && lifeForce == o.lifeForce && backpack == o.backpack && spirit == o.spirit;
    }
    static std::string List(const std::vector<int> &v) {
        std::string out;
        for (int x : v) {
            out += (out.empty() ? "" : ",") + std::to_string(x);
        }
        return out;
    }
    std::string Text() const {
        char buf[256];
        std::snprintf(buf, sizeof(buf),
                      "%s at %.0f %.0f health %d armour %d weapons %s ammo %s alt %s keys %d/%d/%d "
                      "secrets %d life force %d",
                      map.c_str(), origin.x, origin.y, health, armour, List(weapons).c_str(), List(ammo).c_str(),
                      List(altAmmo).c_str(), keyCount, remainingKeys, keyBits, secrets, lifeForce);
        return buf;
    }
    // Everything but the position, which a load may take from a save point.
    bool SameHolding(const playerState &o) const {
        return map == o.map && health == o.health && armour == o.armour && secrets == o.secrets &&
               keyCount == o.keyCount && remainingKeys == o.remainingKeys && keyBits == o.keyBits &&
               weapons == o.weapons && ammo == o.ammo && altAmmo == o.altAmmo;
    }
};

// The numbers the HUD drew in its health and ammunition boxes, read after
// each frame it drew and checked against what the player object holds: the
// pawn's health, or a third of the armour (rounded up, at least 1) while there
// is armour; the current weapon's ammunition.
class hudNumberCheck {
public:
    void CheckFrame() {
        const zavHud &hud = GameHud();
        if (hud.DrawnAtTick() != session.m_ticks) {
            return;  // not drawn since the last tick: what it holds is older
        }
        for (const hudNumber_s &n : hud.DrawnNumbers()) {
            Check(n.text.c_str(), n.x, n.y);
        }
    }
    int checked = 0;
    std::string firstWrong;
    // The first number below zero the HUD drew (health, ammunition, lives, life force).
    std::string firstNegative;

private:
    void Check(const char *text, float x, float y) {
        int expected = 0;
        const char *what = nullptr;
        if (text[0] == '-' && firstNegative.empty()) {
            char buf[96];
            std::snprintf(buf, sizeof(buf), "\"%s\" drawn at %.0f %.0f", text, x, y);
            firstNegative = buf;
        }
        if (x == 86.0f && y == 420.0f && Pawn() != nullptr) {
            const int armour = gamePlayer.armor;
            // A count: a dead body's health shows as none.
            expected = armour > 0 ? std::max(1, (armour + 2) / 3) : std::max(0, static_cast<int>(Pawn()->Health()));
            what = armour > 0 ? "armour" : "health";
        } else if (x == 222.0f && y == 420.0f) {
            expected = gamePlayer.GetAmmo(gamePlayer.currentWeapon);
            what = "ammunition";
        }
        if (what == nullptr) {
            return;
        }
        checked++;
        if (std::to_string(expected) != text && firstWrong.empty()) {
            firstWrong = std::string(what) + " box shows \"" + text + "\", the game holds " + std::to_string(expected);
        }
    }
};
hudNumberCheck s_hudNumbers;

// The end-of-demo line and the credits' lines, both as drawn after each frame
// of the roll: the line's band and every credit line on screen, in the
// credits' 320 x 240 units (the HUD's messages are laid out in 640 x 480).
// A credit line drawn across the message line while it shows is an overlap.
class endLineCheck {
public:
    void CheckFrame() {
        if ((camera.flags & CINF_CREDITS) == 0 || camera.CinematicState() != CINSTATE_RUNNING) {
            return;
        }
        const zavHud &hud = GameHud();
        const zavFont *font = gameText.BigFont();
        const char *endText = translation != nullptr ? translation->Translate("$str_205") : nullptr;
        if (hud.DrawnAtTick() != session.m_ticks || font == nullptr || endText == nullptr) {
            return;
        }
        // DrawMessages' order: the newest line first, down to the first free one.
        for (int i = 0; i < zavHud::NUM_LINES; i++) {
            const zavHudLine &l = hud.Line(hud.NextLine() - 1 - i + 2 * zavHud::NUM_LINES);
            if (l.state == zavHudLine::FREE) {
                break;
            }
            if (std::strcmp(l.text.c_str(), endText) != 0) {
                continue;
            }
            framesShown++;
            const float top = (320.0f + 20.0f * static_cast<float>(i)) * 0.5f;
            const float bottom = top + font->StringHeight(l.text.c_str(), l.scale * 0.5f) * 0.5f;
            for (int c = 0; c < zavCredits::NUM_LINES; c++) {
                const zavCreditLine &line = zavCredits::Line(c);
                const float y = credits.LineY(c);
                const float h = font->StringHeight(line.text, line.scale * 0.5f);
                if (line.text[0] == '\0' || !(y < zavCredits::VIRTUAL_HEIGHT) || !(y > -h)) {
                    continue;  // blank or off the screen: not drawn
                }
                if (y < bottom && y + h > top && firstOverlap.empty()) {
                    char buf[200];
                    std::snprintf(buf, sizeof(buf),
                                  "at tick %d \"%s\" drawn at %.1f..%.1f over the end line at %.1f..%.1f (%d ticks "
                                  "left)",
                                  session.m_ticks, line.text, y, y + h, top, bottom, l.time);
                    firstOverlap = buf;
                }
            }
        }
    }
    int framesShown = 0;  // frames of the roll that drew the end line
    std::string firstOverlap;
};
endLineCheck s_endLine;

// The effects being drawn, by file, with their largest scale: what a slow
// frame was drawing.
std::string EffectsSummary() {
    std::map<std::string, std::pair<int, float>> byFile;
    for (zavFx *e = fxManager.DrawList().Next(); e != nullptr; e = e->m_drawLink.Next()) {
        const std::string name = e->File() != nullptr ? e->File()->fileName.c_str() : "?";
        std::pair<int, float> &n = byFile[name];
        n.first++;
        n.second = std::max(n.second, e->m_scale);
    }
    std::string out;
    for (const auto &f : byFile) {
        out += f.first + " x" + std::to_string(f.second.first) + " scale " + std::to_string(f.second.second) + "; ";
    }
    return out;
}

// ---------------------------------------------------------------------------
// The driver

// Where a tile-map position lies: 128 units a tile, rows counted from the
// map's north edge (the maps' own drawing, tools/mkpak/world.cpp).
struct spot {
    float x, y;
};
constexpr float TILE = 128.0f;
// A little more than the player's body's half width, kept from walls and
// corners on a straight walk.
constexpr float kBodyRadius = 32.0f;
// How far a player backing away from an enemy looks for room behind him.
constexpr float kBackAwayRoom = 160.0f;
// Ticks a walking player may stand still before something is wrong.
constexpr int kStuckTicks = 300;
// Pixels of a region that must change for a model to count as drawn.
constexpr int kSeenPixels = 40;
// The hub's opening shot in ticks, its three fades included (maps/hub.txt), and
// some over.
constexpr int kHubShotTicks = 360;
spot HubTile(float column, float row) { return {column * TILE, (13.0f - row) * TILE}; }
spot ArenaTile(float column, float row) { return {column * TILE, (13.0f - row) * TILE}; }
spot TrainingTile(float column, float row) { return {column * TILE, (10.0f - row) * TILE}; }
// The arena's save alcove and its save point, where a saved game goes on.
spot ArenaSavePoint() { return ArenaTile(4.5f, 11.0f); }

// Where the player can walk: the map's tiles (the maps are drawn in them)
// read from the collision model, a tile free when a sector lies under its
// middle. A careful player walks from tile to tile through free ones, never
// cutting a corner, and keeps out of what he does not mean to enter.
class walkableTiles {
public:
    static constexpr int kSize = 32;

    // The loaded map's tiles, read again after each map load.
    void Refresh(int loads) {
        if (loads == m_loads && world.Sectors() == m_sectors && world.NumSectors() == m_numSectors) {
            return;
        }
        m_loads = loads;
        m_sectors = world.Sectors();
        m_numSectors = world.NumSectors();
        // A tile is free when sectors lie under four points around its
        // middle, off the lines a lookup may split the map on.
        const float offsets[4][2] = {{-29.3f, -31.7f}, {31.1f, -27.9f}, {-27.7f, 30.9f}, {30.3f, 29.1f}};
        for (int i = 0; i < kSize; i++) {
            for (int j = 0; j < kSize; j++) {
                m_sector[i][j] = nullptr;
                m_floor[i][j] = 0.0f;
                zavSector *first = nullptr;
                float floor = 0.0f;
                int found = 0;
                for (const auto &o : offsets) {
                    const zavVec3 point(Middle(i) + o[0], Middle(j) + o[1], 4096.0f);
                    zavSector *s = world.IsLoaded() ? world.FindSector(nullptr, point) : nullptr;
                    if (s != nullptr) {
                        first = first != nullptr ? first : s;
                        floor += s->FloorHeight(point);
                        found++;
                    }
                }
                if (found == 4) {
                    m_sector[i][j] = first;
                    m_floor[i][j] = floor / 4.0f;
                }
            }
        }
        // The free tiles as the map draws them, north first.
        for (int j = kSize - 1; j >= 0; j--) {
            std::string row;
            for (int i = 0; i < kSize; i++) {
                row += !Free(i, j) ? '#' : m_floor[i][j] < -40.0f ? 'v' : m_floor[i][j] > 40.0f ? '^' : '.';
            }
            if (row.find_first_not_of('#') != std::string::npos) {
                Report("event tiles %2d %s", j, row.c_str());
            }
        }
    }
    static int Tile(float v) { return static_cast<int>(std::floor(v / TILE)); }
    static float Middle(int i) { return (static_cast<float>(i) + 0.5f) * TILE; }
    bool Free(int i, int j) const { return i >= 0 && j >= 0 && i < kSize && j < kSize && m_sector[i][j] != nullptr; }
    // The flags of a free tile's area as they are now (an event's flag goes
    // once it has run); 0 for none.
    uint32_t AreaFlags(int i, int j) const {
        const zavSector *s = Free(i, j) ? m_sector[i][j] : nullptr;
        return s != nullptr && s->area != nullptr ? s->area->flags : 0u;
    }
    // Two tiles side by side (or corner to corner, their two common
    // neighbours joined too) a body walks between: both free, floors a step
    // or a ramp's tile apart.
    bool Joined(int i0, int j0, int i1, int j1) const {
        if (!Free(i0, j0) || !Free(i1, j1) || std::abs(i1 - i0) > 1 || std::abs(j1 - j0) > 1) {
            return false;
        }
        if (std::fabs(m_floor[i0][j0] - m_floor[i1][j1]) > 40.0f) {
            return false;
        }
        if (i0 != i1 && j0 != j1) {
            return Joined(i0, j0, i1, j0) && Joined(i0, j0, i0, j1) && Joined(i1, j0, i1, j1) && Joined(i0, j1, i1, j1);
        }
        return true;
    }
    // Whether a body of the radius walks straight from a to b over joined
    // tiles none of whose areas has a flag of avoid (but one a's has).
    bool Clear(spot a, spot b, float radius, uint32_t avoid) const {
        // Out of the kind of area he stands in he may walk.
        avoid &= ~AreaFlags(Tile(a.x), Tile(a.y));
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        const int samples = 1 + static_cast<int>(length / 16.0f);
        int lastI = Tile(a.x), lastJ = Tile(a.y);
        for (int k = 0; k <= samples; k++) {
            const float t = static_cast<float>(k) / static_cast<float>(samples);
            const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            const int ci = Tile(x), cj = Tile(y);
            if (!(ci == lastI && cj == lastJ) && !Joined(lastI, lastJ, ci, cj)) {
                return false;
            }
            lastI = ci;
            lastJ = cj;
            for (const float ox : {-radius, 0.0f, radius}) {
                for (const float oy : {-radius, 0.0f, radius}) {
                    const int i = Tile(x + ox), j = Tile(y + oy);
                    if (!(i == ci && j == cj) && !Joined(ci, cj, i, j)) {
                        return false;
                    }
                    if ((AreaFlags(i, j) & avoid) != 0) {
                        return false;
                    }
                }
            }
        }
        return true;
    }
    // Whether a round flying level at the height from a to b crosses only
    // tiles that let it through, as the game's trace of a round does: a tile
    // with no floor (a wall), a blocker or a crawl space stops it, and so do
    // a floor above the round and a low ceiling below it. A drop (a pool's
    // rim, a ledge) does not: the round flies on over it.
    //
    // The round is a body too: it leaves from the weapon's muzzle, right of
    // the line of sight, and is as wide as its effect's radius, so a line
    // that grazes a corner leaves it in the wall. Between the muzzle and
    // the target's body the band it sweeps must be clear as well.
    static constexpr float kMuzzleAhead = 24.0f, kMuzzleRight = 6.0f, kRoundRadius = 8.0f, kTargetRadius = 24.0f;
    bool Shootable(spot a, spot b, float height) const {
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        const float ux = (b.x - a.x) / std::max(1.0f, length), uy = (b.y - a.y) / std::max(1.0f, length);
        // Right of the line, as the view's right hand.
        const float rx = uy, ry = -ux;
        // Fine enough that a line past a corner is seen in the tile it crosses.
        const int samples = 1 + static_cast<int>(length / 2.0f);
        for (int k = 0; k <= samples; k++) {
            const float t = static_cast<float>(k) / static_cast<float>(samples);
            const float along = length * t;
            const bool swept = along >= kMuzzleAhead && along <= length - kTargetRadius;
            for (const float side : {0.0f, kMuzzleRight - kRoundRadius, kMuzzleRight + kRoundRadius}) {
                if (side != 0.0f && !swept) {
                    continue;
                }
                const float x = a.x + (b.x - a.x) * t + rx * side, y = a.y + (b.y - a.y) * t + ry * side;
                const int i = Tile(x), j = Tile(y);
                if (!Free(i, j) || m_floor[i][j] > height) {
                    return false;
                }
                const zavSector *s = m_sector[i][j];
                if ((s->flags & (AAF_BLOCK | AAF_CRAWL)) != 0 ||
                    ((s->flags & AAF_CEILING) != 0 && Sector_CeilingHeight(s, x, y) < height)) {
                    return false;
                }
            }
        }
        return true;
    }
    // The middles of the tiles from a's to b's over joined tiles, b's last,
    // none (but b's) in an area with a flag of avoid that a's has not;
    // empty when there is no way.
    std::vector<spot> Path(spot a, spot b, uint32_t avoid) const {
        const int ai = Tile(a.x), aj = Tile(a.y), bi = Tile(b.x), bj = Tile(b.y);
        avoid &= ~AreaFlags(ai, aj);
        if (!Free(bi, bj) || ai < 0 || aj < 0 || ai >= kSize || aj >= kSize) {
            return {};
        }
        std::vector<int> from(kSize * kSize, -1);
        std::vector<int> queue = {ai * kSize + aj};
        from[queue[0]] = queue[0];
        for (size_t q = 0; q < queue.size() && from[bi * kSize + bj] < 0; q++) {
            const int i = queue[q] / kSize, j = queue[q] % kSize;
            for (int di = -1; di <= 1; di++) {
                for (int dj = -1; dj <= 1; dj++) {
                    const int ni = i + di, nj = j + dj;
                    const bool start = q == 0 && !Free(ai, aj);
                    if ((di == 0 && dj == 0) || !(Joined(i, j, ni, nj) || (start && Free(ni, nj))) ||
                        from[ni * kSize + nj] >= 0 || ((AreaFlags(ni, nj) & avoid) != 0 && !(ni == bi && nj == bj))) {
                        continue;
                    }
                    from[ni * kSize + nj] = queue[q];
                    queue.push_back(ni * kSize + nj);
                }
            }
        }
        if (from[bi * kSize + bj] < 0) {
            return {};
        }
        std::vector<spot> out = {b};
        for (int c = from[bi * kSize + bj]; c != ai * kSize + aj; c = from[c]) {
            out.push_back({Middle(c / kSize), Middle(c % kSize)});
        }
        std::reverse(out.begin(), out.end());
        return out;
    }

private:
    int m_loads = -1;
    const zavSector *m_sectors = nullptr;
    uint32_t m_numSectors = 0;
    zavSector *m_sector[kSize][kSize] = {};
    float m_floor[kSize][kSize] = {};
};

int MenuId() {
    const zavMenu *menu = menuStack.CurrentMenu();
    return menu != nullptr ? menu->Id() : -1;
}

class playthroughDriver : public zavSessionHost, public zavSessionGame {
public:
    void Install(playthroughMode mode, int extraDraws) {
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
    void AttachStick() {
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

    // --- zavSessionGame: the real game, timed ---
    void Init() override { m_game->Init(); }
    void Start() override { m_game->Start(); }
    void Tick() override {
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
    void Draw() override {
        const double cpu = ThreadCpuMs();
        m_game->Draw();
        if (runState.GameState() == GS_LEVEL) {
            m_drawCpu.Add(ThreadCpuMs() - cpu);
        }
        s_hudNumbers.CheckFrame();
        s_endLine.CheckFrame();
    }
    bool ProcessInput(const gameEvent_s *ev) override { return m_game->ProcessInput(ev); }
    void Stop() override {
        FinishMetrics();
        m_game->Stop();
    }
    void PrintInfo(FILE *f) override { m_game->PrintInfo(f); }

    // --- zavSessionHost: the real host; a frame's end is timed and captured ---
    void InitRenderer() override { m_host->InitRenderer(); }
    void InitSound() override { m_host->InitSound(); }
    void ShutdownSound() override { m_host->ShutdownSound(); }
    void ShutdownRenderer() override { m_host->ShutdownRenderer(); }
    void EndFrame() override {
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
        if (m_enemyPhase != 0) {
            CaptureEnemy();
        }
        if (m_bWantShot) {
            m_shot.ReadScreen();
            m_shotTick = session.m_ticks;
            m_bWantShot = false;
            m_bHaveShot = true;
        }
        m_host->EndFrame();
    }
    void UpdateSound() override { m_host->UpdateSound(); }
    bool WriteScreenPNG(FILE *f) override { return m_host->WriteScreenPNG(f); }
    void SetReadBuffer(int buffer) override { m_host->SetReadBuffer(buffer); }
    void ClearFrame() override { m_host->ClearFrame(); }
    void SwapBuffers() override { m_host->SwapBuffers(); }
    void DrawStatLine(const char *label, int value) override { m_host->DrawStatLine(label, value); }
    void SkipStatLine() override { m_host->SkipStatLine(); }
    bool GetRHIStats(zavSessionRHIStats &out) override { return m_host->GetRHIStats(out); }
    bool LoadCursor(const char *name, int wrap, int filter) override { return m_host->LoadCursor(name, wrap, filter); }
    void DrawCursor(int x, int y) override { m_host->DrawCursor(x, y); }
    zavFont *LoadFont(const char *name) override { return m_host->LoadFont(name); }
    void BeginOverlay(int width, int height) override { m_host->BeginOverlay(width, height); }
    void DrawString(zavFont *font, const char *text, float x, float y, uint32_t colour) override {
        m_host->DrawString(font, text, x, y, colour);
    }
    float StringWidth(zavFont *font, const char *text, int maxLength) override {
        return m_host->StringWidth(font, text, maxLength);
    }
    void DrawQuads(const zavConsoleQuad *quads, int count) override { m_host->DrawQuads(quads, count); }
    void DrawOverlayText(const char *text, float x, float y, const uint8_t rgba[4]) override {
        m_host->DrawOverlayText(text, x, y, rgba);
    }

private:
    // --- A step: begins once, then runs each tick until done or its ticks are spent ---
    struct step {
        std::string name;
        int budget;
        std::function<void()> begin;
        std::function<bool()> update;
    };

    void Add(const char *name, int budget, std::function<void()> begin, std::function<bool()> update) {
        m_steps.push_back({name, budget, std::move(begin), std::move(update)});
    }

    void Check(const char *name, bool ok, const char *format, ...) ZAV_PRINTF(4, 5) {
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

    void RunScript() {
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
                  p != nullptr ? p->Origin().x : 0.0f, p != nullptr ? p->Origin().y : 0.0f,
                  p != nullptr ? p->Health() : -1, MenuId());
        }
    }

    // A save area's prompt the step did not walk in for (a player slipped
    // into the alcove): he answers "no", as a player would, and plays on.
    // True while it is open.
    bool DeclineSavePrompt() {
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
    void Abandon() {
        m_shotKeys.clear();
        SetHeld({});
        m_bQuitting = true;
        Cmd_Execute("quit");
    }

    // Without a window manager nobody gives the new window the keyboard: the
    // pointer goes to its middle and the window takes the input focus, as a
    // player's first click would.
    void TakeFocus() {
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
    void SetHeld(const std::set<SDL_Keycode> &wanted) {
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

    // Every round the player holds, of every weapon.
    static int RoundsHeld() {
        int n = 0;
        for (int i = 0; i < gamePlayer.NumWeapons(); i++) {
            n += gamePlayer.GetAmmo(i) + gamePlayer.GetAltAmmo(i);
        }
        return n;
    }

    // The kind of camera shot running: a built-in one's, the credits, or a
    // level script's own.
    static std::string ShotKind() {
        static const char *const kBuiltin[NUM_CINEMATICS] = {"death", "death_in_water", "fall", "reborn",
                                                             "key",   "victory"};
        if ((camera.flags & CINF_CREDITS) != 0) {
            return "credits";
        }
        if (builtinCinematic.running && builtinCinematic.entry != nullptr) {
            const ptrdiff_t i = builtinCinematic.entry - cinematicTable;
            if (i >= 0 && i < NUM_CINEMATICS) {
                return kBuiltin[i];
            }
        }
        return "scripted";
    }

    // A camera shot holds the player: while one runs over a live player in
    // the level he pushes to walk forward and right and to fire (by the
    // fire key: a click is a player's way to cut a shot short), and must
    // stay where he stood with every round. The keys go as the shot ends,
    // while its fade still holds him.
    void ProbeShot() {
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
            m_probe.moved =
                std::max(m_probe.moved, std::hypot(p->Origin().x - m_probe.at.x, p->Origin().y - m_probe.at.y));
            m_probe.spent = std::max(m_probe.spent, m_probe.rounds - RoundsHeld());
            return;
        }
        if (m_probe.on) {
            m_probe.on = false;
            m_shotKeys.clear();
            SetHeld(m_stepHeld);
            Check(("shot_holds_" + m_probe.kind).c_str(), m_probe.moved < kShotDrift && m_probe.spent == 0,
                  "the %s shot from tick %d (step %s) to %d, walk and fire held: the player moved %.0f units (%.0f "
                  "allowed) and spent %d rounds",
                  m_probe.kind.c_str(), m_probe.since, m_probe.step.c_str(), m_tick, m_probe.moved, kShotDrift,
                  m_probe.spent);
        }
    }

    // Walks toward a point with the movement keys alone (the view's yaw is
    // whatever it is), as a player who looks where he goes: over free tiles,
    // around posts and corners and never through a save area he is not
    // bound for, straight to the farthest point of that way in the clear.
    // True, with the keys let go, once within radius.
    bool WalkTo(spot target, float radius, std::set<SDL_Keycode> extra = {}) {
        zavPuppet *p = Pawn();
        if (p == nullptr) {
            SetHeld(extra);
            return false;
        }
        const spot at{p->Origin().x, p->Origin().y};
        const float dist = std::hypot(target.x - at.x, target.y - at.y);
        if (dist <= radius) {
            SetHeld(extra);
            return true;
        }
        const spot next = NextOnTheWay(at, target);
        const float dx = next.x - at.x, dy = next.y - at.y;
        const float len = std::max(1.0f, std::hypot(dx, dy));
        SetHeld(MoveKeysToward(dx / len, dy / len, extra));
        // Held toward a point the way says is clear, the player moves: one
        // that stands still is held by something the map does not show.
        if (std::hypot(at.x - m_walkFrom.x, at.y - m_walkFrom.y) > 1.0f || m_tick - m_stepStart < 2) {
            m_walkFrom = at;
            m_walkSince = m_tick;
        } else if (m_tick - m_walkSince > kStuckTicks && NearestEnemy(at) > 96.0f) {
            Check("walk_moves", false,
                  "holding the keys toward %.0f %.0f (bound for %.0f %.0f over free tiles) for %d ticks, the player "
                  "stands at %.1f %.1f facing %.3f: something unseen holds him",
                  next.x, next.y, target.x, target.y, kStuckTicks, at.x, at.y, static_cast<float>(p->Yaw()));
        }
        return false;
    }

    // How far the nearest live enemy is from a point.
    static float NearestEnemy(spot at) {
        float best = 1e30f;
        for (zavActor *a : Enemies()) {
            if (Alive(a)) {
                best = std::min(best, std::hypot(a->Origin().x - at.x, a->Origin().y - at.y));
            }
        }
        return best;
    }

    // Where to walk straight to now on the way from a point to a target.
    spot NextOnTheWay(spot at, spot target) {
        m_tiles.Refresh(m_loads);
        const int ti = walkableTiles::Tile(target.x), tj = walkableTiles::Tile(target.y);
        const uint32_t avoid = (m_tiles.AreaFlags(ti, tj) & AAF_SAVEGAME) != 0 ? 0u : AAF_SAVEGAME;
        const std::vector<spot> way = m_tiles.Path(at, target, avoid);
        if (way.empty()) {
            // The step runs out of ticks, saying where it was bound.
            if ((m_tick - m_stepStart) % 300 == 0) {
                Report("event no_way from %.0f %.0f to %.0f %.0f over free tiles", at.x, at.y, target.x, target.y);
            }
            return target;
        }
        for (size_t k = way.size(); k-- > 0;) {
            if (m_tiles.Clear(at, way[k], kBodyRadius, avoid)) {
                return way[k];
            }
        }
        if ((m_tick - m_stepStart) % 300 == 0) {
            Report("event no_clear_way from %.0f %.0f to %.0f %.0f, %zu points, first %.0f %.0f", at.x, at.y, target.x,
                   target.y, way.size(), way[0].x, way[0].y);
        }
        // Near a corner: the middle of his own tile first.
        return {walkableTiles::Middle(walkableTiles::Tile(at.x)), walkableTiles::Middle(walkableTiles::Tile(at.y))};
    }

    // The direction (unit, in the world) the movement keys f (forward 1,
    // back -1) and r (right 1, left -1) walk at the player's yaw.
    static void KeyDirection(int f, int r, float yaw, float &vx, float &vy) {
        // The game's yaw turns from north (+y) toward east (+x).
        const float fx = std::sin(yaw), fy = std::cos(yaw);
        const float rx = std::cos(yaw), ry = -std::sin(yaw);
        vx = static_cast<float>(f) * fx + static_cast<float>(r) * rx;
        vy = static_cast<float>(f) * fy + static_cast<float>(r) * ry;
        const float len = std::hypot(vx, vy);
        vx /= len;
        vy /= len;
    }

    // The eight key pairs (f forward 1, back -1; r right 1, left -1),
    // best scored first (score: a unit direction's worth).
    struct keyPair {
        int f = 0, r = 0;
        float score = 0.0f;
    };
    std::vector<keyPair> ScoredKeyPairs(const std::function<float(float, float)> &score) {
        zavPuppet *p = Pawn();
        const float yaw = p != nullptr ? static_cast<float>(p->Yaw()) : 0.0f;
        std::vector<keyPair> out;
        for (int f = -1; f <= 1; f++) {
            for (int r = -1; r <= 1; r++) {
                if (f != 0 || r != 0) {
                    float vx = 0.0f, vy = 0.0f;
                    KeyDirection(f, r, yaw, vx, vy);
                    out.push_back({f, r, score(vx, vy)});
                }
            }
        }
        std::stable_sort(out.begin(), out.end(), [](const keyPair &a, const keyPair &b) { return a.score > b.score; });
        return out;
    }

    static std::set<SDL_Keycode> KeysOf(const keyPair &k, std::set<SDL_Keycode> keys) {
        if (k.f > 0)
            keys.insert(SDLK_w);
        if (k.f < 0)
            keys.insert(SDLK_s);
        if (k.r > 0)
            keys.insert(SDLK_d);
        if (k.r < 0)
            keys.insert(SDLK_a);
        return keys;
    }

    // The keys toward a direction as a player steers: the key pair nearest
    // it, and in turn the next nearest as often as the direction leans
    // toward it, so the walk keeps to the line (one pair alone would run
    // along the map's lines).
    std::set<SDL_Keycode> MoveKeysToward(float ux, float uy, std::set<SDL_Keycode> keys) {
        const std::vector<keyPair> pairs = ScoredKeyPairs([ux, uy](float vx, float vy) { return vx * ux + vy * uy; });
        const float near = std::acos(std::clamp(pairs[0].score, -1.0f, 1.0f));
        const float next = std::acos(std::clamp(pairs[1].score, -1.0f, 1.0f));
        m_steer += near + next > 0.0f ? near / (near + next) : 0.0f;
        if (m_steer >= 1.0f) {
            m_steer -= 1.0f;
            return KeysOf(pairs[1], std::move(keys));
        }
        return KeysOf(pairs[0], std::move(keys));
    }

    // The keys that back away from an enemy as a careful player does: the
    // direction leading most away from it with room for a few steps, never
    // into a save area (its prompt would pause the game mid-fight) nor an
    // area whose event has not run; a step aside along a wall, not into a
    // corner; none when there is no room.
    std::set<SDL_Keycode> BackAwayKeys(const zavVec3 &enemy) {
        zavPuppet *p = Pawn();
        if (p == nullptr) {
            return {};
        }
        m_tiles.Refresh(m_loads);
        const spot at{p->Origin().x, p->Origin().y};
        const float len = std::max(1.0f, std::hypot(at.x - enemy.x, at.y - enemy.y));
        const float ax = (at.x - enemy.x) / len, ay = (at.y - enemy.y) / len;
        const keyPair best = ScoredKeyPairs([this, at, ax, ay](float vx, float vy) {
            const spot to{at.x + vx * kBackAwayRoom, at.y + vy * kBackAwayRoom};
            return m_tiles.Clear(at, to, kBodyRadius, AAF_SAVEGAME | AAF_EVENT) ? vx * ax + vy * ay : -2.0f;
        })[0];
        return best.score > -0.2f ? KeysOf(best, {}) : std::set<SDL_Keycode>{};
    }

    // A route of points, walked in order; a point not reached in its step's
    // ticks fails the step, naming it.
    std::function<bool()> Route(std::vector<spot> points, float radius = 40.0f) {
        auto next = std::make_shared<size_t>(0);
        return [this, points, radius, next]() {
            while (*next < points.size() && WalkTo(points[*next], radius)) {
                (*next)++;
            }
            if (*next < points.size()) {
                char buf[96];
                std::snprintf(buf, sizeof(buf), "point %zu of the route (%.0f %.0f)", *next + 1, points[*next].x,
                              points[*next].y);
                m_expect = buf;
            }
            return *next >= points.size();
        };
    }

    // A route into an area whose event shows a message: the message is on
    // the screen when the route ends.
    std::function<bool()> RouteToMessage(std::vector<spot> points, const char *message) {
        auto route = Route(std::move(points));
        return [this, route, message]() {
            if (!route()) {
                return false;
            }
            m_expect = std::string("the message ") + message + " on the screen at the route's end";
            return HudShows(message);
        };
    }

    // Takes every pickup of the listed kinds still lying in the level, nearest first.
    // Each pickup taken must give something: what the player holds (health,
    // armour, weapons, ammunition, keys, life force, backpack, spirit) is
    // other once it is gone.
    std::function<bool()> Collect(std::vector<const char *> kinds) {
        struct aimed {
            zavActor *actor = nullptr;
            int type = 0;
            zavVec3 at;
            playerState before;
        };
        auto last = std::make_shared<aimed>();
        return [this, kinds, last]() {
            zavPuppet *p = Pawn();
            if (p == nullptr) {
                return false;
            }
            std::vector<zavActor *> present;
            for (const char *k : kinds) {
                for (zavActor *a : ActorsOfType(DemoType(k))) {
                    present.push_back(a);
                }
            }
            if (last->actor != nullptr && std::find(present.begin(), present.end(), last->actor) == present.end()) {
                const playerState now = playerState::Now();
                Check("pickup_gives", !now.SameGifts(last->before),
                      "the pickup of type %d at %.0f %.0f, taken, left the player as he was: %s", last->type,
                      last->at.x, last->at.y, now.Text().c_str());
                last->actor = nullptr;
            }
            zavActor *nearest = nullptr;
            float best = 1e30f;
            for (const char *k : kinds) {
                for (zavActor *a : ActorsOfType(DemoType(k))) {
                    const float dx = a->Origin().x - p->Origin().x, dy = a->Origin().y - p->Origin().y;
                    if (dx * dx + dy * dy < best) {
                        best = dx * dx + dy * dy;
                        nearest = a;
                    }
                }
            }
            if (nearest == nullptr) {
                SetHeld({});
                return true;
            }
            if (nearest != last->actor) {
                *last = {nearest, nearest->ActorType(), nearest->Origin(), playerState::Now()};
            }
            char buf[96];
            std::snprintf(buf, sizeof(buf), "a pickup of type %d at %.0f %.0f", nearest->ActorType(),
                          nearest->Origin().x, nearest->Origin().y);
            m_expect = buf;
            WalkTo({nearest->Origin().x, nearest->Origin().y}, 4.0f);
            return false;
        };
    }

    // Turns the view toward a point with the virtual stick's turn axis,
    // slower as the error shrinks; true once within tolerance (radians).
    bool Aim(const zavVec3 &point, float tolerance) {
        zavPuppet *p = Pawn();
        if (p == nullptr || m_stick == nullptr) {
            return false;
        }
        const float error = p->GetTurnYaw(point);
        if (std::fabs(error) <= tolerance) {
            SDL_JoystickSetVirtualAxis(m_stick, 0, 0);
            return true;
        }
        const float share = std::min(1.0f, std::fabs(error) / 0.6f);
        const int magnitude = 12000 + static_cast<int>(share * 20000.0f);
        SDL_JoystickSetVirtualAxis(m_stick, 0, static_cast<Sint16>(error > 0.0f ? magnitude : -magnitude));
        return false;
    }

    void StopTurning() {
        if (m_stick != nullptr) {
            SDL_JoystickSetVirtualAxis(m_stick, 0, 0);
        }
    }

    // The blows a damage class deals: its "damage" scaled by a factor from
    // its "randomFactor" to 1, as whole points.
    struct blowRange {
        std::string name;
        int least = 0, most = 0;
    };
    static blowRange BlowOf(const char *damageClass) {
        blowRange r;
        r.name = damageClass;
        zavDict *def = gameDefs.GetDamageDef(damageClass);
        if (def == nullptr) {
            return r;
        }
        int damage = 1;
        def->GetInt("damage", damage, 1);
        float f = 1.0f;
        def->GetFloat("randomFactor", f, 1.0f);
        r.least = static_cast<int>(f * static_cast<float>(damage));
        r.most = damage;
        return r;
    }

    // The damage classes each enemy kind deals: the spitter's claws are the
    // grunt's.
    static std::vector<const char *> DamageClassesOf(const std::string &kind) {
        if (kind == "demoSpitter") {
            return {"spitterGlob", "gruntClaw"};
        }
        return {"gruntClaw"};
    }

    // The class that deals the blow: one alone first, then twice in a tick;
    // armour the blow emptied takes only what it held, so less (and any
    // class of the kind may have dealt it: "?"). "" when none does.
    static std::string ClassOf(const std::vector<const char *> &classes, int blow, bool emptiedArmour) {
        for (int pass = 0; pass < 3; pass++) {
            for (const char *c : classes) {
                const blowRange r = BlowOf(c);
                const bool deals = pass == 0   ? blow >= r.least && blow <= r.most
                                   : pass == 1 ? blow >= 2 * r.least && blow <= 2 * r.most
                                               : emptiedArmour && blow <= 2 * r.most;
                if (deals) {
                    return pass == 2 ? "?" : c;
                }
            }
        }
        return "";
    }

    // The kind a blow on the player came from: the kind fought when one of
    // its classes deals it, else another enemy of the level whose do (one
    // across the courtyard may join in); a claw only from one about
    // touching the player. "" when none deals it.
    std::string BlowFrom(const char *fought, int blow, bool emptiedArmour) {
        zavPuppet *p = Pawn();
        for (const char *kind : {fought, "demoGrunt", "demoSpitter"}) {
            bool near = false;
            for (zavActor *a : ActorsOfType(DemoType(kind))) {
                near = near || (p != nullptr && Alive(a) && a->Origin().Distance(p->Origin()) < 128.0f);
            }
            std::vector<const char *> classes;
            for (const char *c : DamageClassesOf(kind)) {
                if (near || std::strcmp(c, "gruntClaw") != 0) {
                    classes.push_back(c);
                }
            }
            if (!ActorsOfType(DemoType(kind)).empty() && !ClassOf(classes, blow, emptiedArmour).empty()) {
                return kind;
            }
        }
        return "";
    }

    // What stands between the player's weapon and an enemy, as a player
    // sees it: a wall of the map, or another body (standing or lying; a
    // round stops in a body, a dead one too) whose circle, widened by
    // `room`, the line of fire passes through at the round's height. "" when
    // the line is clear.
    static constexpr const char *kWallInLine = "a wall";
    std::string LineOfFireBlocked(zavActor *target, float room = 0.0f) {
        zavPuppet *p = Pawn();
        if (p == nullptr || target == nullptr) {
            return "";
        }
        m_tiles.Refresh(m_loads);
        const spot from{p->Origin().x, p->Origin().y}, to{target->Origin().x, target->Origin().y};
        // The round leaves a little below the eye and flies level.
        const float height = p->Origin().z + PawnFields(p).m_viewHeight - 8.0f;
        if (!m_tiles.Shootable(from, to, height)) {
            return kWallInLine;
        }
        const float dx = to.x - from.x, dy = to.y - from.y;
        const float length2 = std::max(1.0f, dx * dx + dy * dy);
        for (zavGameObject *o = gameObjectList.Next(); o != nullptr; o = o->m_link.Next()) {
            zavActor *a = o->IsStale() ? nullptr : AsActor(o);
            // A round passes what a player walks into to take (a pickup).
            if (a == nullptr || a == target || a == p || (a->Flags() & (AF_HIDDEN | AF_CANBETOUCHED)) != 0 ||
                (a->Flags() & (AF_SOLID | AF_DEAD)) == 0) {
                continue;
            }
            const zavVec3 &at = a->Origin();
            if (height < at.z || height > at.z + ObjectFields(a).m_height) {
                continue;
            }
            const float t = std::clamp(((at.x - from.x) * dx + (at.y - from.y) * dy) / length2, 0.0f, 1.0f);
            // How far right of the line of sight the body stands, against
            // the band the round sweeps (from the muzzle, right of the eye).
            const float length = std::sqrt(length2);
            const float right = ((at.x - from.x) * dy - (at.y - from.y) * dx) / length;
            const float lo = walkableTiles::kMuzzleRight - walkableTiles::kRoundRadius - room;
            const float hi = walkableTiles::kMuzzleRight + walkableTiles::kRoundRadius + room;
            if (t > 0.0f && t < 1.0f && right + ObjectFields(a).m_radius > lo &&
                right - ObjectFields(a).m_radius < hi) {
                char buf[96];
                std::snprintf(buf, sizeof(buf), "%s body of type %d at %.0f %.0f", Alive(a) ? "a standing" : "a dead",
                              a->ActorType(), at.x, at.y);
                return buf;
            }
        }
        return "";
    }

    // The keys that step sideways out of a blocked line of fire: across the
    // line to the enemy, to the side with room, keeping his distance.
    std::set<SDL_Keycode> SidestepKeys(const zavVec3 &enemy) {
        zavPuppet *p = Pawn();
        if (p == nullptr) {
            return {};
        }
        m_tiles.Refresh(m_loads);
        const spot at{p->Origin().x, p->Origin().y};
        const float len = std::max(1.0f, std::hypot(enemy.x - at.x, enemy.y - at.y));
        const float sx = -(enemy.y - at.y) / len, sy = (enemy.x - at.x) / len;
        const keyPair best = ScoredKeyPairs([this, at, sx, sy](float vx, float vy) {
            const spot to{at.x + vx * kBackAwayRoom, at.y + vy * kBackAwayRoom};
            return m_tiles.Clear(at, to, kBodyRadius, AAF_SAVEGAME | AAF_EVENT) ? std::fabs(vx * sx + vy * sy) : -2.0f;
        })[0];
        return best.score > 0.5f ? KeysOf(best, {}) : std::set<SDL_Keycode>{};
    }

    // Whether a drop in an enemy's health is a hit of the weapon in `slot`:
    // what its round's damage class deals, scaled as the enemy scales damage
    // by difficulty; a claw or glob of another enemy takes other amounts.
    static bool WeaponHit(zavActor *a, int slot, int drop) {
        if (drop <= 0 || !a->InstanceOf(&zavAI::Type)) {
            return false;
        }
        const int mode = static_cast<zavAI *>(a)->m_difficultyMode;
        const blowRange r = BlowOf(slot == 1 ? "pistolBullet" : "launcherBlast");
        const float scale = mode == 0 ? 1.4f : mode >= 2 ? 0.7f : 1.0f;
        return drop >= static_cast<int>(static_cast<float>(r.least) * scale) &&
               drop <= static_cast<int>(static_cast<float>(r.most) * scale);
    }

    // Enemies of other kinds that join a fight: a shot is loud, so one awake
    // in earshot comes while the player fights another kind. Each one that
    // hunts him and has hurt him since the level was loaded is fought in
    // between; its kind's shots and hits are counted apart, and the kind
    // still has its own fight.
    struct joiners {
        std::map<zavActor *, int> health;
        std::map<std::string, int> shots, hits;
        // The kind the fire was last held at, "" for the kind fought; the
        // kind of the nearest joiner.
        std::string firingAt, nearestKind;
    };
    // The nearest joiner, counting the weapon's hits on the other kinds.
    zavActor *NearestJoiner(const char *kind, int slot, joiners &j) {
        zavPuppet *p = Pawn();
        zavActor *nearestOne = nullptr;
        float best = 1e30f;
        for (const char *other : {"demoGrunt", "demoSpitter"}) {
            if (std::strcmp(other, kind) == 0) {
                continue;
            }
            const auto hurt = m_hurtInLoad.find(other);
            const bool hurtHim = hurt != m_hurtInLoad.end() && hurt->second == m_loads;
            for (zavActor *a : ActorsOfType(DemoType(other))) {
                const auto known = j.health.find(a);
                if (j.shots.count(other) != 0 && known != j.health.end() &&
                    WeaponHit(a, slot, known->second - a->Health())) {
                    j.hits[other]++;
                }
                j.health[a] = a->Health();
                const bool atPost = (a->Flags() & (AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY)) != 0;
                if (hurtHim && Alive(a) && !atPost && p != nullptr && a->GetTarget() == p &&
                    a->Origin().Distance(p->Origin()) < best) {
                    best = a->Origin().Distance(p->Origin());
                    nearestOne = a;
                    j.nearestKind = other;
                }
            }
        }
        return nearestOne;
    }

    // Fights one enemy kind with one weapon slot until every one of them is
    // down for good. The player stands where he is (backing away from one
    // nearer than `nearest`) and lets the kind come: only once one of it has
    // attacked him, by whichever attack it chose (a blow that hurt him in
    // this level, or, the kind having hurt him before, a glob seen leaving
    // for him, which may miss), does he hold the attack, while the nearest
    // is in the sights within fireWithin; one that rises again is fought
    // again. A joiner (above) nearer than any of the kind, or while none of
    // it stands, is fought in its place. It fails when the kind does not
    // come and attack within
    // kComeTicks of waking (naming how near it came), when the weapon's
    // shots do no harm, when a blow on the player is one no enemy of the
    // level deals, when a body does not play its fall, or when the weapon
    // runs dry.
    static constexpr int kComeTicks = 1500;
    static constexpr float kAttackRoom = 8.0f;
    std::function<bool()> Fight(const char *kind, int slot, float nearest, float fireWithin) {
        struct fallen {
            int since = 0;
            bool fell = false;
        };
        struct state {
            bool started = false;
            joiners joined;
            int lastAmmo = 0;
            int shots = 0;
            int hits = 0;
            int lastTotal = 0;
            int lastArmour = 0;
            std::vector<int> blows;
            std::map<zavActor *, int> health;
            std::map<zavActor *, fallen> down;
            int deaths = 0;
            int lastDeath = 0;
            bool captured = false;
            std::set<std::string> landed;
            int awakeSince = -1;
            // The tick an attack of the kind on the player was first seen.
            int attackSeen = -1;
            // The enemies seen standing in this fight: one dead before it
            // is not its.
            std::set<zavActor *> seenAlive;
            float startDistance = -1.0f;
            float nearestReached = 1e30f;
            // Ticks something stood in the line between the player and the
            // one he faced, and the last such thing.
            int heldBack = 0;
            std::string lastBlocker;
        };
        auto st = std::make_shared<state>();
        return [this, kind, slot, nearest, fireWithin, st]() {
            zavPuppet *p = Pawn();
            if (p == nullptr) {
                return false;
            }
            const char *weaponName = slot == 1 ? "pistol" : "launcher";
            const int total = p->Health() + gamePlayer.armor;
            const int ammo = gamePlayer.GetAmmo(slot);
            if (!st->started) {
                st->started = true;
                st->lastTotal = total;
                st->lastArmour = gamePlayer.armor;
                st->lastAmmo = ammo;
            }
            // The player's blows; only the kind's own count for it.
            if (total < st->lastTotal) {
                const int blow = st->lastTotal - total;
                const bool emptied = st->lastArmour > 0 && gamePlayer.armor == 0;
                const std::string from = BlowFrom(kind, blow, emptied);
                std::string ranges;
                for (const char *c : DamageClassesOf(kind)) {
                    const blowRange r = BlowOf(c);
                    ranges += r.name + " " + std::to_string(r.least) + ".." + std::to_string(r.most) + " ";
                }
                Check((std::string(kind) + "_blow").c_str(), !from.empty(),
                      "the player lost %d at tick %d, dealt by %s; %s deals %s", blow, m_tick,
                      from.empty() ? "no enemy" : from.c_str(), kind, ranges.c_str());
                if (from == kind) {
                    st->blows.push_back(blow);
                    st->landed.insert(ClassOf(DamageClassesOf(kind), blow, emptied));
                }
                if (!from.empty()) {
                    m_blows[from]++;
                    m_hurtInLoad[from] = m_loads;
                }
            }
            st->lastTotal = total;
            st->lastArmour = gamePlayer.armor;
            if (ammo < st->lastAmmo) {
                (st->joined.firingAt.empty() ? st->shots : st->joined.shots[st->joined.firingAt]) +=
                    st->lastAmmo - ammo;
            }
            st->lastAmmo = ammo;

            zavActor *target = nullptr;
            float best = 1e30f;
            bool risesAgain = false;
            int asleep = 0, waking = 0;  // waking: its event has run
            for (zavActor *a : ActorsOfType(DemoType(kind))) {
                // A guard still asleep at its post takes no harm: a careful
                // player leaves it be until its event wakes it.
                if (a->Flags() & (AF_HOLDTRIGGERANIM | AF_TRIGGERNAIMDELAY)) {
                    asleep++;
                    waking += a->m_bTriggering ? 1 : 0;
                    continue;
                }
                const int h = a->Health();
                auto *ai = a->InstanceOf(&zavAI::Type) ? static_cast<zavAI *>(a) : nullptr;
                auto known = st->health.find(a);
                if (known != st->health.end() && WeaponHit(a, slot, known->second - h)) {
                    st->hits++;
                }
                st->health[a] = h;
                if (!Alive(a) && st->seenAlive.count(a) == 0) {
                    continue;
                }
                if (!Alive(a)) {
                    fallen &f = st->down[a];
                    if (f.since == 0) {
                        f.since = m_tick;
                        f.fell = false;
                        st->deaths++;
                        st->lastDeath = m_tick;
                        Report("event %s_down %d", kind, m_tick);
                    }
                    // The body plays one of its falls to the end; anything
                    // else would leave it standing.
                    const int anim = a->AnimState().PlayingID();
                    const bool falling =
                        anim == demoAnim::DEATH || anim == demoAnim::DEATH_ALT || anim == demoAnim::DEATH_RUNNING;
                    if (falling && (a->AnimState().flags & zavAnimState::ANF_STOPPED) != 0) {
                        f.fell = true;
                    }
                    if (!f.fell && m_tick - f.since > 180) {
                        Check((std::string(kind) + "_falls").c_str(), false,
                              "down since tick %d, still playing animation %d", f.since, anim);
                        Abandon();
                        return false;
                    }
                    if (ai != nullptr && (ai->m_regenerate > 0 || (ai->m_aiFlags & AIF_REGENERATING) != 0)) {
                        risesAgain = true;
                    }
                    continue;
                }
                if (st->down.count(a) != 0 && st->down[a].since != 0) {
                    Report("event %s_rises %d", kind, m_tick);
                    st->down[a].since = 0;
                }
                st->seenAlive.insert(a);
                // A ranged attack on the player, seen whether or not its glob
                // lands (it may miss or stop in a body); a claw is seen as it
                // lands.
                const int anim = a->AnimState().PlayingID();
                if (st->attackSeen < 0 && a->GetTarget() == p && anim == demoAnim::RANGED) {
                    st->attackSeen = m_tick;
                    Report("event %s_attacks %d: plays %d at %.0f", kind, m_tick, anim,
                           a->Origin().Distance(p->Origin()));
                }
                const float d = a->Origin().Distance(p->Origin());
                if (d < best) {
                    best = d;
                    target = a;
                }
            }
            if (target != nullptr) {
                if (st->awakeSince < 0) {
                    st->awakeSince = m_tick;
                    st->startDistance = best;
                }
                st->nearestReached = std::min(st->nearestReached, best);
            }
            // It has shown it fights him: one of the kind has hurt him in
            // this fight, or in another since the level was loaded (a blow
            // while he faced another kind); or, once the kind has hurt him in
            // the episode (each kind must), one is seen spitting at him.
            const auto hurt = m_hurtInLoad.find(kind);
            const bool landed = !st->blows.empty() || (hurt != m_hurtInLoad.end() && hurt->second == m_loads) ||
                                (st->attackSeen >= 0 && m_blows[kind] > 0);
            std::string blows, attacks;
            for (int b : st->blows) {
                blows += (blows.empty() ? "" : ",") + std::to_string(b);
            }
            for (const char *c : DamageClassesOf(kind)) {
                const blowRange r = BlowOf(c);
                attacks += (attacks.empty() ? "" : ", ") + r.name + " " + std::to_string(r.least) + ".." +
                           std::to_string(r.most) + (st->landed.count(c) != 0 ? " landed" : "");
            }
            char came[96] = "none of them has woken";
            if (st->awakeSince >= 0) {
                std::snprintf(came, sizeof(came), "it came to %.0f from %.0f", st->nearestReached, st->startDistance);
            }
            char held[160] = "";
            if (st->heldBack > 0) {
                std::snprintf(held, sizeof(held), "; the line to it blocked %d ticks (last %s)", st->heldBack,
                              st->lastBlocker.c_str());
            }
            char buf[560];
            std::snprintf(buf, sizeof(buf),
                          "%s: %d shots, %d hits on %s, %d down, %d asleep; the player hurt %zu times by it (%s); "
                          "its attacks (%s) %s; %s%s",
                          weaponName, st->shots, st->hits, kind, st->deaths, asleep, st->blows.size(), blows.c_str(),
                          attacks.c_str(), landed ? "seen" : "neither seen nor landed yet", came, held);
            std::string said = buf;
            for (const auto &[other, shots] : st->joined.shots) {
                said += "; joined by " + other + ": " + std::to_string(shots) + " shots at it, " +
                        std::to_string(st->joined.hits[other]) + " hits";
            }
            m_expect = said;
            // The kind comes by itself and attacks while the player stands.
            if (target != nullptr && !landed && st->awakeSince >= 0 && m_tick - st->awakeSince > kComeTicks) {
                Check((std::string(kind) + "_comes").c_str(), false, "not within %d ticks of waking: %s", kComeTicks,
                      said.c_str());
                return false;
            }
            const auto harmless = [&](const std::string &k, int shots, int hits) {
                if (shots < 12 || hits > 0) {
                    return false;
                }
                Check((k + "_hits").c_str(), false, "%s", said.c_str());
                Abandon();
                return true;
            };
            if (harmless(kind, st->shots, st->hits)) {
                return false;
            }
            for (const auto &[other, shots] : st->joined.shots) {
                if (harmless(other, shots, st->joined.hits[other])) {
                    return false;
                }
            }
            // None of them standing: one whose event has run is waited
            // for; none seen standing at all, another enemy killed them
            // before (one asleep until an event further on is fought
            // there). Every body plays its fall first (the fall check above
            // names one that does not).
            const bool waiting = std::any_of(st->down.begin(), st->down.end(),
                                             [](const auto &d) { return d.second.since != 0 && !d.second.fell; }) ||
                                 st->seenAlive.empty() || risesAgain || m_tick - st->lastDeath < 60;
            if (target == nullptr && st->seenAlive.empty() && waking == 0) {
                SetHeld({});
                SetFire(false);
                StopTurning();
                Report(
                    "event %s_none_left %d: down before this fight (by another enemy, or fought as they joined "
                    "one); %d asleep until their event",
                    kind, m_tick, asleep);
                return true;
            }
            if (target == nullptr && !waiting) {
                SetHeld({});
                SetFire(false);
                StopTurning();
                // Each one down by any cause, but what the weapon fought it hurt.
                const bool fought = st->shots > 0;
                Check((std::string(kind) + "_fight").c_str(), !fought || (st->hits > 0 && landed), "%s%s", said.c_str(),
                      fought ? "" : "; killed by another before the player fired");
                m_hitsOn[kind] += st->hits;
                // Joiners shot at and down were hurt by the weapon as well
                // (one still standing has its own fight to come).
                for (const auto &[other, shots] : st->joined.shots) {
                    const int hits = st->joined.hits[other];
                    const std::vector<zavActor *> all = ActorsOfType(DemoType(other.c_str()));
                    if (std::none_of(all.begin(), all.end(), Alive)) {
                        Check((other + "_joined").c_str(), hits > 0, "%s", said.c_str());
                    }
                    m_hitsOn[other] += hits;
                }
                // The one in the sights drawn there (once a fight).
                if (st->captured) {
                    CheckEnemyDrawn((std::string(kind) + "_drawn").c_str());
                    m_drawnOnce.insert(kind);
                }
                return true;
            }
            // The one to face: the nearest of the kind, or a joiner nearer.
            zavActor *joiner = NearestJoiner(kind, slot, st->joined);
            if (joiner != nullptr && (target == nullptr || joiner->Origin().Distance(p->Origin()) < best)) {
                target = joiner;
                best = joiner->Origin().Distance(p->Origin());
            } else {
                joiner = nullptr;
            }
            // A joiner has hurt him: he fires at it as soon as it is in range.
            const char *faced = joiner != nullptr ? st->joined.nearestKind.c_str() : kind;
            const bool fightsHim = landed || joiner != nullptr;
            st->joined.firingAt = joiner != nullptr ? faced : "";
            if (target == nullptr) {
                SetHeld({});
                SetFire(false);
                StopTurning();
                return false;
            }
            if (ammo <= 0) {
                Check((std::string(kind) + "_ammo").c_str(), false, "%s ran dry: %s", weaponName, said.c_str());
                Abandon();
                return false;
            }
            if (gamePlayer.currentWeapon != slot && (m_tick % 20) == 0) {
                TapKey(static_cast<SDL_Keycode>(SDLK_1 + slot));
            }
            const bool onTarget = Aim(target->Origin(), 0.05f);
            if ((m_tick - m_stepStart) % 60 == 0) {
                Report(
                    "event fight %s tick %d distance %.0f height %.0f turn %.2f health %d weapon %d ammo %d own %d "
                    "armour %d; it plays %d, hunts %s at %.0f %.0f; the player at %.0f %.0f",
                    faced, m_tick, best, target->Origin().z - p->Origin().z, p->GetTurnYaw(target->Origin()),
                    target->Health(), gamePlayer.currentWeapon, ammo, p->Health(), gamePlayer.armor,
                    target->AnimState().PlayingID(),
                    target->GetTarget() == nullptr ? "nothing"
                    : target->GetTarget() == p     ? "the player"
                                                   : "another",
                    target->Origin().x, target->Origin().y, p->Origin().x, p->Origin().y);
            }
            // A careful player shoots only along a clear line: with a wall
            // or a body in it he holds his fire and steps aside. Waiting for
            // its attack he steps aside from a body too, as that attack stops
            // in it just as his rounds do (round a wall the enemy comes); he
            // gives the body more room then, as a glob leaves from the
            // enemy's mouth, ahead of its middle, toward where he stood.
            const std::string blocker = LineOfFireBlocked(target, fightsHim ? 0.0f : kAttackRoom);
            const bool facing = onTarget && best <= fireWithin && gamePlayer.currentWeapon == slot;
            const bool stepAside = facing && !blocker.empty() && (fightsHim || blocker != kWallInLine);
            if (stepAside) {
                st->heldBack++;
                st->lastBlocker = blocker;
            }
            SetHeld(joiner == nullptr && best < nearest ? BackAwayKeys(target->Origin())
                    : stepAside                         ? SidestepKeys(target->Origin())
                                                        : std::set<SDL_Keycode>{});
            const bool fire = facing && fightsHim && blocker.empty();
            // Once, the sights with the enemy in plain view, near enough to
            // fill them, and the next frame without it.
            if (joiner == nullptr && onTarget && blocker.empty() && !st->captured && m_enemyPhase == 0 &&
                SightsCover(target, kSights) >= kJudgedPixels) {
                Report("event %s_in_sights %d at %.0f, %d pixels of the sights", kind, m_tick, best,
                       SightsCover(target, kSights));
                CaptureWithAndWithout(target, kind, kSights);
                st->captured = true;
            }
            SetFire(fire);
            return false;
        };
    }

    // Moves the highlight of a menu to an item with the arrow keys, as a
    // player does, then chooses it with Enter; true once chosen.
    bool Choose(int menuId, int item) {
        zavMenu *menu = menuStack.CurrentMenu();
        if (menu == nullptr || menu->Id() != menuId || menu->fade < 1.0f || (m_tick % 6) != 0) {
            return false;
        }
        if (menu->selected != item) {
            TapKey(menu->selected < item ? SDLK_DOWN : SDLK_UP);
            return false;
        }
        TapKey(SDLK_RETURN);
        return true;
    }

    // Chooses an item, then waits for a menu (-1: none) to show.
    std::function<bool()> ChooseThen(int menuId, int item, int nextMenu) {
        auto chosen = std::make_shared<bool>(false);
        return [this, menuId, item, nextMenu, chosen]() {
            if (*chosen && MenuId() == nextMenu) {
                return true;
            }
            *chosen = Choose(menuId, item) || *chosen;
            return false;
        };
    }

    void SetFire(bool on) {
        if (on != m_bFireHeld) {
            PushButton(SDL_BUTTON_LEFT, on);
            m_bFireHeld = on;
        }
    }

    // Asks for the next frame's picture; true once it is there. It is kept
    // as name.png in the run's directory, to look at when a check fails.
    bool Shot(const char *name) {
        if (m_bHaveShot) {
            m_bHaveShot = false;
            const std::string file = std::string(name) + ".png";
            if (FILE *f = std::fopen(file.c_str(), "wb")) {
                if (!m_shot.WritePNG(f)) {
                    Report("event shot_not_written %s", file.c_str());
                }
                std::fclose(f);
            }
            return true;
        }
        m_bWantShot = true;
        return false;
    }

    // A frame that is more than black: some brightness and some spread, told
    // by its halves or, where they look alike (a view straight down a
    // corridor, with text lines below it), by its pixels.
    void CheckNotBlack(const char *name) {
        const regionColour all = RegionMean(m_shot, 0.0, 0.0, 1.0, 1.0);
        const regionColour top = RegionMean(m_shot, 0.0, 0.0, 1.0, 0.5);
        const regionColour bottom = RegionMean(m_shot, 0.0, 0.5, 1.0, 1.0);
        const double spread = LumaSpread(m_shot);
        Check(name, all.Luma() > 12.0 && (top.DistanceTo(bottom) > 3.0 || spread > 12.0),
              "luma %.1f top-bottom %.1f spread %.1f (%dx%d)", all.Luma(), top.DistanceTo(bottom), spread, m_shot.width,
              m_shot.height);
    }

    // The sights' region of the frame, in fractions of the window.
    static constexpr std::array<double, 4> kSights = {0.45, 0.35, 0.55, 0.7};
    // Pixels of the sights an enemy's body must cover for a frame to show
    // whether it is drawn: far off it is a few pixels, which a frame without
    // it barely tells from one with it.
    static constexpr int kJudgedPixels = 10 * kSeenPixels;

    // How many pixels of a region an actor's body (its upright box) covers
    // in the player's view, looking level along his yaw.
    int SightsCover(zavActor *actor, std::array<double, 4> region) const {
        zavPuppet *p = Pawn();
        if (p == nullptr || actor == nullptr) {
            return 0;
        }
        const zavVec3 eye = p->Origin() + zavVec3(0.0f, 0.0f, PawnFields(p).m_viewHeight);
        const float yaw = static_cast<float>(p->Yaw());
        const zavVec3 d = actor->Origin() - eye;
        // Ahead along the view and to its right (the game's yaw turns from
        // north toward east).
        const float ahead = d.x * std::sin(yaw) + d.y * std::cos(yaw);
        const float right = d.x * std::cos(yaw) - d.y * std::sin(yaw);
        if (ahead < 1.0f) {
            return 0;
        }
        const double w = sys->m_width, h = sys->m_height;
        // Pixels a unit spans at that distance: the view's fov is vertical.
        const double k = (h / 2.0) / (std::tan(camera.fov * zavMath::pi / 360.0) * ahead);
        const double left = w / 2.0 + (right - ObjectFields(actor).m_radius) * k,
                     rightEdge = w / 2.0 + (right + ObjectFields(actor).m_radius) * k;
        const double top = h / 2.0 - (d.z + ObjectFields(actor).m_height) * k, bottom = h / 2.0 - d.z * k;
        const double x0 = std::max(left, region[0] * w), x1 = std::min(rightEdge, region[2] * w);
        const double y0 = std::max(top, region[1] * h), y1 = std::min(bottom, region[3] * h);
        return x1 > x0 && y1 > y0 ? static_cast<int>((x1 - x0) * (y1 - y0)) : 0;
    }

    // The sights' region with the enemy there, then the next frame with it
    // left out of the drawing: a model that is not drawn changes nothing.
    // Reads a region of the next frame with an actor drawn and of the one
    // after with it left out.
    void CaptureWithAndWithout(zavActor *actor, const char *name, std::array<double, 4> region) {
        m_enemyShot = actor;
        m_enemyName = name;
        m_region = region;
        m_enemyPhase = 1;
        m_bEnemyCaptured = false;
    }

    void CaptureEnemy() {
        const bool usable = m_enemyShot != nullptr && !m_enemyShot->IsStale();
        zavImage frame;
        frame.ReadScreen();
        std::vector<uint8_t> sights = RegionPixels(frame, m_region[0], m_region[1], m_region[2], m_region[3]);
        if (m_enemyPhase == 1 && usable) {
            m_enemyDrawnPixels = sights;
            m_enemyShot->Flags() |= AF_NODRAW;
            m_enemyPhase = 2;
            const std::string file = m_enemyName + "_drawn.png";
            if (FILE *f = std::fopen(file.c_str(), "wb")) {
                frame.WritePNG(f);
                std::fclose(f);
            }
            return;
        }
        if (m_enemyPhase == 2 && usable) {
            m_enemyShot->Flags() &= ~static_cast<uint32_t>(AF_NODRAW);
            m_enemyChanged = std::max(m_enemyChanged, ChangedPixels(m_enemyDrawnPixels, sights));
            m_bEnemyCaptured = true;
        }
        m_enemyPhase = 0;
        m_enemyShot = nullptr;
    }

    void CheckEnemyDrawn(const char *name) {
        Check(name, m_bEnemyCaptured && m_enemyChanged >= kSeenPixels, "captured %d, %d pixels of the region changed",
              m_bEnemyCaptured ? 1 : 0, m_enemyChanged);
        m_bEnemyCaptured = false;
        m_enemyChanged = 0;
    }

    // Into the arena's square, onto its middle row (whose event wakes the
    // last guard), then standing there, firing nothing, until the guards
    // have killed the player.
    std::function<bool()> DieInTheSquare() {
        auto route = Route({ArenaTile(7.5f, 9.5f), ArenaTile(7.5f, 6.5f)});
        auto there = std::make_shared<bool>(false);
        return [this, route, there]() {
            SetFire(false);
            StopTurning();
            zavPuppet *p = Pawn();
            if (p != nullptr && InLevel(2) && p->Health() <= 0) {
                SetHeld({});
                m_atDeath = playerState::Now();
                m_bBackpackAtDeath = gamePlayer.bBackpack;
                Report("event player_killed %d lives %d: %s", m_tick, gamePlayer.lives, m_atDeath.Text().c_str());
                return true;
            }
            if (!*there) {
                *there = route();
            } else {
                SetHeld({});
            }
            char buf[128];
            std::snprintf(buf, sizeof(buf),
                          "the guards to kill the player standing in the arena's square (health %d); ",
                          p != nullptr ? p->Health() : -1);
            m_expect = buf + GuardsText();
            if ((m_tick - m_stepStart) % 300 == 0) {
                Report("event waiting on %s", m_expect.c_str());
            }
            return false;
        };
    }

    // Where each guard is and what it does, for a step that waits on them.
    std::string GuardsText() {
        std::string out;
        zavPuppet *p = Pawn();
        for (const char *kind : {"demoGrunt", "demoSpitter"}) {
            for (zavActor *a : ActorsOfType(DemoType(kind))) {
                const float d = p != nullptr ? a->Origin().Distance(p->Origin()) : -1.0f;
                char buf[160];
                std::snprintf(buf, sizeof(buf), "%s%s health %d at %.0f %.0f, %.0f from the player, plays %d, hunts %s",
                              out.empty() ? "" : "; ", kind, a->Health(), a->Origin().x, a->Origin().y, d,
                              a->AnimState().PlayingID(),
                              a->GetTarget() == nullptr ? "nothing"
                              : a->GetTarget() == p     ? "the player"
                                                        : "another");
                out += buf;
            }
        }
        return out;
    }

    // Whether the player can go on from where he stands after a death: in
    // the arena, or in the hub with the gold key to the arena lying there.
    bool CheckWayOn(const char *name) {
        const zavVec3 at = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
        const size_t keys = ActorsOfType(DemoType("keyGold")).size();
        const bool on = InLevel(2) || (InLevel(1) && keys > 0);
        Check(name, on, "%s at %.0f %.0f, %zu gold keys lying there%s", hubTable.CurrentMapName().c_str(), at.x, at.y,
              keys, on ? "" : ": a dead end, the key that led to the arena is used up and the arena out of reach");
        return on;
    }

    // After a death that left a life: the player again, once the reborn shot
    // has handed the view back, with a life fewer, full health, facing as a
    // player who arrives there does, and a way on.
    std::function<bool()> Reborn(const std::string &name) {
        return [this, name]() {
            zavPuppet *p = Pawn();
            m_expect = "the player reborn, the reborn shot over";
            if (levelState.PlayLoop().playerReborn || levelState.PlayLoop().gameOver || runState.PendingState() != 0 ||
                runState.GameState() != GS_LEVEL || p == nullptr || p->Health() <= 0 ||
                camera.CinematicState() != CINSTATE_IDLE) {
                return false;
            }
            if (!CheckWayOn(name.c_str())) {
                Abandon();
                return false;
            }
            Check((name + "_life").c_str(), gamePlayer.lives == m_livesBefore - 1 && p->Health() == kRebornHealth,
                  "lives %d (%d before the death), health %d", gamePlayer.lives, m_livesBefore, p->Health());
            CheckRebornKeeps((name + "_keeps").c_str());
            // Where a warp arrives the player faces as he arrived; at a map's
            // start as a new game begins there.
            const float facing = InLevel(2) ? m_arrivalYaw : m_hubStartYaw;
            const float yaw = static_cast<float>(p->Yaw());
            Check((name + "_facing").c_str(), std::fabs(zavAngle::Wrap(yaw - facing)) < 0.01f,
                  "yaw %.3f where arriving there faces %.3f", yaw, facing);
            return true;
        };
    }

    // What a rebirth leaves the player, as the game defines it: full health,
    // no armour and no backpack; of what he held at his death every weapon,
    // key, life force and secret, and each kind of ammunition up to what a
    // player without the backpack carries.
    static constexpr int kRebornHealth = 100;
    static constexpr int kRebornArmour = 0;
    struct carriedAmmo {
        int slot;
        const char *name;
        int most;
    };
    static constexpr carriedAmmo kCarriedWithoutBackpack[] = {{1, "pistol rounds", 60}, {2, "launcher shells", 12}};

    void CheckRebornKeeps(const char *name) {
        const playerState now = playerState::Now();
        const playerState &was = m_atDeath;
        std::string wrong;
        auto expect = [&wrong](const std::string &what, int got, int want) {
            if (got != want && wrong.empty()) {
                wrong = what + " " + std::to_string(got) + ", expected " + std::to_string(want);
            }
        };
        expect("armour", now.armour, kRebornArmour);
        expect("backpack", gamePlayer.bBackpack ? 1 : 0, 0);
        for (size_t i = 0; i < was.weapons.size() && i < now.weapons.size(); i++) {
            expect("weapon in slot " + std::to_string(i), now.weapons[i], was.weapons[i]);
        }
        for (const carriedAmmo &c : kCarriedWithoutBackpack) {
            const size_t i = static_cast<size_t>(c.slot);
            if (i < was.ammo.size() && i < now.ammo.size()) {
                expect(std::string(c.name) + " (" + std::to_string(was.ammo[i]) + " at the death, at most " +
                           std::to_string(c.most) + " without the backpack)",
                       now.ammo[i], std::min(was.ammo[i], c.most));
            }
        }
        expect("keys", now.keyCount, was.keyCount);
        expect("keys still to find", now.remainingKeys, was.remainingKeys);
        expect("key bits", now.keyBits, was.keyBits);
        expect("life force", now.lifeForce, was.lifeForce);
        expect("secrets", now.secrets, was.secrets);
        Check(name, wrong.empty(), "%s; at the death (backpack %d): %s; reborn: %s",
              wrong.empty() ? "kept as defined" : wrong.c_str(), m_bBackpackAtDeath ? 1 : 0, was.Text().c_str(),
              now.Text().c_str());
    }

    // From the hub's start through the hall's exit and up to the gallery,
    // then onto the gold key.
    std::function<bool()> HubToTheKey() {
        auto route = Route({HubTile(3.5f, 7.0f), HubTile(3.5f, 8.5f), HubTile(3.5f, 10.5f), HubTile(5.0f, 10.5f),
                            HubTile(8.5f, 10.5f)});
        auto collect = Collect({"keyGold"});
        auto there = std::make_shared<bool>(false);
        return [route, collect, there]() {
            if (!*there) {
                *there = route();
                return false;
            }
            return collect();
        };
    }

    void BuildScript();
    void BuildTrainingScript();
    // The player closes the window, which quits in order.
    void AddQuit() {
        Add(
            "quit", 600,
            []() {
                SDL_Event e{};
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
            },
            []() { return false; });
    }
    void FinishMetrics() {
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

    void Observe();

    SDL_Joystick *m_stick = nullptr;
    int m_loads = 0;
    walkableTiles m_tiles;
    // Where a walk last moved, and since when it stands there.
    spot m_walkFrom{0.0f, 0.0f};
    int m_walkSince = 0;
    // How far the walk's steering leans toward the second key pair.
    float m_steer = 0.0f;
    // Whether the running step walks into a save area for its prompt.
    bool m_bSavePromptWanted = false;
    // The hits of the player's weapons on each enemy kind over the episode.
    std::map<std::string, int> m_hitsOn;
    // The enemy kinds seen drawn in the sights.
    std::set<std::string> m_drawnOnce;
    // The game as it was saved.
    zavVec3 m_savedOrigin;
    int m_savedAmmo = -1;
    int m_loadsBefore = 0;
    // Lives before a death; the yaw the player had on arriving in the arena
    // by the key's warp, and at the hub's start in a new game.
    int m_livesBefore = 0;
    float m_arrivalYaw = 0.0f;
    float m_hubStartYaw = 0.0f;
    playerState m_saved0;
    playerState m_hubSaved;
    // What the player held as he died, for his rebirth.
    playerState m_atDeath;
    bool m_bBackpackAtDeath = false;
    // The blows each enemy kind dealt the player in its fights, and the
    // count of map loads when one last did.
    std::map<std::string, int> m_blows;
    std::map<std::string, int> m_hurtInLoad;
    zavVec3 m_hubStart;
    // The enemy check: 1 reads the drawn frame, 2 the one without it.
    zavActor *m_enemyShot = nullptr;
    int m_enemyPhase = 0;
    std::string m_enemyName;
    std::vector<uint8_t> m_enemyDrawnPixels;
    int m_enemyChanged = 0;
    std::array<double, 4> m_region{};
    bool m_bEnemyCaptured = false;
    playthroughMode m_mode = PLAYTHROUGH_SCRIPTED;
    zavSessionHost *m_host = nullptr;
    zavSessionGame *m_game = nullptr;
    std::vector<step> m_steps;
    size_t m_index = 0;
    bool m_bBegun = false;
    int m_tick = 0;
    int m_stepStart = 0;
    // What the running step waits for, said when it runs out of ticks.
    std::string m_expect;
    bool m_bFailed = false;
    bool m_bQuitting = false;
    bool m_bMetricsDone = false;
    // The keys down: the step's and the shot probe's.
    std::set<SDL_Keycode> m_held, m_stepHeld, m_shotKeys;
    // The camera shot being probed: since when, in which step, its kind,
    // where the player stood and the rounds he held; how far he got and
    // how many he spent.
    struct shotProbe {
        bool on = false;
        int since = 0;
        std::string step, kind;
        spot at{0.0f, 0.0f};
        int rounds = 0;
        float moved = 0.0f;
        int spent = 0;
    };
    shotProbe m_probe;
    // How far a shot may move a player it holds: none of his own walking.
    static constexpr float kShotDrift = 16.0f;
    int m_extraDraws = 0;
    bool m_bFire = false;
    bool m_bFireHeld = false;
    double m_start = 0.0;
    long m_frames = 0;
    double m_lastFrame = 0.0;
    timeSeries m_tickCpu;
    timeSeries m_drawCpu;
    timeSeries m_playFrameWall;
    timeSeries m_shotFrameWall;
    zavImage m_shot;
    bool m_bWantShot = false;
    bool m_bHaveShot = false;
    int m_shotTick = 0;
    regionColour m_saved;
    // Observation mode.
    int m_lastMenu = -2;
    int m_lastSelected = -2;
    std::string m_lastMap;
};

void playthroughDriver::BuildScript() {
    // The intro movie plays first; Escape skips it.
    Add("intro_movie", 600, nullptr, [this]() {
        if (m_tick == 20) {
            TapKey(SDLK_ESCAPE);
        }
        return m_tick > 20 && menuStack.CurrentMenu() != nullptr && menuStack.CurrentMenu()->Id() == MENU_MAIN;
    });
    // Once the menu has faded in, as a player sees it.
    Add("title_menu", 120, nullptr, [this]() {
        zavMenu *menu = menuStack.CurrentMenu();
        if (menu == nullptr || menu->fade < 1.0f || !Shot("title_menu")) {
            return false;
        }
        // A dark backdrop under bright items.
        const regionColour items = RegionMean(m_shot, 0.35, 0.55, 0.65, 0.9);
        const regionColour backdrop = RegionMean(m_shot, 0.0, 0.0, 1.0, 0.3);
        Check("title_frame", items.Luma() > backdrop.Luma() + 8.0, "items %.1f backdrop %.1f (%dx%d)", items.Luma(),
              backdrop.Luma(), m_shot.width, m_shot.height);
        return true;
    });
    // Enter on the highlighted "New game", as a tap within one tick.
    Add(
        "new_game", 900, [this]() { TapKey(SDLK_RETURN); }, [this]() { return InLevel(1); });
    // The level opens on the hub's camera shot, the player held and the HUD
    // hidden; the view is the player's once the camera hands it back.
    auto seen = std::make_shared<bool>(false);
    auto handedBack = std::make_shared<int>(-1);
    Add("hub_frame", 240 + kHubShotTicks, nullptr, [this, seen, handedBack]() {
        if (*handedBack < 0) {
            m_expect = "the opening shot to hand the view back";
            *seen = *seen || camera.Active();
            if (!*seen || camera.CinematicState() != CINSTATE_IDLE) {
                return false;
            }
            *handedBack = m_tick;
        }
        if (m_tick - *handedBack < 90 || !Shot("hub_frame")) {
            return false;
        }
        CheckNotBlack("hub_frame");
        m_hubStart = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
        m_hubStartYaw = Pawn() != nullptr ? static_cast<float>(Pawn()->Yaw()) : 0.0f;
        m_saved = RegionMean(m_shot, 0.05, 0.84, 0.27, 0.95);
        Cmd_Execute("hud_opacity 0");
        return true;
    });
    // The HUD's health box against the same view without the HUD.
    Add("hud_visible", 120, nullptr, [this]() {
        if (!Shot("hub_without_hud")) {
            return false;
        }
        const regionColour plain = RegionMean(m_shot, 0.05, 0.84, 0.27, 0.95);
        Cmd_Execute("hud_opacity 255");
        Check("hud_region_differs", m_saved.DistanceTo(plain) > 20.0, "with %.1f %.1f %.1f, without %.1f %.1f %.1f",
              m_saved.r, m_saved.g, m_saved.b, plain.r, plain.g, plain.b);
        Check("hud_health", levelPawn.Puppet() != nullptr && levelPawn.Puppet()->Health() > 0, "health %d",
              levelPawn.Puppet() != nullptr ? levelPawn.Puppet()->Health() : -1);
        return true;
    });
    // The hall's pickups: both weapons, their ammunition, armour and the backpack.
    // A new player reaches a weapon before the guards can hurt him: nothing
    // has been taken off the start's health when the first one is held.
    Add("hall_pickups", 2400, nullptr,
        [this, armed = std::make_shared<bool>(false),
         collect =
             Collect({"weaponPistol", "weaponLauncher", "ammoPistol", "ammoLauncher", "armourShard", "backpack"})]() {
            zavPuppet *p = Pawn();
            if (!*armed && p != nullptr && (gamePlayer.HasWeapon(1) || gamePlayer.HasWeapon(2))) {
                *armed = true;
                Check("armed_unhurt", p->Health() == 100 && gamePlayer.armor == 0,
                      "first weapon at tick %d: health %d armour %d", m_tick, p->Health(), gamePlayer.armor);
            }
            return collect();
        });
    Add("hall_pickups_taken", 1, nullptr, [this]() {
        Check("has_pistol", gamePlayer.HasWeapon(1), "slot %d", 1);
        Check("has_launcher", gamePlayer.HasWeapon(2), "slot %d", 2);
        Check("has_armour", gamePlayer.armor > 0, "armour %d", gamePlayer.armor);
        Check("has_backpack", gamePlayer.bBackpack, "backpack %d", gamePlayer.bBackpack ? 1 : 0);
        Check("pistol_ammo", gamePlayer.GetAmmo(1) > 0, "ammo %d", gamePlayer.GetAmmo(1));
        return true;
    });
    // Through the courtyard door: its area event runs map script 2 (a
    // message, and the guards wake).
    Add("courtyard_trigger", 1200, nullptr,
        RouteToMessage({HubTile(7.5f, 3.5f), HubTile(8.5f, 3.5f), HubTile(9.6f, 3.5f)}, "$str_198"));
    // The fog and the cloud layers' height ease toward the courtyard's a
    // little every frame: a slow machine draws fewer frames per second, so
    // the view is taken a number of frames after arriving, not of ticks.
    Add("courtyard_view", 1200, nullptr, [this, since = std::make_shared<long>(-1)]() {
        if (*since < 0) {
            *since = m_frames;
        }
        if (m_frames - *since < 60 || !Shot("courtyard_view")) {
            return false;
        }
        CheckNotBlack("courtyard_frame");
        // Above the far wall: the cloud layers, not the courtyard's clear
        // colour (its fog colour) that shows where no sky is drawn.
        const regionColour sky = RegionMean(m_shot, 0.3, 0.0, 0.7, 0.06);
        const regionColour clear{118.0, 150.0, 196.0};
        Check("sky_region", sky.DistanceTo(clear) > 30.0 && sky.b >= sky.r && sky.Luma() > 60.0,
              "sky %.1f %.1f %.1f, clear colour %.0f %.0f %.0f", sky.r, sky.g, sky.b, clear.r, clear.g, clear.b);
        return true;
    });
    // The view weapon in the lower right, against the frame without it.
    Add(
        "weapon_seen", 120,
        [this]() {
            CaptureWithAndWithout(gamePlayer.Weapon(gamePlayer.currentWeapon), "view_weapon", {0.55, 0.6, 0.8, 1.0});
        },
        [this]() {
            if (m_enemyPhase != 0) {
                return false;
            }
            CheckEnemyDrawn("weapon_drawn");
            return true;
        });
    // The hub's guards sleep until the courtyard door's event wakes them,
    // and come for the player: he fights them from the door as they come,
    // the grunt first, then the spitter (it wakes later), each shot within
    // the pistol's range once it has hurt him.
    Add("fight_grunt", 3600, nullptr, Fight("demoGrunt", 1, 0.0f, 448.0f));
    Add("fight_spitter", 3600, nullptr, Fight("demoSpitter", 1, 160.0f, 448.0f));
    // A fight can end anywhere near the door: back to it first.
    Add("to_courtyard", 1200, nullptr, Route({HubTile(7.5f, 3.5f), HubTile(8.5f, 3.5f), HubTile(9.6f, 3.5f)}));
    Add("courtyard_pickups", 2400, nullptr, Collect({"spiritOrb", "lifeForce"}));
    Add("back_to_hall", 1200, nullptr, Route({HubTile(9.6f, 3.5f), HubTile(8.5f, 3.5f), HubTile(7.0f, 3.5f)}));
    Add("health_vial", 1200, nullptr, Collect({"healthVial"}));
    // The hall's exit: its area event starts a map script two seconds later.
    Add("hall_exit_trigger", 1200, nullptr,
        RouteToMessage({HubTile(3.5f, 7.0f), HubTile(3.5f, 8.5f), HubTile(3.5f, 10.5f)}, "$str_202"));
    Add("gallery", 1800, nullptr, Route({HubTile(5.0f, 10.5f), HubTile(8.5f, 10.5f)}));
    // A save in the hub by the console, before the key.
    Add(
        "hub_save", 300, []() { Cmd_Execute("savegame 1"); },
        [this]() {
            m_expect = "slot 1 saved";
            if (saveGames.SaveGameExists(1) != 1) {
                return false;
            }
            m_hubSaved = playerState::Now();
            Report("event hub saved: %s", m_hubSaved.Text().c_str());
            return true;
        });
    // The gallery's beacon greets a player who comes within 320 units of it.
    Add("beacon_greets", 1200, nullptr, RouteToMessage({HubTile(11.5f, 10.5f)}, "$str_201"));
    Add("gold_key", 1200, nullptr, Collect({"keyGold"}));
    // The key's shot, once it runs: a view from the gallery, where the key
    // was taken, toward the player holding it up, with the key's own
    // message ("Gold key") and the line saying a key was found.
    Add("key_shot", 600, nullptr, [this, since = std::make_shared<int>(-1)]() {
        SetHeld({});
        m_expect = "the key's shot";
        if (!camera.Active() || camera.CinematicState() != CINSTATE_RUNNING) {
            return false;
        }
        *since = *since < 0 ? m_tick : *since;
        if (m_tick - *since < 30 || !Shot("key_shot")) {
            return false;
        }
        zavPuppet *p = Pawn();
        const zavVec3 eye = camera.origin;
        const zavSector *sector = world.FindSector(nullptr, eye);
        const int eyeArea =
            sector != nullptr && sector->area != nullptr ? static_cast<int>(sector->area - world.Areas()) : -1;
        const zavVec3 focus = camera.Track(0).focus;
        const float off = p != nullptr ? std::hypot(focus.x - p->Origin().x, focus.y - p->Origin().y) : 1e9f;
        Check("key_shot_view", p != nullptr && eyeArea == p->AreaID() && off < 96.0f,
              "eye %.0f %.0f %.0f in area %d, the player in area %d; the shot looks at a point %.0f from him", eye.x,
              eye.y, eye.z, eyeArea, p != nullptr ? p->AreaID() : -1, off);
        Check("key_shot_messages", HudShows("$str_194") && HudShows("$str_007"),
              "the key's own message %s, the line that a key was found %s", HudShows("$str_194") ? "shown" : "missing",
              HudShows("$str_007") ? "shown" : "missing");
        CheckNotBlack("key_shot_frame");
        return true;
    });
    Add("key_warp", 3600, nullptr, [this]() {
        SetHeld({});
        m_expect = "the arena";
        return InLevel(2);
    });
    // Loaded from the arena: back in the hub, holding what was saved there.
    Add(
        "hub_load", 900,
        [this]() {
            m_loadsBefore = m_loads;
            Cmd_Execute("loadgame 1");
        },
        [this]() {
            m_expect = "the hub loaded from slot 1";
            if (m_loads <= m_loadsBefore || !InLevel(1) || Pawn() == nullptr || m_tick - m_stepStart < 60) {
                return false;
            }
            // A save made outside a save area goes on from the map's start.
            const playerState now = playerState::Now();
            const float off = std::hypot(now.origin.x - m_hubStart.x, now.origin.y - m_hubStart.y);
            Check("hub_load_state", now.SameHolding(m_hubSaved) && off < 8.0f, "loaded %s; saved %s; start %.0f %.0f",
                  now.Text().c_str(), m_hubSaved.Text().c_str(), m_hubStart.x, m_hubStart.y);
            return true;
        });
    Add("hall_exit_again", 1200, nullptr, Route({HubTile(3.5f, 7.0f), HubTile(3.5f, 8.5f), HubTile(3.5f, 10.5f)}));
    Add("gallery_again", 1800, nullptr, Route({HubTile(5.0f, 10.5f), HubTile(8.5f, 10.5f)}));
    Add("gold_key_again", 1200, nullptr, Collect({"keyGold"}));
    Add("key_warp_again", 3600, nullptr, [this]() {
        SetHeld({});
        m_expect = "the arena";
        return InLevel(2);
    });
    // After the warp's flash has faded.
    Add("arena_frame", 240, nullptr, [this]() {
        if (m_tick - m_stepStart < 120 || !Shot("arena_frame")) {
            return false;
        }
        CheckNotBlack("arena_frame");
        Check("arena_guards",
              ActorsOfType(DemoType("demoGrunt")).size() == 2 && ActorsOfType(DemoType("demoSpitter")).size() == 1,
              "grunts %zu, spitters %zu (the map has 2 and 1)", ActorsOfType(DemoType("demoGrunt")).size(),
              ActorsOfType(DemoType("demoSpitter")).size());
        m_arrivalYaw = Pawn() != nullptr ? static_cast<float>(Pawn()->Yaw()) : 0.0f;
        return true;
    });
    // A new player's bad luck: killed by the guards before the save alcove.
    // He is reborn where he can go on (the key that led here is used up),
    // and goes on from there to the credits, with no save loaded.
    Add(
        "arena_death", 6000, [this]() { m_livesBefore = gamePlayer.lives; }, DieInTheSquare());
    Add("arena_reborn", 1800, nullptr, Reborn("arena_reborn"));
    Add("arena_way_on", 4800, nullptr, [this, toKey = HubToTheKey()]() {
        if (InLevel(2)) {
            return true;
        }
        m_expect = "back to the arena by the gold key";
        toKey();
        return false;
    });
    // The guards sleep at their posts until the player comes: the entry's
    // event wakes a grunt and the spitter, met from the landing as they come,
    // the grunt first; the square's middle row the other grunt. All with the
    // pistol.
    Add("arena_entry", 600, nullptr, Route({ArenaTile(7.5f, 9.3f), ArenaTile(7.5f, 10.5f)}));
    Add("arena_grunts", 3600, nullptr, Fight("demoGrunt", 1, 0.0f, 448.0f));
    Add("arena_spitter", 3600, nullptr, Fight("demoSpitter", 1, 160.0f, 448.0f));
    Add("arena_middle", 900, nullptr, Route({ArenaTile(7.5f, 8.5f), ArenaTile(7.5f, 6.5f)}));
    Add("arena_last_grunt", 3600, nullptr, Fight("demoGrunt", 1, 0.0f, 448.0f));
    // Into the alcove beside the landing: its save area asks to save.
    Add(
        "save_area", 900, [this]() { m_bSavePromptWanted = true; },
        [this, route = Route({ArenaTile(6.5f, 10.5f), ArenaSavePoint()})]() {
            if (MenuId() == MENU_CONFIRM) {
                SetHeld({});
                return true;
            }
            if (route()) {
                m_expect = "the save prompt in the alcove";
            }
            return false;
        });
    Add("save_confirm", 300, nullptr, ChooseThen(MENU_CONFIRM, 0, MENU_SAVE));
    Add(
        "save_slot", 300, [this]() { m_bSavePromptWanted = false; },
        [this]() {
            if (saveGames.SaveGameExists(0) == 1) {
                m_saved0 = playerState::Now();
                m_savedOrigin = m_saved0.origin;
                m_savedAmmo = gamePlayer.GetAmmo(1);
                Report("event saved: %s", m_saved0.Text().c_str());
                return true;
            }
            Choose(MENU_SAVE, 0);
            return false;
        });
    // The save area's page closes by itself once the save is written.
    Add("save_closed", 300, nullptr, [this]() {
        m_expect = "the save area's page closed after the save";
        return MenuId() == -1;
    });
    // Away from the save, with shots fired, so a load has something to undo.
    Add("after_save", 900, nullptr, [this, route = Route({ArenaTile(7.5f, 10.5f)})]() {
        if (gamePlayer.currentWeapon != 1 && (m_tick % 20) == 0) {
            TapKey(SDLK_2);
        }
        const bool there = route();
        const bool spent = gamePlayer.GetAmmo(1) < m_savedAmmo;
        SetFire(gamePlayer.currentWeapon == 1 && !spent);
        if (there && spent) {
            SetFire(false);
            return true;
        }
        return false;
    });
    Add("pause_menu", 300, nullptr, [this]() {
        if (MenuId() == MENU_PAUSE) {
            return true;
        }
        if (MenuId() == -1 && (m_tick % 60) == 0) {
            TapKey(SDLK_ESCAPE);
        }
        return false;
    });
    Add("load_menu", 300, nullptr, ChooseThen(MENU_PAUSE, 1, MENU_LOAD));
    Add("load_slot", 300, nullptr, ChooseThen(MENU_LOAD, 0, MENU_CONFIRM));
    Add(
        "load_confirm", 900, [this]() { m_loadsBefore = m_loads; },
        [this, choose = ChooseThen(MENU_CONFIRM, 0, -1)]() {
            choose();
            return m_loads > m_loadsBefore && InLevel(2) && Pawn() != nullptr;
        });
    Add("loaded", 120, nullptr, [this]() {
        if (m_tick - m_stepStart < 60) {
            return false;
        }
        // A game saved in a save area goes on from the area's save point,
        // wherever in the area the player stood.
        const zavVec3 at = Pawn() != nullptr ? Pawn()->Origin() : zavVec3();
        const spot point = ArenaSavePoint();
        const float off = std::hypot(at.x - point.x, at.y - point.y);
        Check("load_position", off < 64.0f, "at %.0f %.0f, save point %.0f %.0f, saved at %.0f %.0f", at.x, at.y,
              point.x, point.y, m_savedOrigin.x, m_savedOrigin.y);
        const playerState now = playerState::Now();
        Check("load_state", now.SameHolding(m_saved0), "loaded %s; saved %s", now.Text().c_str(),
              m_saved0.Text().c_str());
        return true;
    });
    // North across the square to the exit gate, whose event rolls the credits.
    Add("exit_gate", 2400, nullptr,
        [this, route = Route(
                   {ArenaTile(7.5f, 9.5f), ArenaTile(7.5f, 5.5f), ArenaTile(7.5f, 2.5f), ArenaTile(7.5f, 1.5f)})]() {
            if ((camera.flags & CINF_CREDITS) != 0 && camera.CinematicState() == CINSTATE_RUNNING) {
                SetHeld({});
                return true;
            }
            route();
            return false;
        });
    Add("credits", 900, nullptr, [this]() {
        if (m_tick - m_stepStart < 240 || !Shot("credits")) {
            return false;
        }
        Check("credits_rising", credits.LineY(0) < zavCredits::VIRTUAL_HEIGHT, "first line at %.1f", credits.LineY(0));
        // Every health and ammunition number the HUD drew was the game's.
        Check("hud_numbers", s_hudNumbers.checked > 1000 && s_hudNumbers.firstWrong.empty(), "%d numbers drawn; %s",
              s_hudNumbers.checked,
              s_hudNumbers.firstWrong.empty() ? "all the game's" : s_hudNumbers.firstWrong.c_str());
        // Over the episode, each enemy kind hurt the player; the player's
        // weapon hurt the enemies and had one drawn in its sights (an enemy
        // may fall to another each time it is met).
        int hits = 0;
        for (const char *kind : {"demoGrunt", "demoSpitter"}) {
            Check((std::string(kind) + "_hurts").c_str(), m_blows[kind] > 0, "%d blows on the player by %s",
                  m_blows[kind], kind);
            hits += m_hitsOn[kind];
        }
        Check("enemies_hit", hits > 0, "%d hits of the player's weapon on the grunts, %d on the spitters",
              m_hitsOn["demoGrunt"], m_hitsOn["demoSpitter"]);
        Check("enemies_seen", !m_drawnOnce.empty(), "%zu enemy kinds seen drawn in the sights in a fight",
              m_drawnOnce.size());
        CheckNotBlack("credits_frame");
        // The roll's backdrop is the level seen from a camera inside it, drawn
        // all over between the bars; from outside the walls it is the bare
        // clear colour (where nothing is drawn) with a patch of wall.
        const zavVec3 eye = camera.origin;
        Check("credits_view_in_level", world.FindSector(nullptr, eye) != nullptr, "eye %.0f %.0f %.0f", eye.x, eye.y,
              eye.z);
        const zavVec3 &fog = renderScene.fogColor;
        const regionColour clear{std::floor(fog.x * 255.0), std::floor(fog.y * 255.0), std::floor(fog.z * 255.0)};
        const double bare = ShareOf(RegionPixels(m_shot, 0.0, 0.22, 1.0, 0.78), clear);
        Check("credits_backdrop_drawn", bare < 0.1, "%.0f%% of it the clear colour %.0f %.0f %.0f", bare * 100.0,
              clear.r, clear.g, clear.b);
        return true;
    });
    // The roll to its end, hurried (the game runs every tick of it, the
    // machine draws fewer frames): what stays on the screen asks for a key.
    Add(
        "credits_end", 30000, []() { s_clock->Hurry(true); },
        [this]() {
            char buf[160];
            std::snprintf(buf, sizeof(buf),
                          "the roll's end and a line asking for a key (last line at %.1f, shot state %d)",
                          credits.LineY(zavCredits::NUM_LINES - 1), camera.CinematicState());
            m_expect = buf;
            if (!playLoop.CreditsDone() || playLoop.CreditsTimer() < zavPlayLoop::CREDITS_END_WAIT + 0.5f) {
                return false;
            }
            s_clock->Hurry(false);
            if (!Shot("credits_end")) {
                return false;
            }
            // The end-of-demo line, drawn over the roll's first frames, is
            // gone before a credit line rises to it.
            Check("credits_clear_of_end_line", s_endLine.framesShown > 0 && s_endLine.firstOverlap.empty(),
                  "the end line drawn in %d frames of the roll; %s", s_endLine.framesShown,
                  s_endLine.firstOverlap.empty() ? "no credit line over it" : s_endLine.firstOverlap.c_str());
            Check("credits_end_prompt", HudShows("$str_042"), "\"%s\" %s", translation->Translate("$str_042"),
                  HudShows("$str_042") ? "shown" : "not on the screen");
            CheckNotBlack("credits_end_frame");
            return true;
        });
    // Any key then leaves for the title menu, over its own backdrop: the
    // level is left, not drawn behind it.
    Add(
        "credits_key", 600, []() { TapKey(SDLK_SPACE); },
        [this]() {
            m_expect = "the title menu with no level behind it, after a key at the credits' end";
            zavMenu *menu = menuStack.CurrentMenu();
            if (MenuId() != MENU_MAIN || runState.GameState() == GS_LEVEL || menu->fade < 1.0f ||
                !Shot("title_after_credits")) {
                return false;
            }
            const regionColour items = RegionMean(m_shot, 0.35, 0.55, 0.65, 0.9);
            const regionColour backdrop = RegionMean(m_shot, 0.0, 0.0, 1.0, 0.3);
            Check("title_after_credits", items.Luma() > backdrop.Luma() + 8.0, "items %.1f backdrop %.1f", items.Luma(),
                  backdrop.Luma());
            return true;
        });
    // Out of lives: the hub's save loaded from the title, the key taken
    // again, and the player killed in the arena until no life is left.
    Add("title_load_menu", 300, nullptr, ChooseThen(MENU_MAIN, 2, MENU_LOAD));
    Add("title_load_slot", 300, nullptr, ChooseThen(MENU_LOAD, 1, MENU_CONFIRM));
    Add(
        "title_load_confirm", 900, [this]() { m_loadsBefore = m_loads; },
        [this, choose = ChooseThen(MENU_CONFIRM, 0, -1)]() {
            m_expect = "the hub loaded from slot 1";
            choose();
            return m_loads > m_loadsBefore && InLevel(1) && Pawn() != nullptr;
        });
    Add("lives_to_key", 4800, nullptr, HubToTheKey());
    Add("lives_key_warp", 3600, nullptr, [this]() {
        SetHeld({});
        m_expect = "the arena";
        return InLevel(2);
    });
    // Two deaths leave a life each, the third none.
    for (int death = 1; death <= 3; death++) {
        const std::string n = std::to_string(death);
        Add(("lives_death_" + n).c_str(), 6000, [this]() { m_livesBefore = gamePlayer.lives; }, DieInTheSquare());
        if (death < 3) {
            Add(("lives_reborn_" + n).c_str(), 1800, nullptr, Reborn("lives_reborn_" + n));
        }
    }
    // The last life gone: the game-over picture, then, with no input, a new
    // game at the episode's start (not the arena again with no life left).
    Add("game_over", 600, nullptr, [this]() {
        m_expect = "the game-over picture after the last life";
        if (!levelState.PlayLoop().gameOver || !GameHud().GameOver()) {
            return false;
        }
        Check("game_over_lives", m_livesBefore == 0, "%d lives before the last death", m_livesBefore);
        return true;
    });
    Add(
        "game_over_new_game", 1800, [this]() { m_loadsBefore = m_loads; },
        [this]() {
            zavPuppet *p = Pawn();
            m_expect = "a new game after the game-over picture, with no input";
            // A map loaded and its level begun, its opening shot over.
            if (levelState.PlayLoop().gameOver || m_loads <= m_loadsBefore || runState.PendingState() != 0 ||
                runState.GameState() != GS_LEVEL || p == nullptr || camera.CinematicState() != CINSTATE_IDLE) {
                return false;
            }
            const size_t keys = ActorsOfType(DemoType("keyGold")).size();
            Check("game_over_new_game",
                  InLevel(1) && gamePlayer.lives == 2 && p->Health() == 100 && !gamePlayer.HasWeapon(1) && keys == 1,
                  "%s, lives %d, health %d, pistol %d, %zu gold keys lying there (a new game: the hub, 2 lives, 100 "
                  "health, no pistol, the key)",
                  hubTable.CurrentMapName().c_str(), gamePlayer.lives, p->Health(), gamePlayer.HasWeapon(1) ? 1 : 0,
                  keys);
            Check("hud_never_negative", s_hudNumbers.firstNegative.empty(), "%s",
                  s_hudNumbers.firstNegative.empty() ? "no number below zero" : s_hudNumbers.firstNegative.c_str());
            Check("hud_numbers_to_the_end", s_hudNumbers.firstWrong.empty(), "%d numbers drawn; %s",
                  s_hudNumbers.checked,
                  s_hudNumbers.firstWrong.empty() ? "all the game's" : s_hudNumbers.firstWrong.c_str());
            return true;
        });
    AddQuit();
}

// The training map, which the episode's route never enters: chosen from the
// title menu, its start's message and a frame, then a walk past the pool to
// the foot of the ramp and up it to the goal, each with its message.
void playthroughDriver::BuildTrainingScript() {
    Add("title_menu", 600, nullptr, [this]() {
        zavMenu *menu = menuStack.CurrentMenu();
        m_expect = "the title menu";
        return menu != nullptr && menu->Id() == MENU_MAIN && menu->fade >= 1.0f;
    });
    Add("training_start", 900, nullptr, [this, choose = ChooseThen(MENU_MAIN, 1, -1)]() {
        m_expect = "the training map begun, its start's message shown";
        choose();
        return runState.GameState() == GS_LEVEL && BaseName(hubTable.CurrentMapName().c_str()) == "training" &&
               Pawn() != nullptr && camera.CinematicState() == CINSTATE_IDLE && HudShows("$str_206");
    });
    Add("training_frame", 120, nullptr, [this]() {
        if (!Shot("training_frame")) {
            return false;
        }
        CheckNotBlack("training_frame");
        return true;
    });
    Add("training_ramp", 1200, nullptr,
        RouteToMessage({TrainingTile(1.5f, 6.5f), TrainingTile(3.5f, 7.5f), TrainingTile(4.5f, 8.5f)}, "$str_207"));
    Add("training_goal", 1200, nullptr,
        RouteToMessage({TrainingTile(7.0f, 8.5f), TrainingTile(9.5f, 8.5f), TrainingTile(11.5f, 7.5f)}, "$str_209"));
    AddQuit();
}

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
    const std::string map = runState.GameState() == GS_LEVEL ? hubTable.CurrentMapName().c_str() : "";
    if (map != m_lastMap) {
        Report("map %s", map.c_str());
        m_lastMap = map;
    }
}

playthroughDriver s_driver;

}  // namespace

void Playthrough_Run(const std::vector<std::string> &args, const std::string &reportPath, playthroughMode mode,
                     uint32_t seedTicks, int extraDraws) {
    s_report = std::fopen(reportPath.c_str(), "w");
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
        s_clock = &clock;
    }
    s_driver.Install(mode, extraDraws);
    Program_Main(static_cast<int>(all.size()), argv.data());
    std::_Exit(3);
}
