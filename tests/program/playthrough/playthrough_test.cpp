// The demo episode played by the real program on the display (Xvfb in CI),
// with OpenAL Soft's null device. The program runs in a child process,
// started as main starts it; a driver inside it plays with scripted SDL input
// counted in ticks and writes a report of its steps, checks and measurements
// (playthroughDriver.h). The smoke run drives the real window with xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "game/menu/menu.h"
#include "playthroughDriver.h"
#include "support/childProcess.h"
#include "support/ownXServer.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/textFile.h"
#include "support/waitUntil.h"

#ifndef ZAV_GAME_PAK
#error "ZAV_GAME_PAK must name the generated package"
#endif
#ifndef ZAV_INTRO_MOVIE
#error "ZAV_INTRO_MOVIE must name the generated intro movie"
#endif

namespace {

// The longest wait on a whole game: under the file's CTest timeout (600 s,
// tests/CMakeLists.txt), so that the guard names what never came first.
constexpr int PLAY_GUARD_SECONDS = 540;

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

bool HaveCommand(const char *name) {
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return zavTest::RunCommand(cmd) == 0;
}

// A display of the run's own when Xvfb is there: another test's window on a
// shared display would take the keyboard focus or a click.
class OwnDisplay {
public:
    bool Start() {
        if (!HaveCommand("Xvfb")) {
            return false;
        }
        m_number = m_server.Start();
        return !m_number.empty();
    }
    // The display for the next child started.
    void Use() {
        if (!m_number.empty()) {
            setenv("DISPLAY", m_number.c_str(), 1);
        }
    }
    void Stop() { m_server.Stop(); }

private:
    zavTest::OwnXServer m_server;
    std::string m_number;
};

// One run of the program: its own display, folder and report.
class gameRun {
public:
    // False (with the reason) when it cannot be set up.
    std::string Prepare() {
        const char *display = std::getenv("DISPLAY");
        if (!m_display.Start() && (display == nullptr || display[0] == '\0')) {
            return "no DISPLAY";
        }
        m_scratch = std::make_unique<zavScratchDir>("zavplay");
        if (!m_scratch->Made()) {
            return "no temporary folder";
        }
        m_dir = m_scratch->Path();
        m_base = m_dir + "/base";
        if (mkdir(m_base.c_str(), 0755) != 0 || mkdir((m_base + "/movies").c_str(), 0755) != 0) {
            return "cannot make " + m_base;
        }
        const std::string copy = std::string("cp '") + ZAV_GAME_PAK + "' '" + m_base + "/game.zpf' && cp '" +
                                 ZAV_INTRO_MOVIE + "' '" + m_base + "/movies/'";
        if (zavTest::RunCommand(copy) != 0) {
            return "cannot copy the package";
        }
        m_report = m_dir + "/report.txt";
        return "";
    }
    // Stops what runs and removes the folder (ZAV_KEEP_SCRATCH=1 keeps it).
    void Finish() {
        m_child.Kill();
        m_display.Stop();
        m_scratch.reset();
    }

    // The program in a child process, in its folder (where its logs go), on
    // its own display, with a small window so software rendering stays cheap.
    void Start(playthroughMode mode, std::vector<std::string> extra, uint32_t seed = PLAYTHROUGH_SEED,
               int extraDraws = 0) {
        std::vector<std::string> args = {"zav", "-basepath", m_base};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const char *s : {"-setvar", "v_windowed", "1", "v_width", "480", "v_height", "270", "cl_maxfps", "15"}) {
            args.push_back(s);
        }
        m_display.Use();
        ASSERT_TRUE(m_child.Start(m_dir, [&] {
            // SIGTERM must reach SDL, which turns it into a window close.
            unsetenv("SDL_NO_SIGNAL_HANDLERS");
            // Software rendering on one worker, so the run is bounded in CPU.
            setenv("LP_NUM_THREADS", "1", 0);
            Playthrough_Run(args, m_report, mode, seed, extraDraws);
        }));
    }

