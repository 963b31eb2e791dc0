/*
 * Checks how the session saves screenshots and bug reports, and how it draws the statistics
 * overlay and the cursor. A screenshot takes two steps: a request, then WritePendingScreenShot,
 * which picks a name and writes the file; a bug report is done in one call. The fixture installs a
 * fake renderer and a fake game, points zf_basepath at a scratch folder and captures the console.
 * The tests then compare the files, the printed lines and the order of the recorded calls. The
 * session is the global one, so state has to be put back between tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/cmd.h"
#include "framework/consoleRecord.h"
#include "framework/cvar.h"
#include "framework/screenshot.h"
#include "framework/session.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/input.h"
#include "platform/system.h"
#include "support/childProcess.h"
#include "support/frameworkFakes.h"
#include "support/scratchDir.h"

namespace {

// Stands in for the renderer and notes its calls as short strings in one list, so a test can
// compare both what was called and in which order.
class FakeRenderer : public zavFakeSessionHost {
public:
    bool WriteScreenPNG(FILE *f) override {
        calls.push_back("png");
        // The failing case still puts bytes into the file, so a test that finds no file afterwards
        // shows that the session removed it.
        if (!pngWorks) {
            std::fputs("partial", f);
            return false;
        }
        return std::fputs("PNGDATA", f) >= 0;
    }
    void SetReadBuffer(int b) override { calls.push_back("read" + std::to_string(b)); }
    void ClearFrame() override { calls.push_back("clear"); }
    void SwapBuffers() override { calls.push_back("swap"); }
    void DrawStatLine(const char *label, int value) override {
        calls.push_back(std::string(label) + "=" + std::to_string(value));
    }
    void SkipStatLine() override { calls.push_back("skip"); }
    bool GetRHIStats(zavSessionRHIStats &s) override {
        // Nine different values in field order, so a swapped label or a skipped field shows up in
        // the overlay test.
        s = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        return true;
    }
    bool LoadCursor(const char *name, int wrap, int filter) override {
        calls.push_back(std::string("cursor ") + name + " " + std::to_string(wrap) + " " + std::to_string(filter));
        return true;
    }
    void DrawCursor(int x, int y) override {
        calls.push_back("draw cursor " + std::to_string(x) + "," + std::to_string(y));
    }

    bool pngWorks = true;
    std::vector<std::string> calls;
};

class FakeGame : public zavSessionGame {
public:
    void Init() override {}
    void Start() override {}
    void Tick() override {}
    // Goes into the renderer's list, not one of its own, so that the game's drawing can be placed
    // among the clear, read and swap calls. The renderer pointer must be set before this runs.
    void Draw() override { renderer->calls.push_back("game draw"); }
    bool ProcessInput(const gameEvent_s *) override { return false; }
    void Stop() override {}
    void PrintInfo(FILE *f) override { std::fputs("bugitgo 1.000000 2.000000 3.000000 0 0 0 0\n", f); }
    FakeRenderer *renderer = nullptr;
};

// A file that cannot be opened reads as an empty string, so comparing the result with "PNGDATA"
// also checks that the file is there.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// True for a folder or a FIFO as well as for a regular file; an error from stat counts as not
// there.
bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The single "x" lets a test tell an untouched file from one that was written over with "PNGDATA".
void Touch(const std::string &path) { std::ofstream(path) << "x"; }

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Made());
        m_dir = m_scratch.Path();
        // Copied into a std::string so that the old value outlives the Set on the next line.
        m_oldBase = zf_basepath.GetString();
        ASSERT_TRUE(zf_basepath.Set(m_dir.c_str()));
        sessionHost.Install(&m_renderer);
        m_game.renderer = &m_renderer;
        m_oldGame = sessionGame.Held();
        sessionGame.Install(&m_game);
        m_oldHook = zavSetConsoleCapture(CaptureConsole);
        g_lines.clear();
        local = &session;
        local->WritePendingScreenShot();  // nothing left over from another test
        // Drops the calls made by the write just above, so each test starts with an empty list.
        m_renderer.calls.clear();
    }
    // Takes the fakes out of the global holders before the fixture that owns them is destroyed.
    // Restoring zf_basepath also covers the tests that point it at a missing folder.
    void TearDown() override {
        zavSetConsoleCapture(m_oldHook);
        sessionGame.Install(m_oldGame);
        sessionHost.Install(nullptr);
        zf_basepath.Set(m_oldBase.c_str());
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(zavTest::RunCommand(cmd), 0);
    }

    std::string Path(const std::string &name) const { return m_dir + "/" + name; }
    // The name as the engine prints it: the base path's separators turned into '\\'.
    // A file of the folder as this system writes its path, as messages name it.
    std::string HostName(const std::string &name) const { return m_dir + "/" + name; }
    // Matches a whole line, newline included. Colour 0 means that the colour does not matter, so a
    // line cannot be required to have colour 0.
    bool Printed(const std::string &text, uint32_t colour = 0) const {
        for (const auto &l : g_lines) {
            if (l.second == text && (colour == 0 || l.first == colour)) {
                return true;
            }
        }
        return false;
    }
    // For messages whose tail a test does not pin down. A line shorter than the prefix simply does
    // not match.
    bool AnyPrintedStartingWith(const std::string &prefix) const {
        for (const auto &l : g_lines) {
            if (l.second.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        return false;
    }

    // The global session, not owned by the fixture; set in SetUp.
    zavSession *local = nullptr;
    FakeRenderer m_renderer;
    zavScratchDir m_scratch{"zav_shot"};
    FakeGame m_game;
    std::string m_dir;

private:
    // What SetUp found in place, kept for TearDown to put back.
    std::string m_oldBase;
    zavSessionGame *m_oldGame = nullptr;
    zavConsoleCapture m_oldHook = nullptr;
};

// The colour expected of the warnings. Being nonzero, it makes Printed compare the colour too.
constexpr uint32_t YELLOW = 0xFF00FFFFu;

}  // namespace

TEST_F(Screenshot, TakesTheFirstFreeNumber) {
    // Files and folders to create first, then the name the next screenshot must get. With 000 and
    // 002 taken the gap at 001 is used, and a folder takes up a number just as a file does. The
    // last row has four and two digits in its names, which do not count as number 0, so
    // shot000.png is still free.
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        const char *expected;
    } cases[] = {
        {{}, {}, "shot000.png"},
        {{"shot000.png", "shot002.png"}, {}, "shot001.png"},
        {{}, {"shot000.png"}, "shot001.png"},
        {{"shot000.png", "shot001.png"}, {"shot002.png"}, "shot003.png"},
        {{"shot1000.png", "shot00.png"}, {}, "shot000.png"},
    };
    for (const Case &tc : cases) {
        // The star stands outside the quotes so that the shell expands it. This empties the folder
        // but keeps it, and zf_basepath stays valid for the next row.
        std::string cmd = "rm -rf '" + m_dir + "'/*";
        ASSERT_EQ(zavTest::RunCommand(cmd), 0);
        g_lines.clear();
        for (const std::string &f : tc.files) {
            Touch(Path(f));
        }
        for (const std::string &d : tc.dirs) {
            ASSERT_EQ(mkdir(Path(d).c_str(), 0755), 0);
        }
        // The command only leaves a request; the file appears when WritePendingScreenShot runs,
        // which also clears the request.
        Cmd_Execute("screenshot");
        EXPECT_TRUE(Session_ScreenShotPending());
        EXPECT_TRUE(local->WritePendingScreenShot());
        EXPECT_FALSE(Session_ScreenShotPending());
        EXPECT_EQ(ReadFile(Path(tc.expected)), "PNGDATA") << tc.expected;
        EXPECT_TRUE(Printed("Saved Screenshot " + HostName(tc.expected) + "\n")) << tc.expected;
        for (const std::string &f : tc.files) {
            EXPECT_EQ(ReadFile(Path(f)), "x") << "existing files are never overwritten";
        }
    }
}

TEST_F(Screenshot, NothingIsWrittenWithoutARequest) {
    EXPECT_FALSE(local->WritePendingScreenShot());
    EXPECT_TRUE(m_renderer.calls.empty());
    EXPECT_FALSE(Exists(Path("shot000.png")));
}

TEST_F(Screenshot, AFifoIsSkippedNotOpenedForWriting) {
    // Opening a FIFO for writing waits until something reads from it, so a session that tried this
    // name would hang the test. The name counts as taken and number 1 is used.
    ASSERT_EQ(mkfifo(Path("shot000.png").c_str(), 0644), 0);
    local->ScreenShot();
    EXPECT_TRUE(local->WritePendingScreenShot());
    EXPECT_EQ(ReadFile(Path("shot001.png")), "PNGDATA");
}

TEST_F(Screenshot, FailuresAreReportedNeverPrintedAsWritten) {
    // The image writer fails: no file is left and a warning names it.
    m_renderer.pngWorks = false;
    local->ScreenShot();
    EXPECT_FALSE(local->WritePendingScreenShot());
    EXPECT_FALSE(Exists(Path("shot000.png")));
    EXPECT_TRUE(Printed("zavSession::ScreenShot: could not write " + HostName("shot000.png") + "\n", YELLOW));
    EXPECT_FALSE(AnyPrintedStartingWith("Saved Screenshot"));

    // The file cannot be created.
    m_renderer.pngWorks = true;
    g_lines.clear();
    // The folder does not exist, so this time creating the file fails, before the image writer
    // could matter.
    ASSERT_TRUE(zf_basepath.Set((m_dir + "/missing").c_str()));
    local->ScreenShot();
    EXPECT_FALSE(local->WritePendingScreenShot());
    EXPECT_TRUE(AnyPrintedStartingWith("zavSession::ScreenShot: could not write "));
    EXPECT_FALSE(AnyPrintedStartingWith("Saved Screenshot"));
}

TEST_F(Screenshot, AllThousandNamesTaken) {
    // Fills shot000.png to shot999.png, which are all the names three digits allow.
    for (int n = 0; n < 1000; n++) {
        char name[32];
        std::snprintf(name, sizeof(name), "shot%03d.png", n);
        Touch(Path(name));
    }
    local->ScreenShot();
    EXPECT_FALSE(local->WritePendingScreenShot());
    EXPECT_TRUE(AnyPrintedStartingWith("zavSession::ScreenShot: no free screenshot name"));
    EXPECT_FALSE(AnyPrintedStartingWith("Saved Screenshot"));
    EXPECT_EQ(ReadFile(Path("shot000.png")), "x");
}

TEST_F(Screenshot, BugItWritesTextAndACleanFrame) {
    // Unlike the screenshot command this writes both files before it returns, with no pending
    // step.
    Cmd_Execute("bugit crash1");
    EXPECT_EQ(ReadFile(Path("crash1.txt")), "bugitgo 1.000000 2.000000 3.000000 0 0 0 0\n");
    EXPECT_EQ(ReadFile(Path("crash1.png")), "PNGDATA");
    EXPECT_TRUE(Printed("Wrote " + HostName("crash1.txt") + " and " + HostName("crash1.png") + "\n"));
    // The frame is read from the back buffer before it is swapped.
    const std::vector<std::string> order = {"clear", "game draw", "read2", "png", "swap"};
    EXPECT_EQ(m_renderer.calls, order);

    // cl_bugreportsavebackbuffer: the back buffer as the swap left it.
    m_renderer.calls.clear();
    // Only the place of the swap changes: it now comes before the read and not after the image is
    // written. The cvar is set back to 0 at once because it is global.
    Cvar_Set("cl_bugreportsavebackbuffer", 1);
    Cmd_Execute("bugit crash2b");
    Cvar_Set("cl_bugreportsavebackbuffer", 0);
    const std::vector<std::string> afterSwap = {"clear", "game draw", "swap", "read2", "png"};
    EXPECT_EQ(m_renderer.calls, afterSwap);

    // A quoted title with blanks is still a plain file name.
    Cmd_Execute("bugit \"two words\"");
    EXPECT_TRUE(Exists(Path("two words.txt")));
    EXPECT_TRUE(Exists(Path("two words.png")));
}

TEST_F(Screenshot, BugItUsage) {
    // The command wants exactly one argument. No title and two unquoted words both give the usage
    // line, and nothing is drawn.
    for (const char *text : {"bugit", "bugit two words"}) {
        g_lines.clear();
        Cmd_Execute(text);
        EXPECT_TRUE(Printed("bugit <title for the bug to report>\n")) << text;
        EXPECT_TRUE(m_renderer.calls.empty()) << text;
    }
}

TEST_F(Screenshot, BugItRefusesTitlesThatAreNotPlainFileNames) {
    // The folder is really there, so "sub/inner" could be created if it were tried; its absence
    // later is due to the title check and not to a missing folder.
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    for (const char *title :
         {"", ".", "..", "../escape", "sub/inner", "sub\\inner", "/tmp/abs", "c:name", "tab\there", "line\nbreak"}) {
        g_lines.clear();
        EXPECT_FALSE(Session_IsPlainFileName(title)) << title;
        // Called directly and not through the console, so that the empty title and those with
        // control characters arrive unchanged.
        local->BugReport(zavStr(title));
        EXPECT_TRUE(AnyPrintedStartingWith("zavSession::BugReport: refusing")) << title;
        EXPECT_FALSE(AnyPrintedStartingWith("Wrote")) << title;
        EXPECT_TRUE(m_renderer.calls.empty()) << title;
    }
    // Where "../escape" would land: beside the scratch folder, not in it.
    EXPECT_FALSE(Exists(m_dir + "/../escape.txt"));
    EXPECT_FALSE(Exists(Path("sub/inner.txt")));
    // Names that look odd but stay inside the folder. Three dots are an ordinary name, unlike "."
    // and "..", and a leading dash or a blank is accepted.
    for (const char *title : {"crash1", "a.b", "-x", "two words", "..."}) {
        EXPECT_TRUE(Session_IsPlainFileName(title)) << title;
    }
}

TEST_F(Screenshot, BugItFailures) {
    // The image cannot be written: the text still is, and both are reported.
    m_renderer.pngWorks = false;
    // The text file does not depend on the picture, so it stays when the picture fails, and the
    // closing message says that there is none.
    local->BugReport(zavStr("noimage"));
    EXPECT_TRUE(Exists(Path("noimage.txt")));
    EXPECT_FALSE(Exists(Path("noimage.png")));
    EXPECT_TRUE(Printed("zavSession::BugReport: could not write " + HostName("noimage.png") + "\n", YELLOW));
    EXPECT_TRUE(Printed("Wrote " + HostName("noimage.txt") + " (no picture)\n"));

    // The text file cannot be opened: nothing is drawn or written.
    g_lines.clear();
    m_renderer.calls.clear();
    // With the folder missing the text file fails first, and the report stops before it clears or
    // draws a frame.
    ASSERT_TRUE(zf_basepath.Set((m_dir + "/missing").c_str()));
    local->BugReport(zavStr("crash2"));
    EXPECT_TRUE(AnyPrintedStartingWith("Unable to open "));
    EXPECT_FALSE(AnyPrintedStartingWith("Wrote"));
    EXPECT_TRUE(m_renderer.calls.empty());
}

TEST_F(Screenshot, StatRHIOverlay) {
    // The flag belongs to the global session, so the test compares with the value it found;
    // running the command twice brings that value back.
    const bool before = local->m_bShowRHIStats;
    Cmd_Execute("statrhi");
    EXPECT_NE(local->m_bShowRHIStats, before);
    Cmd_Execute("statrhi");
    EXPECT_EQ(local->m_bShowRHIStats, before);

    // Called directly, so the result does not hang on the flag. The values 1 to 9 must meet their
    // labels in order, with a blank line after the first four and another at the end.
    local->DrawRHIStats();
    const std::vector<std::string> expected = {"State Changes=1",
                                               "Texture Binds=2",
                                               "Buffer Binds=3",
                                               "Draw Calls=4",
                                               "skip",
                                               "Alloc Textures=5",
                                               "Alloc Vertex Buffers=6",
                                               "Alloc Index Buffers=7",
                                               "Alloc Render Targets=8",
                                               "Alloc Queries=9",
                                               "skip"};
    EXPECT_EQ(m_renderer.calls, expected);
}

TEST_F(Screenshot, CursorIsLoadedOnceAndDrawnAtTheMouse) {
    // Saved because the global session keeps the setting; the last line puts it back.
    const bool before = local->CursorShown();
    local->ShowCursor(true);
    // Turns the cursor off again although it was switched on just before.
    local->InitCursor();
    EXPECT_FALSE(local->CursorShown()) << "drawn before the player moved it";
    inputSys->mouseX = 12;
    inputSys->mouseY = 34;
    // The first of three draws, made while the cursor is hidden. Only the second, between the two
    // ShowCursor calls, may reach the renderer, so the list holds one load and one draw at 12,34.
    local->DrawCursor();
    local->ShowCursor(true);
    local->DrawCursor();
    local->ShowCursor(false);
    local->DrawCursor();
    const std::vector<std::string> expected = {"cursor gfx/cursor.png 1 2", "draw cursor 12,34"};
    EXPECT_EQ(m_renderer.calls, expected);
    local->ShowCursor(before);
}

TEST_F(Screenshot, WithoutARendererNothingIsWritten) {
    // Takes out the renderer that SetUp installed. The request is still accepted, and it is the
    // write that fails, with a warning and no file left behind.
    sessionHost.Install(nullptr);
    local->ScreenShot();
    EXPECT_FALSE(local->WritePendingScreenShot());
    EXPECT_TRUE(Printed("zavSession::ScreenShot: no renderer to read the screen from\n", YELLOW));
    EXPECT_FALSE(Exists(Path("shot000.png")));
}
