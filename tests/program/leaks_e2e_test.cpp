// The built program on the generated package, quit at the title and in the
// hub, by the console's "quit" and by SIGTERM, and with a mod's scripts that
// nest spawns in spawns and make an effect as the scripts shut down: every
// quit ends with exit code 0. In the sanitizer build the program's leak check runs at that exit (on,
// with the third-party suppressions of tests/lsan.supp, whatever the test's
// own options): a block of ours left behind is a report in the program's
// stderr.txt, printed here, and a failed exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

// An environment variable set for the program started meanwhile, then put back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : m_name(name) {
        if (const char *old = std::getenv(name)) {
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

std::string EnvOr(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

class Leaks : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    std::string Log() const { return ReadAll(m_run + "/stdout.txt"); }
    std::string Errors() const { return ReadAll(m_run + "/stderr.txt"); }
    bool WaitForLine(size_t from, const std::string &text) {
        return zavTest::WaitUntil([&] { return zavTest::LogHasLine(m_run + "/stdout.txt", from, {text}); },
                                  [this] { return m_program.Running(); }, "\"" + text + "\" in the log");
    }
    void Type(const std::string &text) { m_program.TypeLine(text); }

    zavTest::ProgramWindow m_program;
    zavScratchDir m_scratch{"zavleaks"};
    std::string m_run;
};

TEST_F(Leaks, AQuitAtTheTitleOrInTheHubLeavesNothingBehind) {
    const std::string why = m_program.Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_scratch.Made());
    const struct {
        const char *name;
        std::vector<std::string> args;
        bool signal;      // SIGTERM, else the console's "quit"
        bool modScripts;  // a mod's core scripts that make things at their start and end
    } cases[] = {
        {"title-console", {}, false, false},
        {"title-sigterm", {}, true, false},
        {"hub-console", {"-runmap", "maps/hub.map", "-setvar", "developer", "1"}, false, false},
        {"hub-sigterm", {"-runmap", "maps/hub.map", "-setvar", "developer", "1"}, true, false},
        {"title-mod-scripts", {}, false, true},
    };
    // The program's own leak check, whatever the test was started with; the
    // exit code stays the one the program chose when nothing leaks.
    const ScopedEnv asan("ASAN_OPTIONS", EnvOr("ASAN_OPTIONS", "abort_on_error=1") + ":detect_leaks=1");
    const ScopedEnv lsan("LSAN_OPTIONS", std::string("suppressions=") + ZAV_SOURCE_DIR + "/tests/lsan.supp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = m_scratch.Path() + "/" + c.name;
        const std::string base = dir + "/base";
        m_run = dir + "/run";
        for (const std::string &d : {base, m_run}) {
            ASSERT_TRUE(std::filesystem::create_directories(d)) << d;
        }
        WriteAll(base + "/game.zpf", ReadAll(m_program.pak));
        if (c.modScripts) {
            ASSERT_TRUE(std::filesystem::create_directories(base + "/mods"));
            // An effect spawned as the scripts shut down, and spawns nested
            // in spawns as deep as scripts may go.
            ASSERT_TRUE(WriteZip(base + "/mods/smoke.zpf",
                                 {{"scripts/main.txt", R"(
class Smoker {
    ~Smoker() { Game.SpawnFx("fx/flesh_hit.zfx", zVec3(1, 2, 3), 0); }
}
Smoker @keptSmoker = Smoker();
class Breeder : ScriptObject {
    Breeder(zActor @a) { ActorFactory.Spawn("breeder", 0, 0, 0, 0); }
    void OnTick() {}
    void OnSpawn() {}
}
void main(void) {
    ActorFactory.Spawn("breeder", 0, 0, 0, 0);
    Game.ShowMainMenu();
}
)"},
                                  {"defs/actors/breeder.txt", "breeder 900 { scriptClass \"Breeder\" }\n"}}));
        }
        std::vector<std::string> args = {"-skipintromovies", "-window", "-width", "480", "-height", "270"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(m_program.Start(m_run, base, args));
        ASSERT_TRUE(m_program.WaitForWindow()) << Log() << Errors();
        if (!c.args.empty()) {
            // In the hub: its level has started (a developer line), so what
            // the level holds is there at the quit.
            ASSERT_TRUE(WaitForLine(0, "zavPlayLoop::Start: maps/hub.map started")) << Log() << Errors();
        }
        // The console answers once the game runs its ticks, its menus made.
        m_program.keyboard.Tap('`');
        const size_t from = Log().size();
        Type("zzleakmark");
        ASSERT_TRUE(WaitForLine(from, "Unknown command: zzleakmark")) << Log() << Errors();
        if (c.signal) {
            ASSERT_TRUE(m_program.Running()) << "the program ended before SIGTERM";
            m_program.Signal(SIGTERM);
        } else {
            Type("quit");
        }
        const int status = m_program.WaitForExit();
        const std::string errors = Errors();
        const bool leaked = errors.find("LeakSanitizer") != std::string::npos;
        EXPECT_FALSE(leaked) << "the program's stderr.txt:\n" << errors;
        const std::string log = Log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status << "\nthe log's end:\n"
            << log.substr(log.size() > 2000 ? log.size() - 2000 : 0) << "\nstderr.txt:\n"
            << (leaked ? "(the leak report above)" : errors);
        m_program.Kill();
    }
}

// A class of a mod's core module whose OnEndLevel spawns 300 enemies, each
// crying out, and plays a sound, over two map changes: each cry held its
// enemy past the level's end, and the quit's heap purge, which runs no
// destructors, lost what each enemy owned (its footstep names among them).
TEST_F(Leaks, EnemiesMadeAsALevelEndsGoWithItOverMapChanges) {
    const std::string why = m_program.Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_scratch.Made());
    const ScopedEnv asan("ASAN_OPTIONS", EnvOr("ASAN_OPTIONS", "abort_on_error=1") + ":detect_leaks=1");
    const ScopedEnv lsan("LSAN_OPTIONS", std::string("suppressions=") + ZAV_SOURCE_DIR + "/tests/lsan.supp");
    const std::string base = m_scratch.Path() + "/base";
    m_run = m_scratch.Path() + "/run";
    for (const std::string &d : {base + "/mods", m_run}) {
        ASSERT_TRUE(std::filesystem::create_directories(d)) << d;
    }
    WriteAll(base + "/game.zpf", ReadAll(m_program.pak));
    // Each level's script makes an ender where the player stands, then
    // leaves for the next map once its level runs.
    const auto level = [](const char *next) {
        return std::string(
                   "$script 0 {\n"
                   "    zPuppet @p = Player.Actor();\n"
                   "    ActorFactory.Spawn(\"ender\", p.Origin().x, p.Origin().y, p.Origin().z, 0);\n"
                   "    delay(0.5);\n") +
               (next != nullptr ? std::string("    Game.ChangeMap(\"") + next + "\");\n"
                                : std::string("    Sys.Print(\"leak arena reached\");\n")) +
               "}\n";
    };
    ASSERT_TRUE(WriteZip(base + "/mods/ender.zpf", {{"scripts/main.txt", R"(
#include "scripts/actors.txt"
#include "scripts/world.txt"
class Ender : ScriptObject {
    zActor @self;
    Ender(zActor @a) { @self = a; }
    void OnTick() {}
    void OnSpawn() {}
    void OnEndLevel() {
        int cries = 0;
        for (int i = 0; i < 300; i++) {
            // The demo's grunt, whose script holds it by a handle, and one
            // of the mod's without a script, held by nothing but its cry.
            zActor @a = ActorFactory.Spawn(i % 2 == 0 ? "demoGrunt" : "plainGrunt", self.Origin().x,
                                           self.Origin().y, self.Origin().z, 0);
            if (a !is null) {
                a.PlaySound("sounds/shaders/grunt_alert.zsnd");
                cries++;
            }
        }
        Game.PlaySound("sounds/shaders/grunt_pain.zsnd");
        Sys.Print("ender made " + cries);
    }
}
void main(void) { Game.ShowMainMenu(); }
void newgame(void) { GameVariables.SetValue("g_startmap", "maps/hub.map"); }
)"},
                                                    {"defs/actors/ender.txt",
                                                     "ender 901 { scriptClass \"Ender\" }\n"
                                                     "plainGrunt 902 { classname \"zavAI\" footStepSound "
                                                     "\"demoCreature\" initialModel \"models/actors/grunt.bin\" "
                                                     "initialAnim \"anims/grunt.bin\" }\n"},
                                                    {"maps/hub.txt", level("maps/training.map")},
                                                    {"maps/training.txt", level("maps/arena.map")},
                                                    {"maps/arena.txt", level(nullptr)}}));
    ASSERT_TRUE(m_program.Start(m_run, base,
                                {"-skipintromovies", "-window", "-width", "480", "-height", "270", "-runmap",
                                 "maps/hub.map", "-setvar", "developer", "1"}));
    ASSERT_TRUE(m_program.WaitForWindow()) << Log() << Errors();
    // In the third level, both ends past; the enders' lines say the enemies
    // were made (300 each, a cap or a missing definition would say fewer).
    ASSERT_TRUE(WaitForLine(0, "leak arena reached")) << Log() << Errors();
    const std::string log = Log();
    size_t made = 0;
    for (size_t at = log.find("ender made 300"); at != std::string::npos; at = log.find("ender made 300", at + 1)) {
        made++;
    }
    EXPECT_EQ(made, 2u) << log;
    ASSERT_TRUE(m_program.Running()) << "the program ended before SIGTERM";
    m_program.Signal(SIGTERM);
    const int status = m_program.WaitForExit();
    const std::string errors = Errors();
    EXPECT_FALSE(errors.find("LeakSanitizer") != std::string::npos) << "the program's stderr.txt:\n" << errors;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
