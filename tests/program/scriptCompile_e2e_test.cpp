// The built program on the generated package with a mod whose core scripts
// are either as costly to compile as the limits allow or do not build, under
// an X server of its own. A quit signal during the compile ends the program
// cleanly (exit code 0, by the quit's own path) without waiting for the
// compile; a broken core script is a warning naming the file and line, and the
// game starts on its own scripts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/sha256.h"
#include "framework/zipFixture.h"
#include "script/scriptLimits.h"
#include "script/scriptShapes.h"
#include "support/gamePak.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

class ScriptCompile : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    // The game's package and the mod holding mainText; "" when ready, else why not.
    std::string Prepare(const std::string &mainText) { return Prepare({{"scripts/main.txt", mainText}}); }
    // The game's package and a mod of these files.
    std::string Prepare(const std::vector<zipItem> &mod) {
        const std::string why = zavTest::PrepareModRun(m_program, m_scratch, "zavscriptcompile", "scripts.zpf", mod);
        m_dir = m_scratch != nullptr ? m_scratch->Path() : "";
        return why;
    }
    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt") + ReadAll(m_dir + "/run/stderr.txt"); }
    bool LogHas(const std::string &text) const { return zavTest::LogHasLine(m_dir + "/run/stdout.txt", 0, {text}); }
    bool WaitForLine(const std::string &text) {
        return zavTest::WaitUntil([&] { return LogHas(text); }, [this] { return m_program.Running(); },
                                  "\"" + text + "\" in the log");
    }
    // settingsWritten: the quit came once the start-up was over, and its
    // path wrote the settings.
    void TerminateAndExpectACleanQuit(bool settingsWritten = false) {
        ASSERT_TRUE(m_program.Running()) << "the program ended before SIGTERM";
        m_program.Signal(SIGTERM);
        const int status = m_program.WaitForExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                   << Log() << ReadAll(m_dir + "/run/stderr.txt");
        EXPECT_FALSE(std::filesystem::exists(m_dir + "/base/CRASHLOG.TXT")) << ReadAll(m_dir + "/base/CRASHLOG.TXT");
        if (settingsWritten) {
            EXPECT_NE(ReadAll(m_dir + "/base/config.cfg"), "") << Log();
        }
    }

    // Starts the program, sends the quit once the core scripts' build began,
    // and checks the start-up stopped there, by the quit's path.
    void QuitDuringTheCoreBuild() {
        ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base"));
        ASSERT_TRUE(WaitForLine("Building the core scripts")) << Log();
        TerminateAndExpectACleanQuit();
        EXPECT_TRUE(LogHas("Quit signal while the scripts compile: start-up stops")) << Log();
        EXPECT_TRUE(LogHas("Quit signal during start-up: quitting")) << Log();
        EXPECT_FALSE(LogHas("Script System Initialized")) << Log();
    }

    zavTest::ProgramWindow m_program;
    std::unique_ptr<zavScratchDir> m_scratch;
    std::string m_dir;
};

}  // namespace

// A mod's core script that keeps within every limit and would still take
// minutes to compile (interfaces chained one on another): a quit signal once
// its build has begun ends the program by the quit's path. The compile must
// outlast the signal's way on a loaded machine; the costliest loops the
// limits let through build within a second.
TEST_F(ScriptCompile, AQuitSignalEndsTheStartUpDuringTheCompile) {
    const std::string why = Prepare(scriptShapes::ChainedInterfaces(3000) + "void main() {}\n");
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    QuitDuringTheCoreBuild();
}

// A mod's core script with a syntax error: a warning naming the file and the
// line, and the game runs on its own scripts, never asking to recompile.
TEST_F(ScriptCompile, ABrokenModCoreScriptStartsTheGameOnItsOwnScripts) {
    const std::string why = Prepare("void main() {\n  int x = ;\n}\n");
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base"));
    ASSERT_TRUE(WaitForLine("Running game session")) << Log();
    EXPECT_TRUE(LogHas("Core scripts refused, the game's own are used: scripts/main.txt (2, 11) : ")) << Log();
    EXPECT_TRUE(LogHas("Script System Initialized")) << Log();
    TerminateAndExpectACleanQuit();
}

namespace {

std::string LongDeclaration() {
    const std::string type(250, 'a');
    std::string params;
    for (int i = 0; i < 5; i++) {
        params += type + "@ p" + std::to_string(i) + ", ";
    }
    return "class " + type + " {}\nvoid f(" + params + "int z) {}\n";
}

}  // namespace

