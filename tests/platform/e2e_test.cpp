// Runs the built program end to end in a fresh base path: start-up, frames,
// the close that SIGTERM gives, the saved configuration, the logs, and a
// second run that reads the configuration back.
#include <gtest/gtest.h>
#include <algorithm>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/childProcess.h"
#include "support/execProgram.h"
#include "support/scratchDir.h"
#include "support/textFile.h"
#include "support/waitUntil.h"

#ifndef ZAV_EXECUTABLE
#error "ZAV_EXECUTABLE must name the built program"
#endif

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Made());
        m_dir = m_scratch.Path();
        m_base = m_dir + "/base";
        ASSERT_EQ(mkdir(m_base.c_str(), 0755), 0);
        // The game mounts its package at start-up; without it start-up is fatal.
        const std::string copy = std::string("cp '") + ZAV_GAME_PAK + "' '" + m_base + "/game.zpf'";
        ASSERT_EQ(zavTest::RunCommand(copy), 0);
    }
    // Starts the program in m_dir (where its logs go).
    void Start(std::vector<std::string> args, bool withDisplay = true) {
        args.insert(args.begin(), {ZAV_EXECUTABLE, "-basepath", m_base});
        // A log left by an earlier run must not answer for this one.
        std::remove((m_dir + "/stdout.txt").c_str());
        ASSERT_TRUE(m_child.Start(m_dir, [&] {
            // SIGTERM must reach SDL, which turns it into a window close;
            // or, with SDL's handlers off (as the tests run), the program's own.
            if (m_bSdlSignalHandlers) {
                unsetenv("SDL_NO_SIGNAL_HANDLERS");
            } else {
                setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
            }
            if (!withDisplay) {
                // No video driver and no display: SDL cannot start, and the
                // error box must be skipped without being told to.
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("ZAV_NO_MESSAGE_BOX");
                setenv("SDL_VIDEODRIVER", "zav_no_such_driver", 1);
            } else {
                const char *display = std::getenv("DISPLAY");
                if (display == nullptr || display[0] == '\0') {
                    setenv("SDL_VIDEODRIVER", "offscreen", 0);
                }
            }
            if (!m_soundDriver.empty()) {
                setenv("ALSOFT_DRIVERS", m_soundDriver.c_str(), 1);
            }
            zavTest::ExecProgram(std::move(args));
        }));
    }

    // Waits for a line of stdout.txt with the text while the program runs.
    bool WaitForLog(const std::string &text) {
        return zavTest::WaitUntil([&] { return zavTest::LogHasLine(m_dir + "/stdout.txt", 0, {text}); },
                                  [this] { return Running(); }, "\"" + text + "\" in the log");
    }

    bool Running() { return m_child.Running(); }

    // Waits until the program has ended; its exit status, or -1 when it did not end.
    int WaitExit() { return m_child.WaitExit("the program to end"); }

    // One whole run: start, the main loop, SIGTERM; the exit status. The
    // configuration the program starts from asks for a screenshot, which is
    // no setting: it is skipped with a warning naming the file, and the
    // program drops the line when it writes config.cfg again.
    int RunAndClose(std::vector<std::string> args) {
        const std::string config = m_base + "/config.cfg";
        const bool player = access(config.c_str(), F_OK) == 0;
        std::ofstream(player ? config : m_base + "/default.cfg", std::ios::app) << "screenshot\n";
        Start(std::move(args));
        EXPECT_TRUE(WaitForLog("Running game session"))
            << ReadAll(m_dir + "/stdout.txt") << ReadAll(m_dir + "/stderr.txt");
        EXPECT_TRUE(zavTest::LogHasLine(m_dir + "/stdout.txt", 0,
                                        {player ? "config.cfg, line " : "default.cfg, line ", ": screenshot skipped"}))
            << ReadAll(m_dir + "/stdout.txt");
        m_child.Signal(SIGTERM);
        return WaitExit();
    }

    // The log's lines without their "hh:mm:ss: " stamps, checking each stamp.
    std::vector<std::string> LogLines() {
        std::vector<std::string> out;
        for (const std::string &line : Lines(ReadAll(m_dir + "/stdout.txt"))) {
            if (line.size() >= 10 && line[2] == ':' && line[5] == ':' && line[8] == ':' && line[9] == ' ') {
                out.push_back(line.substr(10));
            } else {
                out.push_back("<unstamped> " + line);  // a message's own second line
            }
        }
        return out;
    }

    zavScratchDir m_scratch{"zave2e"};
    std::string m_dir;
    std::string m_base;
    zavTest::ChildProcess m_child;
    bool m_bSdlSignalHandlers = true;
    // OpenAL's backends for the program; empty leaves the test's own.
    std::string m_soundDriver;
};