    bool Running() { return m_child.Running(); }

    // The child's exit code; -1 when it did not exit on its own. A whole
    // episode takes minutes under the sanitizers: the guard is the longest
    // that still fails before CTest's timeout for the file (600 s).
    int Wait(const std::string &what = "the game to end") { return m_child.WaitExitCode(what, PLAY_GUARD_SECONDS); }

    std::vector<std::string> ReportLines() const { return Lines(ReadAll(m_report)); }
    pid_t Pid() const { return m_child.Pid(); }

    OwnDisplay m_display;
    std::string m_dir, m_base, m_report;

private:
    std::unique_ptr<zavScratchDir> m_scratch;
    zavTest::ChildProcess m_child;
};

class PlaythroughFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = m_run.Prepare();
        if (why == "no DISPLAY") {
            ZAV_SKIP() << "no DISPLAY: run the tests under Xvfb";
        }
        ASSERT_EQ(why, "");
        m_dir = m_run.m_dir;
        m_base = m_run.m_base;
    }
    void TearDown() override { m_run.Finish(); }

    void Start(playthroughMode mode, std::vector<std::string> extra, uint32_t seed = PLAYTHROUGH_SEED,
               int extraDraws = 0) {
        m_run.Start(mode, std::move(extra), seed, extraDraws);
    }
    int Wait(const std::string &what = "the game to end") { return m_run.Wait(what); }
    std::vector<std::string> ReportLines() const { return m_run.ReportLines(); }

    gameRun m_run;
    std::string m_dir, m_base;
};

// The steps of the scripted run, in order.
const char *const STEPS[] = {
    "intro_movie",
    "title_menu",
    "new_game",
    "hub_frame",
    "hud_visible",
    "hall_pickups",
    "hall_pickups_taken",
    "courtyard_trigger",
    "courtyard_view",
    "weapon_seen",
    "fight_grunt",
    "fight_spitter",
    "to_courtyard",
    "courtyard_pickups",
    "back_to_hall",
    "health_vial",
    "hall_exit_trigger",
    "gallery",
    "hub_save",
    "gold_key",
    "key_shot",
    "key_warp",
    "hub_load",
    "hall_exit_again",
    "gallery_again",
    "gold_key_again",
    "key_warp_again",
    "arena_frame",
    // Killed before the save alcove, then on to the credits.
    "arena_death",
    "arena_reborn",
    "arena_way_on",
    "arena_entry",
    "arena_grunts",
    "arena_spitter",
    "arena_middle",
    "arena_last_grunt",
    "save_area",
    "save_confirm",
    "save_slot",
    "save_closed",
    "after_save",
    "pause_menu",
    "load_menu",
    "load_slot",
    "load_confirm",
    "loaded",
    "exit_gate",
    "credits",
    // The roll to its end, and a key to the title.
    "credits_end",
    "credits_key",
    // Out of lives, and the new game after game over.
    "title_load_menu",
    "title_load_slot",
    "title_load_confirm",
    "lives_to_key",
    "lives_key_warp",
    "lives_death_1",
    "lives_reborn_1",
    "lives_death_2",
    "lives_reborn_2",
    "lives_death_3",
    "game_over",
    "game_over_new_game",
    "quit",
};

using Playthrough = PlaythroughFixture;

// Every "digest" line of a report: step, tick and the game's state.
std::vector<std::string> Digests(const std::vector<std::string> &report) {
    std::vector<std::string> out;
    for (const std::string &l : report) {
        if (StartsWith(l, "digest ")) {
            out.push_back(l);
        }
    }
    return out;
}

// A number from the environment (decimal or 0x hex), or the fallback when
// the variable is unset.
unsigned long NumberFromEnv(const char *name, unsigned long fallback) {
    const char *text = std::getenv(name);
    if (text == nullptr || text[0] == '\0') {
        return fallback;
    }
    char *end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 0);
    EXPECT_TRUE(end != nullptr && *end == '\0') << name << "=" << text << " is not a number";
    return n;
}