// What the script compiler cannot take, shipped by a mod: a warning naming
// the file and why, and the game goes on (the game's own core scripts, or the
// level without its script) until a quit signal ends it by the quit's path.
TEST_F(ScriptCompile, AModsScriptTheCompilerCannotTakeIsRefusedAndTheGameGoesOn) {
    // A level's quit comes once it has started (a developer line); core
    // scripts' at the title.
    const std::vector<std::string> inTheHub = {"-runmap", "maps/hub.map", "-setvar", "developer", "1"};
    const std::string started = "zavPlayLoop::Start: maps/hub.map started";
    const struct {
        const char *what;
        std::vector<zipItem> mod;
        std::vector<std::string> args;
        std::vector<std::string> warning;
        std::vector<std::string> then;
    } cases[] = {
        {"a level script that crashes the compiler",
         {{"maps/hub.txt", LongDeclaration()}},
         inTheHub,
         {"Level script maps/hub.txt refused: maps/hub.txt : the script compiler crashed on it"},
         {started}},
        {"core scripts that crash the compiler",
         {{"scripts/main.txt", LongDeclaration() + "void main() {}\n"}},
         {},
         {"Core scripts refused, the game's own are used: scripts/main.txt : the script compiler crashed on it"},
         {"Running game session"}},
        {"a level script whose destructor never ends, at the quit",
         {{"maps/hub.txt", "class C { C@ o; ~C() { while (true) {} } }\nC g;\n"}},
         inTheHub,
         {"Building maps/hub.txt apart from the game"},
         {started}},
        {"a level script that drops a long list of objects",
         {{"maps/hub.txt",
           "class N { N@ next; }\nN@ head;\n$script 0\n{\n  for (int i = 0; i < 80000; i++) { N n; @n.next = head; "
           "@head = n; }\n  @head = null;\n}\n"}},
         inTheHub,
         {"Building maps/hub.txt apart from the game"},
         {started}},
        {"a level script that holds more than a million handles to one object",
         {{"maps/hub.txt",
           "class T { int v = 7; }\n$script 0\n{\n  T t;\n  array<T@> a(1100000, t);\n"
           "  Sys.Print(\"handles held: \" + a.length() + \"\\n\");\n}\n"}},
         inTheHub,
         {"Building maps/hub.txt apart from the game"},
         {"handles held: 1100000"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string why = Prepare(c.mod);
        if (!why.empty()) {
            ZAV_SKIP() << why;
        }
        ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base", c.args));
        ASSERT_TRUE(zavTest::WaitUntil([&] { return zavTest::LogHasLine(m_dir + "/run/stdout.txt", 0, c.warning); },
                                       [this] { return m_program.Running(); }, "the refusal in the log"))
            << Log();
        if (!c.then.empty()) {
            ASSERT_TRUE(WaitForLine(c.then[0])) << Log();
        }
        TerminateAndExpectACleanQuit(true);
        zavTest::EndRun(m_program);
        m_scratch.reset();
    }
}

// A compile that would take minutes: the quit signal during it ends the
// program by the quit's path, without waiting for the compile's limit.
TEST_F(ScriptCompile, AQuitSignalEndsAModsLevelScriptCompile) {
    const std::string why = Prepare({{"maps/hub.txt", scriptShapes::ChainedInterfaces(3000)}});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base", {"-runmap", "maps/hub.map"}));
    ASSERT_TRUE(WaitForLine("Building maps/hub.txt apart from the game")) << Log();
    TerminateAndExpectACleanQuit();
    EXPECT_FALSE(LogHas("the script compiler took more than")) << "the quit waited for the compile\n" << Log();
}

// Loose files tried with -setvar developer 1 while config.cfg holds
// developer 0: the setting holds from the first thing it governs, so the
// loose core scripts are the ones built.
TEST_F(ScriptCompile, DeveloperOnTheCommandLineLetsLooseCoreScriptsIn) {
    const std::string why = Prepare(std::vector<zipItem>{});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    WriteAll(m_dir + "/base/config.cfg", "seta developer \"0\"\n");
    std::filesystem::create_directories(m_dir + "/base/scripts");
    WriteAll(m_dir + "/base/scripts/main.txt",
             ReadAll(std::string(ZAV_SOURCE_DIR) + "/tools/mkpak/pak/scripts/main.txt") +
                 "int zzLoose = LooseProbe();\nint LooseProbe() { Sys.Print(\"loose core scripts in use\\n\"); "
                 "return 1; }\n");
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base", {"-setvar", "developer", "1"}));
    ASSERT_TRUE(WaitForLine("Running game session")) << Log();
    EXPECT_TRUE(LogHas("loose core scripts in use")) << Log();
    TerminateAndExpectACleanQuit(true);
}

namespace {

using scriptShapes::Repeat;

// The game's own copy of a file with `from` replaced by `to` (once); "" when
// it does not hold `from`.
std::string EditedPakEntry(const char *name, const std::string &from, const std::string &to) {
    std::string text = ReadPakEntry(name);
    const size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

}  // namespace

// Texts a mod hands the game where a script name belongs, each of which
// once stopped the game in the script library's declaration parser (an
// assertion on "DemoGrunt[]", an exit) or kept its main thread there for good
// (nested templates): an actor's and a weapon's scriptClass, and the name a
// level script hands Game.CallDelayedMapScript. Each is a warning naming the
// definition or the call, and the game runs on.
TEST_F(ScriptCompile, ScriptNamesFromAModThatAreNoNamesAreWarningsAndTheGameRunsOn) {
    // The mod is written once the game's package, its source, is known.
    const std::string why = Prepare(std::vector<zipItem>{});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(MountGamePak(m_program.pak.c_str()));
    const std::string nested = Repeat("array<", 60) + "int" + Repeat(">", 60);
    const std::string main = EditedPakEntry("scripts/main.txt", "#include \"scripts/world.txt\"\n",
                                            "#include \"scripts/world.txt\"\n#include \"scripts/probe.txt\"\n");
    const std::string weapons = EditedPakEntry("defs/weaponInfo.txt", "\"DemoPistol\"", "\"DemoPistol[]\"");
    const std::string hub = ReadPakEntry("maps/hub.txt");
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(weapons.empty());
    ASSERT_FALSE(hub.empty());
    const std::string probe = R"(
void spawnhostile() {
    zPuppet @pawn = Player.Actor();
    zVec3 at = pawn.Origin() + zVec3(0, 64, 0);
    zActor @a = ActorFactory.Spawn("hostileGrunt", at.x, at.y, at.z, 0, pawn.GetSectorIndexAtLocation(at));
    zActor @b = ActorFactory.Spawn("deepGrunt", at.x, at.y, at.z, 0, pawn.GetSectorIndexAtLocation(at));
    // Each keeps a script object without an instance of a class.
    Sys.Print("probe hostile: spawned " + (a !is null) + " " + (b !is null) + " scripted " +
              (a.ScriptObject().obj !is null) + " " + (b.ScriptObject().obj !is null) + " end");
}
)";
    // The call as the report has it: a level script that builds cleanly.
    const std::string mapScript = R"(
$script 77 {
    zStr name = "f(";
    for (int i = 0; i < 40; i++) {
        name += "array<";
    }
    name += "int";
    for (int i = 0; i < 40; i++) {
        name += ">";
    }
    name += " a) void g";
    Game.CallDelayedMapScript(name, instigator, 0);
    Sys.Print("probe mapscript: called end");
}
)";
    const std::string defs =
        "hostileGrunt 9200 {\n    classname \"zavActor\"\n    scriptClass \"DemoGrunt[]\"\n}\n"
        "deepGrunt 9201 {\n    classname \"zavActor\"\n    scriptClass \"" +
        nested + "\"\n}\n";
    ASSERT_TRUE(WriteZip(m_dir + "/base/mods/scripts.zpf", {{"scripts/main.txt", main},
                                                            {"scripts/probe.txt", probe},
                                                            {"defs/weaponInfo.txt", weapons},
                                                            {"defs/actors/hostile.txt", defs},
                                                            {"maps/hub.txt", hub + mapScript}}));
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_dir + "/base", {"-runmap", "maps/hub.map"}));
    ASSERT_TRUE(WaitForLine("Running game session")) << Log();
    ASSERT_TRUE(m_program.WaitForWindow());
    // The player's weapons are made as the level starts.
    ASSERT_TRUE(
        WaitForLine("zavScriptObject::Spawn: defs/weaponInfo.txt, definition pistol: scriptClass "
                    "\"DemoPistol[]\" is not a class name; the actor has no script"))
        << Log();
    m_program.keyboard.Tap('`');
    const struct {
        std::string command;
        std::vector<std::string> answer;
    } cases[] = {
        {"call spawnhostile",
         {"zavScriptObject::Spawn: defs/actors/hostile.txt, definition hostileGrunt: scriptClass \"DemoGrunt[]\" is "
          "not a class name; the actor has no script"}},
        {"call spawnhostile",
         {"zavScriptObject::Spawn: defs/actors/hostile.txt, definition deepGrunt: scriptClass \"" +
          nested.substr(0, 64) + "... (423 characters)\" is not a class name"}},
        {"call spawnhostile", {"probe hostile: spawned true true scripted false false end"}},
        {"puke 77",
         {"Game.CallDelayedMapScript: \"f(" + Repeat("array<", 10) + "ar... (" +
          std::to_string(2 + 6 * 40 + 3 + 40 + 10) + " characters)\" is not a function name; no map script started"}},
        {"puke 77", {"probe mapscript: called end"}},
    };
    for (const auto &c : cases) {
        const size_t from = Log().size();
        m_program.TypeLine(c.command);
        EXPECT_TRUE(zavTest::WaitUntil([&] { return zavTest::LogHasLine(m_dir + "/run/stdout.txt", from, c.answer); },
                                       [this] { return m_program.Running(); }, "\"" + c.answer[0] + "\" in the log"))
            << "typed \"" << c.command << "\"; the log after it:\n"
            << Log().substr(from);
        ASSERT_TRUE(m_program.Running()) << "the program ended after \"" << c.command << "\"\n" << Log().substr(from);
    }
    TerminateAndExpectACleanQuit(true);
}

