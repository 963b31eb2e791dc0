// The built program on the generated package with a mod of huge data files
// beside it, under an X server of its own. Files counted in tens of thousands
// (keys in a block, actor blocks, file lookup numbers, trail blocks) load in
// linear time, past their caps with a warning naming the file; a quit signal
// during a long load, a long mount, a long map load or a long visibility build
// ends the program cleanly (exit code 0, the configuration written, nothing
// half written left behind) without waiting for the work to finish.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"
#include "writers/mapWriter.h"

namespace {

class HugeMod : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    // The folders, the game's package and the mod; "" when ready, else why not.
    std::string Prepare(const std::string &name, const std::vector<zipItem> &mod) {
        const std::string why = m_program.Prepare();
        return why.empty() ? PrepareFolders(name, mod) : why;
    }
    // The same without the program and its X server, for a further run.
    std::string PrepareFolders(const std::string &name, const std::vector<zipItem> &mod) {
        m_scratch = std::make_unique<zavScratchDir>("zav" + name);
        if (!m_scratch->Made()) {
            return "no scratch folder";
        }
        m_dir = m_scratch->Path();
        m_base = m_dir + "/base";
        for (const std::string &d : {m_dir, m_base, m_base + "/mods", m_dir + "/run"}) {
            std::filesystem::create_directories(d);
        }
        WriteAll(m_base + "/game.zpf", ReadAll(m_program.pak));
        // A binding of the mod's own, which the configuration written at the quit must keep.
        std::vector<zipItem> items = mod;
        items.push_back({"default.cfg", "bind f12 \"screenshot\"\n"});
        return WriteZip(m_base + "/mods/huge.zpf", items) ? "" : "the mod could not be written";
    }

    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt"); }
    bool LogHas(const std::vector<std::string> &texts) const {
        return zavTest::LogHasLine(m_dir + "/run/stdout.txt", 0, texts);
    }
    bool WaitForLine(const std::vector<std::string> &texts, int guardSeconds = zavTest::HANG_GUARD_SECONDS) {
        return zavTest::WaitUntil([&] { return LogHas(texts); }, [this] { return m_program.Running(); },
                                  "\"" + texts[0] + "\" in the log", std::chrono::milliseconds(50), guardSeconds);
    }

    // SIGTERM, then the exit within the hang guard: code 0 and the mod's
    // binding in the configuration written at the quit.
    void TerminateAndExpectACleanQuit() {
        ASSERT_TRUE(m_program.Running()) << "the program ended before SIGTERM";
        m_program.Signal(SIGTERM);
        const int status = m_program.WaitForExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                   << Log() << ReadAll(m_dir + "/run/stderr.txt");
        const std::string config = ReadAll(m_base + "/config.cfg");
        EXPECT_NE(config.find("bind f12 \"screenshot\""), std::string::npos) << "config.cfg:\n" << config;
        EXPECT_FALSE(std::filesystem::exists(m_base + "/CRASHLOG.TXT")) << ReadAll(m_base + "/CRASHLOG.TXT");
        // What a writer leaves only when cut short: temporaries beside its
        // files, folders of its own.
        std::vector<std::string> left;
        for (const std::string &dir : {m_base, m_dir + "/run"}) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
                const std::string name = entry.path().filename().string();
                if (name.find(".tmp") != std::string::npos || name.rfind("tmp", 0) == 0) {
                    left.push_back(entry.path().string());
                }
            }
        }
        EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
    }

    zavTest::ProgramWindow m_program;
    std::unique_ptr<zavScratchDir> m_scratch;
    std::string m_dir;
    std::string m_base;
};

// count lines of the form made by line(i).
template <typename F>
std::string Lines(int count, F line) {
    std::string text;
    for (int i = 0; i < count; i++) {
        text += line(i);
    }
    return text;
}

// The sample square with floors stacked floors and actors plain actors on
// its first sector: seconds of loading, or of visibility building, on any
// machine.
std::string LargeMap(int floors, int actors) {
    writtenMap_s m = SampleMap();
    StackFloors(m, floors);
    writtenActor_s plain;
    plain.type = -1;
    plain.sector = 0;
    for (int i = 0; i < actors; i++) {
        plain.origin[0] = static_cast<float>(200 + i % 600);
        plain.origin[1] = static_cast<float>(100 + (i / 600) % 100);
        m.actors.push_back(plain);
    }
    return WriteMap(m);
}

}  // namespace

