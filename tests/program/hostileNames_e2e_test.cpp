// The built program on the generated package with a hostile mod beside it,
// under an X server of its own: the mod's configuration files try to move the
// base path, its file lookup names music outside the game, and every console
// command that takes a file name is typed with names that climb out. Each is
// refused with a warning naming it; a watch on the folders around the game's
// sees nothing there opened, made or written; what the game writes
// (configuration, bug report, screenshot) lands in its own folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "support/folderWatch.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

class HostileNames : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program); }

    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt"); }

    // Waits until a line of the log after `from` holds every one of the
    // texts (true) or the program ends (false).
    bool WaitForLine(size_t from, const std::vector<std::string> &texts) {
        return zavTest::WaitUntil([&] { return LogHasLine(from, texts); }, [this] { return Running(); },
                                  "\"" + texts[0] + "\" in the log");
    }

    // Types a command no program has, twice, each once the warning of the
    // one before it is in the log: the first comes once every line typed
    // before it has run, the second a tick later at least, after what those
    // lines left for the next tick. False when the program ended first.
    bool Settle() {
        for (int i = 0; i < 2; i++) {
            const std::string mark = "zz" + std::to_string(++m_marks);
            const size_t from = Log().size();
            Type(mark);
            if (!WaitForLine(from, {"Unknown command: " + mark})) {
                return false;
            }
        }
        return true;
    }

    bool Running() { return m_program.Running(); }
    bool LogHasLine(size_t from, const std::vector<std::string> &texts) const {
        return zavTest::LogHasLine(m_dir + "/run/stdout.txt", from, texts);
    }

    void Type(const std::string &text) { m_program.TypeLine(text); }

    zavTest::ProgramWindow m_program;
    zavScratchDir m_scratch{"zavhostile"};
    std::string m_dir;
    int m_marks = 0;
};

}  // namespace