// Every step of a report, in order, and no failed check.
void ExpectStepsPassed(const std::vector<std::string> &report, const std::vector<const char *> &steps) {
    size_t next = 0;
    for (const std::string &l : report) {
        if (StartsWith(l, "step ") && next < steps.size() &&
            StartsWith(l, (std::string("step ") + steps[next] + " ").c_str())) {
            next++;
        }
        if (StartsWith(l, "check ")) {
            EXPECT_EQ(l.find(" FAIL "), std::string::npos) << l;
        }
    }
    EXPECT_EQ(next, steps.size()) << "stopped before step " << (next < steps.size() ? steps[next] : "");
    EXPECT_FALSE(report.empty() || report.back() != "end passed") << (report.empty() ? "" : report.back());
}

// What a crash report a run left under its base path says (its opening
// lines, the signal and the place, and its backtrace), if there is one: a
// crash seen once in many runs is then known by where it happened.
std::string CrashReportHead(const std::string &base) {
    const std::vector<std::string> lines = Lines(ReadAll(base + "/CRASHLOG.TXT"));
    std::string head;
    bool backtrace = false;
    size_t traced = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        backtrace = backtrace || StartsWith(lines[i], "Backtrace:");
        if (i < 16 || (backtrace && traced++ < 40)) {
            head += "  CRASHLOG.TXT: " + lines[i] + "\n";
        }
    }
    return head;
}

// The seed of the game played: ZAV_PLAYTHROUGH_SEED (the timer's tick count)
// or the episode's own.
uint32_t SeedToPlay() { return static_cast<uint32_t>(NumberFromEnv("ZAV_PLAYTHROUGH_SEED", PLAYTHROUGH_SEED)); }

// Random numbers drawn as each level starts, beyond the game's own
// (ZAV_PLAYTHROUGH_DRAWS, 0 when unset): the same seed, another course.
int DrawsToAdd() { return static_cast<int>(std::min(NumberFromEnv("ZAV_PLAYTHROUGH_DRAWS", 0), 1000ul)); }

// The camera shots on the route, each of which must hold the player while
// he pushes to walk and fire: the hub's opening, the key's, the reborn
// shot and the credits.
const char *const SHOTS_THAT_HOLD[] = {"scripted", "key", "reborn", "credits"};