// The shapes of data that took minutes each when every push copied its array:
// a block of 50,000 keys, 20,000 actor blocks, 65,000 file lookup numbers and
// 40,000 trail blocks. The game starts (the hang guard bounds the wait, no
// clock is read) and names each file whose cap dropped the rest.
TEST_F(HugeMod, HugeDataFilesLoadAndTheirCapsAreNamed) {
    auto n = [](int i) { return std::to_string(i); };
    const std::string why = Prepare(
        "hugemod",
        {{"defs/actors/keys.txt", "keys 99999 {\n" + Lines(50000, [&](int i) { return "k" + n(i) + " 1\n"; }) + "}\n"},
         {"defs/actors/many.txt",
          Lines(20000, [&](int i) { return "m" + n(i) + " " + n(100000 + i) + " { health 1 }\n"; })},
         {"defs/fileLookup.txt",
          "Sounds {\n" + Lines(65000, [&](int i) { return "$" + n(i) + " = \"s" + n(i) + ".wav\"\n"; }) + "}\n"},
         {"trails/many.txt", Lines(40000, [&](int i) { return "t" + n(i) + " { }\n"; })}});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_base));
    ASSERT_TRUE(WaitForLine({"Running game session"}, zavTest::LONG_PHASE_GUARD_SECONDS))
        << Log() << ReadAll(m_dir + "/run/stderr.txt");
    for (const std::vector<std::string> &warning : std::vector<std::vector<std::string>>{
             {"defs/actors/keys.txt: definition keys: more than 16384 keys in one definition"},
             {"defs/actors/many.txt: more than 16384 definitions in one file"},
             {"trails/many.txt: more than 16384 definitions in one file"},
         }) {
        EXPECT_TRUE(LogHas(warning)) << "no line with \"" << warning[0] << "\" in the log:\n" << Log();
    }
    TerminateAndExpectACleanQuit();
}

// The most actor definitions the game keeps, four files of 16,384 blocks
// beside the game's own:
// they load and are freed at the quit in linear time (each dictionary took
// memory for every bucket number up to its keys', the start a minute and
// the quit seconds), the signal ending the program cleanly.
TEST_F(HugeMod, TheMostDefinitionsStartAndQuitPromptly) {
    std::vector<zipItem> mod;
    for (int f = 0; f < 4; f++) {
        mod.push_back({"defs/actors/most" + std::to_string(f) + ".txt", Lines(16384, [f](int i) {
                           const int n = f * 16384 + i;
                           return "d" + std::to_string(n) + " " + std::to_string(100000 + n) +
                                  " { health 1 speed 2 }\n";
                       })});
    }
    const std::string why = Prepare("mostdefs", mod);
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_base));
    ASSERT_TRUE(WaitForLine({"Running game session"}, zavTest::LONG_PHASE_GUARD_SECONDS))
        << Log() << ReadAll(m_dir + "/run/stderr.txt");
    // With the game's own actors they fill the cap in all.
    EXPECT_TRUE(LogHas({"defs/actors/most3.txt: more than 65536 definitions in all"})) << Log();
    TerminateAndExpectACleanQuit();
}

// A quit signal once the mod's definitions have begun to load: the load stops
// (a warning names the file it stopped in) and the program quits before the
// game starts, as at a window close.
TEST_F(HugeMod, AQuitSignalEndsALongLoad) {
    // Files of 8 MiB, 256 keys to a block, more than the cap of keys in all
    // lets the game read: seconds of loading on any machine.
    std::string file;
    for (int block = 0; file.size() < (8u << 20); block++) {
        file += "b" + std::to_string(block) + " " + std::to_string(1000000 + block) + " {\n";
        for (int k = 0; k < 256; k++) {
            file += "    key" + std::to_string(k) + " 1\n";
        }
        file += "}\n";
    }
    std::vector<zipItem> mod;
    for (int i = 0; i < 4; i++) {
        mod.push_back({"defs/actors/big" + std::to_string(i) + ".txt", file});
    }
    const std::string why = Prepare("quitload", mod);
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_base));
    // Said as the load begins, the mod mounted whole and its default.cfg
    // read: a signal during the mount would be another test's (the start-up
    // then withholds the configuration).
    ASSERT_TRUE(WaitForLine({"zavGameDefs::LoadDefinitions: loading the definitions"}))
        << Log() << ReadAll(m_dir + "/run/stderr.txt");
    TerminateAndExpectACleanQuit();
    const std::string log = Log();
    EXPECT_TRUE(LogHas({"loading stopped, the program is quitting"})) << log;
    EXPECT_TRUE(LogHas({"Quit signal during start-up: quitting"})) << log;
}

