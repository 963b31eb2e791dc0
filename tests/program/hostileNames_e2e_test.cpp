// The built program on the generated package with a hostile mod beside it,
// under an X server of its own: the mod's configuration files try to move the
// base path, its file lookup names music outside the game, and every console
// command that takes a file name is typed with names that climb out. Each is
// refused with a warning naming it; inotify watches the folders around the
// game's and sees nothing there opened, made or written; what the game writes
// (configuration, bug report, screenshot) lands in its own folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/zipFixture.h"
#include "support/programWindow.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

// What was done in the watched folders, as "folder: name event" lines.
// inotify sees names made, written and removed; it cannot tell who opened a
// file, so while fanotify is there (it needs CAP_SYS_ADMIN) opens come from it,
// with the opener's pid: another program reading the folder is no escape of ours.
class FolderWatch {
public:
    FolderWatch() : m_fd(inotify_init1(IN_NONBLOCK)), m_fan(fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK, O_RDONLY)) {}
    ~FolderWatch() {
        for (const int fd : {m_fd, m_fan}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    bool OpenerKnown() const { return m_fan >= 0; }
    bool Add(const std::string &dir, std::set<std::string> ignored) {
        uint32_t events = IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE;
        if (m_fan < 0) {
            events |= IN_OPEN;
        } else if (fanotify_mark(m_fan, FAN_MARK_ADD, FAN_OPEN | FAN_EVENT_ON_CHILD | FAN_ONDIR, AT_FDCWD,
                                 dir.c_str()) != 0) {
            return false;
        }
        const int wd = inotify_add_watch(m_fd, dir.c_str(), events);
        if (wd < 0) {
            return false;
        }
        m_watches.push_back({wd, dir, std::move(ignored)});
        return true;
    }
    // Every event so far on a name not ignored by its folder's watch; opens
    // only by `opener` when fanotify tells who opened.
    std::vector<std::string> Seen(pid_t opener) {
        ReadInotify();
        ReadFanotify(opener);
        return m_seen;
    }

private:
    void Record(const std::string &dir, const std::string &name, const char *kind) {
        for (const watch_t &w : m_watches) {
            if (w.dir == dir && w.ignored.count(name) == 0) {
                m_seen.push_back(w.dir + ": " + name + kind);
            }
        }
    }
    void ReadInotify() {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                for (const watch_t &w : m_watches) {
                    if (w.wd == e->wd) {
                        Record(w.dir, e->len > 0 ? e->name : "(the folder itself)", Kind(e->mask));
                    }
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }
    void ReadFanotify(pid_t opener) {
        if (m_fan < 0) {
            return;
        }
        alignas(fanotify_event_metadata) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fan, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            auto *e = reinterpret_cast<fanotify_event_metadata *>(buf);
            for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
                if (e->fd < 0) {
                    continue;
                }
                char path[4096];
                const ssize_t len =
                    readlink(("/proc/self/fd/" + std::to_string(e->fd)).c_str(), path, sizeof(path) - 1);
                close(e->fd);
                if (len <= 0 || e->pid != opener) {
                    continue;
                }
                const std::filesystem::path opened(std::string(path, static_cast<size_t>(len)));
                for (const watch_t &w : m_watches) {
                    if (opened == w.dir) {
                        Record(w.dir, "(the folder itself)", " opened");
                    } else if (opened.parent_path() == w.dir) {
                        Record(w.dir, opened.filename().string(), " opened");
                    }
                }
            }
        }
    }
    static const char *Kind(uint32_t mask) {
        return (mask & IN_OPEN)     ? " opened"
               : (mask & IN_CREATE) ? " made"
               : (mask & IN_DELETE) ? " removed"
                                    : " written";
    }
    struct watch_t {
        int wd;
        std::string dir;
        std::set<std::string> ignored;
    };
    int m_fd;
    int m_fan;
    std::vector<watch_t> m_watches;
    std::vector<std::string> m_seen;
};

class HostileNames : public ::testing::Test {
protected:
    void TearDown() override { zavTest::EndRun(m_program, m_dir, HasFailure()); }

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

    void Type(const std::string &text) {
        for (const char c : text) {
            m_program.keyboard.Type(c);
        }
        m_program.keyboard.Tap(0xFF0D);  // Return
    }

    zavTest::ProgramWindow m_program;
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
    char dirTemplate[] = "/tmp/zavhostileXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    m_dir = dirTemplate;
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

    FolderWatch watch;
    ASSERT_TRUE(watch.Add(outside, {}));
    ASSERT_TRUE(watch.Add(m_dir, {"base", "run"}));

    ASSERT_TRUE(m_program.Start(m_dir + "/run", base));
    const pid_t game = m_program.pid;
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