// The episode, played twice at once with the same input: one fixed game, so
// the two runs agree step by step; then every step and check of the first.
// Another seed plays another game the driver must win just the same.
TEST_F(Playthrough, TheEpisodeFromTitleToExit) {
    const uint32_t seed = SeedToPlay();
    const int draws = DrawsToAdd();
    std::cout << "seed " << seed << " draws " << draws << "\n";
    SCOPED_TRACE("ZAV_PLAYTHROUGH_SEED=" + std::to_string(seed) + " ZAV_PLAYTHROUGH_DRAWS=" + std::to_string(draws));
    // ZAV_PLAYTHROUGH_ONCE=1 plays one run alone, for many seeds in less time
    // (tools/playthroughSeeds.sh); the two runs' agreement is then not tried.
    const bool once = NumberFromEnv("ZAV_PLAYTHROUGH_ONCE", 0) != 0;
    gameRun second;
    if (!once) {
        ASSERT_EQ(second.Prepare(), "");
    }
    Start(PLAYTHROUGH_SCRIPTED, {}, seed, draws);
    if (!once) {
        second.Start(PLAYTHROUGH_SCRIPTED, {}, seed, draws);
    }
    const int status = Wait();
    const int secondStatus = once ? 0 : second.Wait();
    const std::vector<std::string> report = ReportLines();
    const std::vector<std::string> again = once ? Digests(report) : second.ReportLines();
    // A second run that failed says why: its failed checks and its log's end,
    // which go with its folder.
    if (!once && secondStatus != 0) {
        std::string why;
        for (const std::string &l : again) {
            if (l.find(" FAIL ") != std::string::npos) {
                why += "  " + l + "\n";
            }
        }
        for (const char *log : {"/stdout.txt", "/stderr.txt"}) {
            const std::vector<std::string> lines = Lines(ReadAll(second.m_dir + log));
            for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); i++) {
                why += std::string("  ") + (log + 1) + ": " + lines[i] + "\n";
            }
        }
        ADD_FAILURE() << "the second run ended with status " << secondStatus << ":\n"
                      << why << CrashReportHead(second.m_base);
    }
    second.Finish();
    // The measurements, for the benchmarks; the per-step digests on request,
    // to compare two builds that must play the same game.
    const char *printDigests = std::getenv("ZAV_PLAYTHROUGH_DIGESTS");
    const bool withDigests = printDigests != nullptr && printDigests[0] != '\0' && printDigests[0] != '0';
    for (const std::string &l : report) {
        if (StartsWith(l, "metric ") || StartsWith(l, "event ") || StartsWith(l, "check ") ||
            (withDigests && StartsWith(l, "digest "))) {
            std::cout << l << "\n";
        }
    }
    const std::vector<std::string> a = Digests(report), b = Digests(again);
    for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
        const std::string first = i < a.size() ? a[i] : "(no more steps)";
        const std::string other = i < b.size() ? b[i] : "(no more steps)";
        if (first != other) {
            ADD_FAILURE() << "the two runs of one fixed game differ at step " << i << ":\n  " << first << "\n  "
                          << other;
            break;
        }
    }
    EXPECT_GT(a.size(), 0u);
    ExpectStepsPassed(report, std::vector<const char *>(std::begin(STEPS), std::end(STEPS)));
    for (const char *kind : SHOTS_THAT_HOLD) {
        const std::string held = std::string("check shot_holds_") + kind + " ok ";
        EXPECT_TRUE(std::any_of(report.begin(), report.end(),
                                [&](const std::string &l) { return StartsWith(l, held.c_str()); }))
            << "no " << kind << " shot was tried with walk and fire held";
    }
    EXPECT_EQ(status, 0) << CrashReportHead(m_base);
    EXPECT_EQ(secondStatus, 0);

    // The log of a whole run and its orderly quit.
    const std::string log = ReadAll(m_dir + "/stdout.txt");
    EXPECT_NE(log.find("Running game session"), std::string::npos);
    EXPECT_NE(log.find("Shutting down SDL"), std::string::npos);
    // The configuration written at the quit: commands only, nothing the run
    // changed for a moment left behind.
    const std::string config = ReadAll(m_base + "/config.cfg");
    ASSERT_FALSE(config.empty());
    for (const std::string &l : Lines(config)) {
        EXPECT_TRUE(l.empty() || StartsWith(l, "bind ") || StartsWith(l, "seta ")) << l;
    }
    EXPECT_NE(config.find("seta hud_opacity \"255\""), std::string::npos);
    struct stat st;
    EXPECT_NE(stat((m_base + "/config.cfg.tmp").c_str(), &st), 0);
}

// The training map, which the episode never enters: chosen from the title
// menu, a short walk to the foot of its ramp and up to its goal, each with
// its message, then a window close.
using PlaythroughTraining = PlaythroughFixture;