// A quit signal while packages of the most entries a package may hold mount:
// the mount stops, no later package is mounted and the start-up quits before
// the game starts. The player's configuration is written as at any quit; a
// first start, whose defaults were never read, writes none, so that the next
// start still reads them.
TEST_F(HugeMod, AQuitSignalEndsALongMount) {
    const struct {
        const char *start;
        bool hasConfig;
    } cases[] = {{"a player's configuration", true}, {"a first start", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        const std::string why = c.hasConfig ? Prepare("quitmount", {}) : PrepareFolders("quitmount", {});
        if (!why.empty()) {
            ZAV_SKIP() << why;
        }
        // Packages of 262,144 entries each: the mount reads half a million
        // directory records, seconds on any machine.
        static const std::string archive = [] {
            std::vector<zip64Item> items;
            for (int i = 0; i < zavPakFile::MAX_PACKAGE_ENTRIES; i++) {
                items.push_back({"p/" + std::to_string(i), "", false});
            }
            return Zip64Archive(items);
        }();
        for (int p = 0; p < 2; p++) {
            WriteAll(m_base + "/mods/big" + std::to_string(p) + ".zpf", archive);
        }
        const std::string player = "bind f11 \"quit\"\n";
        if (c.hasConfig) {
            WriteAll(m_base + "/config.cfg", player);
        }
        ASSERT_TRUE(m_program.Start(m_dir + "/run", m_base));
        ASSERT_TRUE(WaitForLine({"Loading", "big0.zpf"})) << Log() << ReadAll(m_dir + "/run/stderr.txt");
        ASSERT_TRUE(m_program.Running()) << "the program ended before SIGTERM";
        m_program.Signal(SIGTERM);
        const int status = m_program.WaitForExit();
        const std::string log = Log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                   << log << ReadAll(m_dir + "/run/stderr.txt");
        // Stopped inside a package, or before the next one.
        EXPECT_TRUE(LogHas({"zavPakFile::", "the program is quitting"})) << log;
        EXPECT_TRUE(LogHas({"Quit signal during start-up: quitting"})) << log;
        EXPECT_FALSE(std::filesystem::exists(m_base + "/config.cfg.tmp"));
        const std::string config = ReadAll(m_base + "/config.cfg");
        if (c.hasConfig) {
            // Written anew: the player's line kept, the settings added.
            EXPECT_NE(config.find(player), std::string::npos) << "config.cfg:\n" << config;
            EXPECT_NE(config.find("seta "), std::string::npos) << "config.cfg:\n" << config;
        } else {
            EXPECT_FALSE(std::filesystem::exists(m_base + "/config.cfg")) << "config.cfg:\n" << config;
            EXPECT_TRUE(LogHas({"config.cfg not written"})) << log;
        }
        m_program.Kill();
        m_scratch.reset();
    }
}

// A map of nearly as many actors as a map may hold from the mod: the signal comes
// once its sectors are read, and the load stops where it is (a warning names the stop).
TEST_F(HugeMod, AQuitSignalEndsALongMapLoad) {
    const std::string why = Prepare("quitmap", {{"maps/large.map", LargeMap(2000, 32000)}});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_base,
                                {"-skipintromovies", "-runmap", "maps/large.map", "-setvar", "developer", "1"}));
    // A developer line of the load, once the sectors are read.
    ASSERT_TRUE(WaitForLine({"zavWorld::LinkSectorBridges"})) << Log();
    TerminateAndExpectACleanQuit();
    EXPECT_TRUE(LogHas({"zavWorld::LoadMap", "loading stopped, the program is quitting"})) << Log();
}

// buildvis on a loose map of 2,000 stacked floors, each drawn from its sample
// points: the signal comes once the build has begun, and it stops writing
// nothing.
TEST_F(HugeMod, AQuitSignalEndsALongVisibilityBuild) {
    const std::string why = Prepare("quitvis", {});
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    WriteAll(m_base + "/large.map", LargeMap(2000, 1));
    ASSERT_TRUE(m_program.Start(m_dir + "/run", m_base, {"-skipintromovies"}));
    ASSERT_TRUE(WaitForLine({"Running game session"})) << Log();
    ASSERT_TRUE(m_program.WaitForWindow()) << "the program's window never appeared";
    m_program.keyboard.Tap('`');
    for (const char c : std::string("buildvis large.map")) {
        m_program.keyboard.Type(c);
    }
    m_program.keyboard.Tap(0xFF0D);  // Return
    ASSERT_TRUE(WaitForLine({"buildvis: 2002 sectors", "drawn from its sample points"})) << Log();
    TerminateAndExpectACleanQuit();
    EXPECT_TRUE(LogHas({"buildvis: stopped after", "the program is quitting: nothing written"})) << Log();
    for (const std::string &dir : {m_dir + "/run", m_base}) {
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.map")) << dir;
    }
}