// The game's own core scripts kept across starts, and the kept file forged
// by hand with the recipe its layout suggests (a byte of the code changed,
// the SHA-256 at its end made again): the game starts as usual, with a
// warning naming the file, compiles, keeps its own code again and loads it at
// the next start. A read the game never came back from (its marker left)
// does the same once.
TEST_F(ScriptCompile, AKeptScriptsFileForgedByHandIsPassedOverAndTheGameStarts) {
    const std::string why = Prepare(std::vector<zipItem>{});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    std::filesystem::remove(m_dir + "/base/mods/scripts.zpf");
    const std::string kept = m_dir + "/base/cache/corescripts.zsc";
    const std::string marker = m_dir + "/base/cache/corescripts.reading";
    const std::string compiled = "Core scripts: compiled (kept in " + kept + ")";
    const std::string passedOver = "Kept scripts " + kept + " passed over, the scripts are compiled: ";
    int runs = 0;
    // A start in a run folder of its own, up to the game session, whose log
    // must then hold every line; it is ended by the quit's path.
    const auto run = [&](const std::vector<std::string> &lines) {
        const std::string folder = m_dir + "/run" + std::to_string(++runs);
        std::filesystem::create_directories(folder);
        const std::string log = folder + "/stdout.txt";
        ASSERT_TRUE(m_program.Start(folder, m_dir + "/base"));
        ASSERT_TRUE(zavTest::WaitUntil([&] { return zavTest::LogHasLine(log, 0, {"Running game session"}); },
                                       [this] { return m_program.Running(); }, "the game session in the log"))
            << "start " << runs << "\n"
            << ReadAll(log);
        for (const std::string &line : lines) {
            EXPECT_TRUE(zavTest::LogHasLine(log, 0, {line})) << "start " << runs << ": no \"" << line << "\" in\n"
                                                             << ReadAll(log);
        }
        TerminateAndExpectACleanQuit(true);
        EXPECT_FALSE(std::filesystem::exists(marker)) << "start " << runs << " left the marker of a read";
    };

    run({compiled});
    ASSERT_FALSE(HasFatalFailure());
    std::string bytes = ReadAll(kept);
    const size_t header = 8 + 32 + 4, seal = 32;
    ASSERT_GT(bytes.size(), header + seal);
    bytes[header + (bytes.size() - header - seal) / 2] ^= 0x40;
    const zavSha256::digest_t sum = zavSha256::Of(bytes.data(), bytes.size() - seal);
    bytes.replace(bytes.size() - seal, seal, reinterpret_cast<const char *>(sum.data()), seal);
    WriteAll(kept, bytes);
    run({passedOver + "it was not sealed by this install", compiled});
    ASSERT_FALSE(HasFatalFailure());
    run({"Core scripts: loaded the kept code from " + kept});
    ASSERT_FALSE(HasFatalFailure());

    WriteAll(marker, "x");
    run({passedOver + "the game stopped while it was read at an earlier start", compiled});
    ASSERT_FALSE(HasFatalFailure());
    run({"Core scripts: loaded the kept code from " + kept});
    ASSERT_FALSE(HasFatalFailure());
}

// A mod's core scripts of 20,000 included files: a quit signal while the
// preprocessor reads them ends the start-up there, before anything is built.
TEST_F(ScriptCompile, AQuitSignalEndsTheStartUpWhileIncludesAreRead) {
    std::vector<zipItem> mod;
    std::string main = "void main() {}\n";
    for (int i = 0; i < 20000; i++) {
        const std::string file = "scripts/many/" + std::to_string(i) + ".txt";
        main += "#include \"" + file + "\"\n";
        mod.push_back({file, "\n"});
    }
    mod.push_back({"scripts/main.txt", main});
    const std::string why = Prepare(mod);
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    QuitDuringTheCoreBuild();
    // The reading stopped: nothing went on to the build.
    EXPECT_FALSE(LogHas("Building scripts/main.txt apart from the game")) << Log();
}