TEST_F(PlaythroughTraining, AWalkFromTheTitleToTheGoal) {
    Start(PLAYTHROUGH_TRAINING, {"-skipintromovies"});
    const int status = Wait();
    const std::vector<std::string> report = ReportLines();
    for (const std::string &l : report) {
        if (StartsWith(l, "check ")) {
            std::cout << l << "\n";
        }
    }
    ExpectStepsPassed(report,
                      {"title_menu", "training_start", "training_frame", "training_ramp", "training_goal", "quit"});
    EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------------------
// The smoke run: real X input through xdotool.

class PlaythroughSmoke : public PlaythroughFixture {
protected:
    void SetUp() override {
        if (!HaveCommand("xdotool")) {
            ZAV_SKIP() << "no xdotool";
        }
        PlaythroughFixture::SetUp();
    }
    // Waits for a report line starting with the text while the program
    // runs; the line, or "" when the program ended first.
    std::string WaitFor(const std::string &prefix) {
        std::string found;
        zavTest::WaitUntil([&] { return !(found = Newest(prefix, true)).empty(); }, [this] { return m_run.Running(); },
                           "a report line \"" + prefix + "...\"", std::chrono::milliseconds(100));
        return found;
    }
    // Waits until the newest line of a kind ("selected ") reads as wanted
    // while the program runs; true when it does.
    bool WaitForNewest(const std::string &kind, const std::string &wanted) {
        return zavTest::WaitUntil([&] { return Newest(kind, false) == wanted; }, [this] { return m_run.Running(); },
                                  "the newest report line \"" + kind + "...\" to read \"" + wanted + "\"",
                                  std::chrono::milliseconds(100));
    }
    // The first (or newest) report line starting with the text, or "".
    std::string Newest(const std::string &prefix, bool first) const {
        std::string line;
        for (const std::string &l : ReportLines()) {
            if (StartsWith(l, prefix.c_str())) {
                line = l;
                if (first) {
                    break;
                }
            }
        }
        return line;
    }
    int Xdo(const std::string &args) { return zavTest::RunCommand("xdotool " + args + " >/dev/null 2>&1"); }
};

TEST_F(PlaythroughSmoke, RealKeysAndClicksReachTheMenus) {
    Start(PLAYTHROUGH_OBSERVE, {"-skipintromovies"});
    ASSERT_NE(WaitFor("menu 0"), "") << "no title menu";
    const std::string training = WaitFor("item 1 ");
    ASSERT_NE(training, "");
    // The game's window (by its title) gets the keyboard, as from a click on
    // it: there is no window manager to give it.
    ASSERT_EQ(Xdo("search --name 'Halvo EX' windowfocus"), 0);
    ASSERT_EQ(Xdo("key Down"), 0);
    EXPECT_NE(WaitFor("selected 1"), "") << "a key tap did not move the selection";
    // The pointer moves the highlight: onto "Load game", then back onto
    // "Training", where a click (press and release together) chooses it.
    const std::string load = WaitFor("item 2 ");
    ASSERT_NE(load, "");
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(load.c_str(), "item 2 %d %d", &x, &y), 2);
    ASSERT_EQ(Xdo("search --name 'Halvo EX' mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y)), 0);
    EXPECT_TRUE(WaitForNewest("selected ", "selected 2")) << "the pointer did not move the highlight";
    ASSERT_EQ(std::sscanf(training.c_str(), "item 1 %d %d", &x, &y), 2);
    ASSERT_EQ(Xdo("search --name 'Halvo EX' mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y)), 0);
    EXPECT_TRUE(WaitForNewest("selected ", "selected 1")) << "the pointer did not move the highlight back";
    ASSERT_EQ(Xdo("click 1"), 0);
    EXPECT_NE(WaitFor("map maps/training.map"), "") << "the click did not start the training map";
    // Escape pauses play, once the level's start has faded in (a key
    // before that is the start's, not the menu's): the key again until then.
    // A second apart, so that the menu a key opened is in the report before
    // the next key (which would close it) as a rule; a line once there is found.
    const bool paused = zavTest::WaitUntil([&] { return !Newest("menu 3", true).empty() || Xdo("key Escape") != 0; },
                                           [this] { return m_run.Running(); },
                                           "the pause menu (\"menu 3\") after Escape", std::chrono::milliseconds(1000));
    EXPECT_TRUE(paused && !Newest("menu 3", true).empty()) << "Escape did not open the pause menu";
    // A window close (SIGTERM becomes one) quits in order.
    kill(m_run.Pid(), SIGTERM);
    EXPECT_EQ(Wait(), 0);
}

// The title as a player who used the mouse, then the keys, sees it: no
// pointer until he moves it; moved onto "Options" it lights it; Up lights
// "Load game" and hides it; a click where it rests only shows it again, and
// Enter opens what the keys lit.
TEST_F(PlaythroughSmoke, AHiddenPointerDoesNotChooseOnTheTitle) {
    Start(PLAYTHROUGH_OBSERVE, {"-skipintromovies"});
    ASSERT_NE(WaitFor("menu " + std::to_string(MENU_MAIN)), "") << "no title menu";
    const std::string options = WaitFor("item 3 ");
    ASSERT_NE(options, "");
    ASSERT_NE(WaitFor("faded " + std::to_string(MENU_MAIN)), "") << "the title never faded in";
    ASSERT_NE(WaitFor("pointer "), "") << "no frame reported";
    EXPECT_EQ(Newest("pointer drawn", true), "") << "the pointer was drawn before the mouse moved";

    ASSERT_EQ(Xdo("search --name 'Halvo EX' windowfocus"), 0);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(options.c_str(), "item 3 %d %d", &x, &y), 2);
    ASSERT_EQ(Xdo("search --name 'Halvo EX' mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y)), 0);
    ASSERT_TRUE(WaitForNewest("selected ", "selected 3")) << "the pointer did not light \"Options\"";
    ASSERT_TRUE(WaitForNewest("pointer ", "pointer drawn")) << "the moved pointer is not drawn";

    ASSERT_EQ(Xdo("key Up"), 0);
    ASSERT_TRUE(WaitForNewest("selected ", "selected 2")) << "Up did not light \"Load game\"";
    ASSERT_TRUE(WaitForNewest("pointer ", "pointer hidden")) << "a key left the pointer drawn";

    // The click on the hidden pointer shows it, nothing more.
    const std::string title = "menu " + std::to_string(MENU_MAIN);
    ASSERT_EQ(Xdo("click 1"), 0);
    ASSERT_TRUE(zavTest::WaitUntil(
        [&] { return Newest("pointer ", false) == "pointer drawn" || Newest("menu ", false) != title; },
        [this] { return m_run.Running(); }, "the pointer shown or a page opened", std::chrono::milliseconds(100)));
    ASSERT_EQ(Newest("menu ", false), title) << "the click on the hidden pointer chose an item";
    ASSERT_EQ(Xdo("key Return"), 0);
    ASSERT_TRUE(zavTest::WaitUntil([&] { return Newest("menu ", false) != title; }, [this] { return m_run.Running(); },
                                   "a page opened from the title", std::chrono::milliseconds(100)));
    EXPECT_EQ(Newest("menu ", false), "menu " + std::to_string(MENU_LOAD))
        << "Enter after the hidden click opened another page than Load (Options is menu " << MENU_OPTIONS << ")";
    kill(m_run.Pid(), SIGTERM);
    EXPECT_EQ(Wait(), 0);
}

// ---------------------------------------------------------------------------
// Every console command in the configuration files read at start-up: a mod's
// default.cfg, a mod's gpu_safemode.cfg (the one llvmpipe's vendor,
// "Mesa/X.org", picks) and the player's config.cfg. A configuration file holds
// settings: bind and seta lines, and variable lines. Any other command needs
// what is not there yet (the renderer, the game, a level) and is skipped with
// a warning naming the file and the line, while the settings around it apply.

// The console's commands as docs/console.md lists them.
std::vector<std::string> DocumentedCommands() {
    std::vector<std::string> names;
    bool inTable = false;
    for (const std::string &line : Lines(ReadAll(std::string(ZAV_SOURCE_DIR) + "/docs/console.md"))) {
        if (StartsWith(line, "## ")) {
            inTable = line == "## Commands";
        } else if (inTable && StartsWith(line, "| `")) {
            names.push_back(line.substr(3, line.find('`', 3) - 3));
        }
    }
    return names;
}

// What a player would type after each command that takes something.
const std::map<std::string, std::string> ARGUMENTS = {
    {"bugit", "cfgbug"},
    {"bugitgo", "0 0 0 0 0 0 0"},
    {"buildvis", "maps/hub.map"},
    {"call", "main"},
    {"callfile", "scripts/main.txt main"},
    {"convertobj", "cfg.obj"},
    {"exportanimobj", "models/actors/grunt.bin"},
    {"exportobj", "models/actors/grunt.bin"},
    {"gamespeed", "0.5"},
    {"loadgame", "1"},
    {"makesprite", "sprites cfgsheet"},
    {"map", "maps/hub.map"},
    {"puke", "1"},
    {"savegame", "1"},
    {"showmenu", "1"},
    {"spawnfx", "fx/muzzle_flash.zfx"},
    {"testcinematic", "1"},
    {"testmusic", "music/training.ogg"},
    {"testsoundshader", "sounds/shaders/cfg.zsnd"},
    {"warpboss", "1"},
    {"warpcheat", "1"},
    {"weapon", "1"},
};

// The setting commands, by what a configuration file is.
const std::set<std::string> SETTING_COMMANDS = {"bind", "seta", "unbind"};

// A documented command in a configuration file: its name and its line.
struct configCommand {
    std::string name;
    int line;
};

class StartConfigs : public PlaythroughFixture {
protected:
    // A configuration of settings with every other documented command
    // between them, one to a line. After each command comes a word no
    // program has, named for it ("cfgread_map"): its warning shows how far
    // the file was read when a start ends early.
    std::string Configuration(const std::string &mark, std::vector<configCommand> &commands) {
        std::vector<std::string> lines = {"bind f7 \"" + mark + "\"", "bind f8 \"cfgdrop\""};
        commands.clear();
        for (const std::string &name : DocumentedCommands()) {
            if (SETTING_COMMANDS.count(name) == 0) {
                const auto args = ARGUMENTS.find(name);
                lines.push_back(name + (args != ARGUMENTS.end() ? " " + args->second : ""));
                commands.push_back({name, static_cast<int>(lines.size())});
                lines.push_back("cfgread_" + name);
            }
        }
        for (const char *setting : {"seta g_headbob \"0\"", "g_turnbob 0", "unbind f8 cfgdrop"}) {
            lines.push_back(setting);
        }
        std::string text;
        for (const std::string &l : lines) {
            text += l + "\n";
        }
        return text;
    }

    bool Logged(const std::vector<std::string> &texts) const {
        return zavTest::LogHasLine(m_dir + "/stdout.txt", 0, texts);
    }

    // The command whose line was read last before the start ended.
    std::string EndedIn(const std::string &file, const std::vector<configCommand> &commands) const {
        std::string last = "(none of them: the start ended before " + file + " or after it)";
        for (const configCommand &c : commands) {
            if (!Logged({"Unknown command: cfgread_" + c.name})) {
                return c.name + " (" + file + ", line " + std::to_string(c.line) + ")";
            }
        }
        return last;
    }

    // One start to the title menu and a SIGTERM; then the warnings of the
    // skipped commands and the settings kept in config.cfg.
    void StartToTitleAndQuit(const std::string &file, const std::string &mark,
                             const std::vector<configCommand> &commands) {
        SCOPED_TRACE(file);
        // What the start before left must not answer for this one.
        for (const char *name : {"/report.txt", "/stdout.txt", "/stderr.txt"}) {
            std::filesystem::remove(m_dir + name);
        }
        Start(PLAYTHROUGH_OBSERVE, {"-skipintromovies"});
        const bool title = zavTest::WaitUntil([&] { return HasReportLine("menu 0"); }, [&] { return m_run.Running(); },
                                              "the title menu (\"menu 0\" in the report)");
        const std::string log = ReadAll(m_dir + "/stdout.txt");
        EXPECT_TRUE(title) << "the start did not reach the title menu; it ended in " << EndedIn(file, commands)
                           << "; the log's end:\n"
                           << log.substr(log.size() > 1500 ? log.size() - 1500 : 0) << ReadAll(m_dir + "/stderr.txt");
        if (m_run.Running()) {
            kill(m_run.Pid(), SIGTERM);
        }
        EXPECT_EQ(Wait(), 0) << "the program did not quit cleanly on SIGTERM";
        const std::string errors = ReadAll(m_dir + "/stderr.txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;

        std::vector<std::string> notSkipped;
        for (const configCommand &c : commands) {
            if (!Logged({file + ", line " + std::to_string(c.line) + ": " + c.name + " skipped"})) {
                notSkipped.push_back(c.name);
            }
        }
        EXPECT_TRUE(notSkipped.empty()) << notSkipped.size() << " commands of " << file
                                        << " ran or were not warned of, the first: " << notSkipped.front();
        for (const std::string &name : SETTING_COMMANDS) {
            EXPECT_FALSE(Logged({file + ", line ", ": " + name + " skipped"})) << name;
        }
        const std::string config = ReadAll(m_base + "/config.cfg");
        for (const std::string &kept :
             {"bind f7 \"" + mark + "\"", std::string("seta g_headbob \"0\""), std::string("seta g_turnbob \"0\"")}) {
            EXPECT_NE(config.find(kept + "\n"), std::string::npos) << "config.cfg lacks " << kept << ":\n" << config;
        }
        EXPECT_EQ(config.find("cfgdrop"), std::string::npos) << "the unbind line did not apply:\n" << config;
        EXPECT_FALSE(std::filesystem::exists(m_base + "/config.cfg.new")) << "config.cfg was taken as read in part";
    }

    bool HasReportLine(const std::string &line) const {
        for (const std::string &l : ReportLines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(StartConfigs, EveryCommandInAConfigurationAtStartUp) {
    std::vector<configCommand> commands;
    const std::string text = Configuration("cfgmark_default", commands);
    // The list is the documentation's: a handful would mean it was misread.
    ASSERT_GT(commands.size(), 80u);

    const std::string mod = m_base + "/mods/cfgmod.zpf";
    ASSERT_TRUE(WriteZip(mod, {{"default.cfg", text}}));
    StartToTitleAndQuit("default.cfg", "cfgmark_default", commands);

    // The graphics file a first start reads, from a mod.
    std::filesystem::remove(m_base + "/config.cfg");
    ASSERT_TRUE(WriteZip(mod, {{"gpu_safemode.cfg", Configuration("cfgmark_gpu", commands)}}));
    StartToTitleAndQuit("gpu_safemode.cfg", "cfgmark_gpu", commands);

    // The player's own: read back and written again with every setting.
    std::filesystem::remove(mod);
    std::ofstream(m_base + "/config.cfg") << Configuration("cfgmark_player", commands);
    StartToTitleAndQuit("config.cfg", "cfgmark_player", commands);
}

// A crash after the start-up has fixed the base path leaves its report there,
// as everything else the game writes, not beside the executable.
using ProgramCrash = PlaythroughFixture;

TEST_F(ProgramCrash, ACrashReportGoesUnderTheBasePath) {
    Start(PLAYTHROUGH_FAULT, {"-skipintromovies"});
    const std::string fault = "fault at the title menu in process " + std::to_string(m_run.Pid());
    EXPECT_EQ(Wait(), 1);
    const std::string report = ReadAll(m_base + "/CRASHLOG.TXT");
    EXPECT_NE(report.find("Exception: " + fault), std::string::npos)
        << "no report of the fault under the base path:\n"
        << report.substr(0, 500) << ReadAll(m_dir + "/stderr.txt");
    EXPECT_NE(ReadAll(m_dir + "/stderr.txt").find("Exception caught in main: see CRASHLOG.TXT for info"),
              std::string::npos);
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    const std::string beside = std::filesystem::path(exe).parent_path() / "CRASHLOG.TXT";
    EXPECT_EQ(ReadAll(beside).find(fault), std::string::npos) << "the report went beside the executable: " << beside;
}

}  // namespace