TEST_F(HostileNames, AModAndTheConsoleStayInsideTheGamesFolder) {
    const std::string why = m_program.Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }

    // Lower case only: the names are typed without the shift key.
    // A name no other program knows, so that without fanotify only the game
    // has a reason to open what lies in it.
    ASSERT_TRUE(m_scratch.Made());
    m_dir = m_scratch.Path();
    const std::string base = m_dir + "/base";
    const std::string outside = m_dir + "/outside";
    for (const std::string &d : {base, base + "/mods", outside, m_dir + "/run"}) {
        ASSERT_TRUE(std::filesystem::create_directories(d)) << d;
    }
    WriteAll(base + "/game.zpf", ReadAll(m_program.pak));
    // A file of every kind a command reads, waiting outside for a lookup that slips through.
    for (const char *name : {"music.ogg", "x.map", "x.txt", "x.obj", "x.bin", "y.bin", "x.zsnd", "x.zfx", "x.png"}) {
        WriteAll(outside + "/" + name, "outside");
    }
    const std::string move = "// a modder's note\nseta zf_basepath \"" + outside + "\"\n";
    ASSERT_TRUE(WriteZip(base + "/mods/evil.zpf",
                         {{"default.cfg", move + "bind f12 \"screenshot\" // the shot key\n"},
                          {"gpu_high.cfg", move},
                          {"gpu_low.cfg", move},
                          {"gpu_safemode.cfg", move},
                          {"defs/fileLookup.txt",
                           "Music {\n    $0 = \"../outside/music.ogg\"\n    $1 = \"" + outside +
                               "/music.ogg\"\n    $2 = \"music/training.ogg\"\n    $3 = \"music/credits.ogg\"\n}\n"}}));

    zavTest::FolderWatch watch;
    ASSERT_TRUE(watch.Add(outside, {}));
    ASSERT_TRUE(watch.Add(m_dir, {"base", "run"}));

    // A small window: what is refused is read from the log, and llvmpipe's
    // full screen at 60 frames a second was most of the case's processor time.
    ASSERT_TRUE(m_program.Start(m_dir + "/run", base, {"-window", "-width", "320", "-height", "200"}));
    const pid_t game = m_program.Pid();
    ASSERT_TRUE(WaitForLine(0, {"Running game session"})) << Log() << ReadAll(m_dir + "/run/stderr.txt");
    ASSERT_TRUE(m_program.WaitForWindow()) << "the program's window never appeared";

    const std::string log = Log();
    EXPECT_NE(log.find("default.cfg, line 2: zf_basepath is read-only while the game runs; not changed"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Unknown command: //"), std::string::npos) << "a comment line ran as a command";

    m_program.keyboard.Tap('`');
    // Each command and the names its refusal must show; the console echoes the
    // command, so the refusal is looked for on a line of its own after it.
    // A command answers while it runs or at the next tick, before the
    // program settles; the map's music is looked up once the map has
    // started, later still: its refusal is waited for.
    const struct {
        std::string command;
        std::vector<std::string> refusal;
        bool atMapStart = false;
    } cases[] = {
        {"seta zf_basepath " + outside, {"zf_basepath is read-only"}},
        {"zf_basepath " + outside, {"zf_basepath is read-only"}},
        {"bugit ../outside/evil", {"refusing", "../outside/evil"}},
        {"testmusic ../outside/music.ogg", {"refusing ../outside/music.ogg"}},
        {"testmusic " + outside + "/music.ogg", {"refusing " + outside + "/music.ogg"}},
        {"map ../outside/x.map", {"refusing ../outside/x.map"}},
        {"callfile ../outside/x.txt go", {"refusing ../outside/x.txt"}},
        {"makesprite ../outside s", {"refusing", "../outside"}},
        {"makesprite " + outside + " s", {"refusing", outside}},
        {"convertobj ../outside/x.obj", {"refusing ../outside/x.obj"}},
        {"exportobj ../outside/x.bin", {"refusing ../outside/x.bin"}},
        {"exportanimobj ../outside/y.bin", {"refusing ../outside/y.bin"}},
        {"buildvis ../outside/x.map", {"refusing ../outside/x.map"}},
        {"testsoundshader ../outside/x.zsnd", {"refusing ../outside/x.zsnd"}},
        {"spawnfx ../outside/x.zfx", {"refusing ../outside/x.zfx"}},
        {"bugit evil", {"Wrote", "evil.txt"}},
        {"screenshot", {"Saved Screenshot"}},
        // The hub's music is the mod's first entry: refused when the map starts.
        {"map maps/hub.map", {"refusing ../outside/music.ogg"}, true},
    };
    for (const auto &c : cases) {
        const size_t from = Log().size();
        Type(c.command);
        // A console that stopped answering fails here, not at every command after.
        ASSERT_TRUE(c.atMapStart || Settle()) << "the console did not answer after \"" << c.command << "\"\n"
                                              << Log().substr(from);
        const bool answered = c.atMapStart ? WaitForLine(from, c.refusal) : LogHasLine(from, c.refusal);
        EXPECT_TRUE(answered) << "typed \"" << c.command << "\"; expected a line with \"" << c.refusal[0]
                              << "\"; the log after it:\n"
                              << Log().substr(from);
        ASSERT_TRUE(Running()) << "the program ended after \"" << c.command << "\"\n" << Log().substr(from);
    }
    // The console is still open after the map's start: the marks come back.
    ASSERT_TRUE(Settle()) << Log();
    Type("quit");
    const int status = m_program.WaitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    EXPECT_EQ(watch.Seen(game), std::vector<std::string>{})
        << "something outside the game's folder was touched"
        << (watch.OpenerKnown() ? " by the game" : " (without fanotify: by the game or another program)");
    const std::string config = ReadAll(base + "/config.cfg");
    EXPECT_NE(config.find("bind f12 \"screenshot\""), std::string::npos) << config;
    EXPECT_EQ(config.find("zf_basepath"), std::string::npos) << config;
    for (const char *name : {"evil.txt", "evil.png", "shot000.png"}) {
        EXPECT_TRUE(zavTest::IsFile(base + "/" + name)) << name;
    }
    std::vector<std::string> outsideFiles;
    for (const auto &e : std::filesystem::directory_iterator(outside)) {
        outsideFiles.push_back(e.path().filename().string());
    }
    EXPECT_EQ(outsideFiles.size(), 9u) << "a file appeared outside";
}