size_t IndexOf(const std::vector<std::string> &lines, const std::string &line) {
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i] == line) {
            return i;
        }
    }
    return std::string::npos;
}

size_t IndexStartingWith(const std::vector<std::string> &lines, const std::string &start) {
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind(start, 0) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

TEST_F(EndToEnd, TheLogSurvivesAKill) {
    // Each line is written through: a process killed outright leaves its log whole.
    Start({"-window", "-width", "320", "-height", "240"});
    ASSERT_TRUE(WaitForLog("Running game session")) << ReadAll(m_dir + "/stderr.txt");
    m_child.Kill();
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Running game session"), 1);
    const std::string log = ReadAll(m_dir + "/stdout.txt");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "a line was cut";
}

TEST_F(EndToEnd, RunCloseAndRunAgain) {
    {
        std::ofstream cfg(m_base + "/default.cfg");
        cfg << "bind w forward\nbind f1 \"echo hello\"\nbind mouse_left attack\nseta cl_maxfps 45\n";
    }
    // -setvar beats default.cfg (the cap of the first pass is the session test's).
    const int status = RunAndClose({"-window", "-width", "640", "-height", "480", "-setvar", "cl_maxfps", "50"});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::vector<std::string> log = LogLines();
    // Lines starting so, in this order: the sound's right after SDL's, as
    // the start has always printed them, though it opens beside the rest.
    const char *inOrder[] = {"SDL Initialized",        "Sound System Initialized (", "Cvar System Initialized",
                             "Input Initialized",      "File System Initialized",    "Video Initialized",
                             "OpenGL Initialized",     "Running game session",       "Shutting down audio",
                             "Shutting down renderer", "Shutting down SDL"};
    size_t last = 0;
    for (const char *line : inOrder) {
        const size_t at = IndexStartingWith(log, line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << ReadAll(m_dir + "/stdout.txt");
        EXPECT_GE(at, last) << line;
        last = at;
    }
    EXPECT_EQ(log.back(), "Shutting down SDL");
    // Drivers may note things there; no error of ours.
    EXPECT_EQ(ReadAll(m_dir + "/stderr.txt").find("Error - "), std::string::npos);

    const std::string config = ReadAll(m_base + "/config.cfg");
    const std::vector<std::string> lines = Lines(config);
    ASSERT_FALSE(lines.empty());
    bool seenSeta = false;
    for (const std::string &line : lines) {
        if (line.rfind("seta ", 0) == 0) {
            seenSeta = true;
        } else {
            EXPECT_EQ(line.rfind("bind ", 0), 0u) << line;
            EXPECT_FALSE(seenSeta) << "bind after seta: " << line;
        }
    }
    EXPECT_NE(IndexOf(lines, "bind w \"forward\""), std::string::npos) << config;
    EXPECT_NE(IndexOf(lines, "bind mouse_left \"attack\""), std::string::npos) << config;
    EXPECT_NE(IndexOf(lines, "seta cl_maxfps \"50\""), std::string::npos) << config;
    EXPECT_NE(IndexOf(lines, "seta v_windowed \"0\""), std::string::npos) << config;
    // Not saved: internal and never-saved variables.
    EXPECT_EQ(config.find("v_displayrestart"), std::string::npos);
    EXPECT_EQ(config.find("zf_basepath"), std::string::npos);

    // Second run: only config.cfg is there, and the command line still wins.
    ASSERT_EQ(std::remove((m_base + "/default.cfg").c_str()), 0);
    const int again = RunAndClose({"-window", "-width", "320", "-height", "240", "-setvar", "cl_maxfps", "30"});
    ASSERT_TRUE(WIFEXITED(again)) << again;
    EXPECT_EQ(WEXITSTATUS(again), 0);
    const std::vector<std::string> log2 = LogLines();
    EXPECT_EQ(IndexOf(log2, "Warning: config.cfg not found"), std::string::npos);
    EXPECT_NE(IndexOf(log2, "Shutting down SDL"), std::string::npos);
    const std::vector<std::string> lines2 = Lines(ReadAll(m_base + "/config.cfg"));
    EXPECT_NE(IndexOf(lines2, "bind w \"forward\""), std::string::npos);
    EXPECT_NE(IndexOf(lines2, "bind f1 \"echo hello\""), std::string::npos);
    EXPECT_NE(IndexOf(lines2, "seta cl_maxfps \"30\""), std::string::npos);
    // Each binding once: reading the file back adds nothing twice.
    EXPECT_EQ(lines2.size(), lines.size());
}

TEST_F(EndToEnd, QuitSignalsWithoutSdlsHandlersQuitInOrder) {
    m_bSdlSignalHandlers = false;
    // During start-up the quit waits for the first poll of input, after the
    // configuration has been read; later it comes at the next poll. SIGHUP
    // (the terminal closed) quits as SIGTERM does.
    const struct {
        const char *name;
        int signal;
        const char *phase;
    } cases[] = {
        {"SIGTERM during start-up", SIGTERM, "SDL Initialized"},
        {"SIGTERM while running", SIGTERM, "Running game session"},
        {"SIGHUP during start-up", SIGHUP, "SDL Initialized"},
        {"SIGHUP while running", SIGHUP, "Running game session"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((m_base + "/config.cfg").c_str());
        Start({"-window", "-width", "320", "-height", "240", "-setvar", "cl_maxfps", "45"});
        ASSERT_TRUE(WaitForLog(c.phase)) << ReadAll(m_dir + "/stdout.txt") << ReadAll(m_dir + "/stderr.txt");
        m_child.Signal(c.signal);
        const int status = WaitExit();
        ASSERT_NE(status, -1) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::vector<std::string> config = Lines(ReadAll(m_base + "/config.cfg"));
        EXPECT_NE(IndexOf(config, "seta cl_maxfps \"45\""), std::string::npos) << ReadAll(m_base + "/config.cfg");
        const std::vector<std::string> log = LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Shutting down SDL");
    }
}

TEST_F(EndToEnd, FatalErrorWithoutDisplayExitsNonZeroAndNeverBlocks) {
    Start({"-window"}, false);
    // SDL's video cannot start: a fatal error, and no box.
    const int status = WaitExit();
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(ReadAll(m_dir + "/stderr.txt").find("Error - Failed to initialize SDL"), std::string::npos)
        << ReadAll(m_dir + "/stderr.txt");
    EXPECT_NE(ReadAll(m_dir + "/stdout.txt").find(": Failed to initialize SDL"), std::string::npos);
    // Nothing is saved on the fatal path.
    EXPECT_NE(access((m_base + "/config.cfg").c_str(), F_OK), 0);
}

// A start that fails ends as it always has, the sound device opened beside
// the rest or not: the same message, the lines before it and no others. A
// device that cannot open failed first, before anything after the sound's
// place was printed; a failure after that place comes after the sound's lines.
TEST_F(EndToEnd, AFailedStartPrintsWhatItAlwaysDid) {
    const std::string pakFailure = "zavPakFile::LoadZipFile: " + m_base + "/game.zpf is not a usable package";
    const std::string deviceFailure = "zavSoundOAL::Init: Failed to create OpenAL device";
    const struct {
        const char *name;
        bool display;
        bool soundDevice;
        bool package;
        std::string fatal;
        // The log's lines starting so, in this order, the fatal message last.
        std::vector<std::string> inOrder;
        // Lines starting so that must not be there.
        std::vector<std::string> absent;
        // Whether inOrder is the whole log.
        bool whole;
    } cases[] = {
        {"no display", false, true, true, "Failed to initialize SDL", {}, {"Sound System", "Cvar System"}, true},
        {"no sound device", true, false, true, deviceFailure, {"SDL Initialized"}, {}, true},
        {"a damaged package",
         true,
         true,
         false,
         pakFailure,
         {"SDL Initialized", "Sound System Initialized (", "Cvar System Initialized", "File System Initialized",
          "zavPakFile::LoadZipFile: Loading "},
         {"Video Initialized", "OpenGL Initialized"},
         false},
        {"no sound device and a damaged package", true, false, false, deviceFailure, {"SDL Initialized"}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.package) {
            std::ofstream(m_base + "/game.zpf", std::ios::binary | std::ios::trunc) << std::string(4096, 'z');
        }
        m_soundDriver = c.soundDevice ? "" : "zav_no_such_backend";
        Start({"-window", "-width", "320", "-height", "240"}, c.display);
        const int status = WaitExit();
        ASSERT_NE(status, -1) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string out = ReadAll(m_dir + "/stdout.txt");
        const std::string err = ReadAll(m_dir + "/stderr.txt");
        EXPECT_NE(err.find("Error - " + c.fatal + "\n"), std::string::npos) << err;
        // One fatal message: the other failure never came.
        EXPECT_EQ(err.find("Error - "), err.rfind("Error - ")) << err;

        std::vector<std::string> want = c.inOrder;
        want.push_back(c.fatal);
        const std::vector<std::string> log = LogLines();
        ASSERT_FALSE(log.empty()) << err;
        EXPECT_EQ(log.back(), c.fatal) << out;
        if (c.whole) {
            EXPECT_EQ(log, want) << out;
        }
        size_t last = 0;
        for (const std::string &line : want) {
            const size_t at = IndexStartingWith(log, line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << out;
            EXPECT_GE(at, last) << line << "\n" << out;
            last = at;
        }
        for (const std::string &line : c.absent) {
            EXPECT_EQ(IndexStartingWith(log, line), std::string::npos) << line << "\n" << out;
        }
        // Nothing is saved on the fatal path.
        EXPECT_NE(access((m_base + "/config.cfg").c_str(), F_OK), 0);
        const std::string restore = std::string("cp '") + ZAV_GAME_PAK + "' '" + m_base + "/game.zpf'";
        ASSERT_EQ(zavTest::RunCommand(restore), 0);
    }
}

// A player's folder named with accents (and a quote) is a base path like any
// other: the game starts, draws, and writes its configuration there.
TEST_F(EndToEnd, AnAccentedBasePathIsPlayedFrom) {
    const std::string accented = m_dir + "/jos\xc3\xa9 \xc3\xbc \"q\"";
    ASSERT_EQ(std::rename(m_base.c_str(), accented.c_str()), 0);
    m_base = accented;
    const int status = RunAndClose({"-window", "-width", "320", "-height", "240", "-setvar", "cl_maxfps", "45"});
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> log = LogLines();
    EXPECT_NE(IndexOf(log, "Running game session"), std::string::npos) << ReadAll(m_dir + "/stdout.txt");
    EXPECT_EQ(ReadAll(m_dir + "/stdout.txt").find("refusing"), std::string::npos) << ReadAll(m_dir + "/stdout.txt");
    const std::vector<std::string> config = Lines(ReadAll(m_base + "/config.cfg"));
    EXPECT_NE(IndexOf(config, "seta cl_maxfps \"45\""), std::string::npos) << ReadAll(m_base + "/config.cfg");
}

// A base path that cannot be used stops the start with a message naming it
// and why, before anything is read or written.
TEST_F(EndToEnd, AnUnusableBasePathStopsTheStartWithAMessage) {
    const std::string missing = m_dir + "/missing";
    const std::pair<std::string, std::string> cases[] = {
        {missing, "no such folder"},
        {"", "it is empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        m_base = c.first;
        Start({"-window", "-width", "320", "-height", "240"});
        const int status = WaitExit();
        ASSERT_NE(status, -1) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string message = "zavPakFile::Init: the base path \"" + c.first + "\" cannot be used: " + c.second;
        EXPECT_NE(ReadAll(m_dir + "/stderr.txt").find(message), std::string::npos) << ReadAll(m_dir + "/stderr.txt");
        EXPECT_NE(access(missing.c_str(), F_OK), 0);
        EXPECT_EQ(ReadAll(m_dir + "/stdout.txt").find("Loading"), std::string::npos);
    }
}

// FFmpeg's libraries (a hundred more with theirs) are opened when a movie
// first plays: the program must not need them to start.
TEST(ProgramLibraries, NoMovieLibraryIsLoadedAtStart) {
    int code = -1;
    const std::string all = zavTest::CommandOutput(std::string("ldd '") + ZAV_EXECUTABLE + "'", &code);
    ASSERT_EQ(code, 0) << all;
    std::vector<std::string> movie;
    for (const std::string &line : Lines(all)) {
        for (const char *name : {"libavformat", "libavcodec", "libavutil", "libswresample", "libswscale"}) {
            if (line.find(name) != std::string::npos) {
                movie.push_back(line);
            }
        }
    }
    ASSERT_NE(all.find("libSDL2"), std::string::npos) << "ldd listed nothing recognisable:\n" << all;
    EXPECT_TRUE(movie.empty()) << "loaded at start: " << movie.size() << " movie libraries, first " << movie[0];
}

}  // namespace
