// The built program on the generated package under an X server of its own,
// which is killed under the running game or under the loading screen: a lost
// display is a quit like a window close (exit code 0, config.cfg written, no
// crash report, nothing freed twice), not Xlib's exit from inside the frame.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/crc.h"
#include "framework/zipFixture.h"
#include "support/childProcess.h"
#include "support/execProgram.h"
#include "support/ownXServer.h"
#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/waitUntil.h"

namespace {

void PutU32(std::string &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

void PngChunk(std::string &out, const char *type, const std::string &data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    PutU32(out, zavCRC::Compute(typed.data(), static_cast<int>(typed.size())));
}

// A width x height grey PNG in stored deflate blocks: large and slow to
// decode and upload (a second or more), cheap to make.
std::string SlowPng(int width, int height) {
    std::string raw;
    const std::string row = std::string(1, '\0') + std::string(static_cast<size_t>(width) * 3, '\x50');
    raw.reserve(row.size() * static_cast<size_t>(height));
    for (int y = 0; y < height; y++) {
        raw += row;
    }
    std::string z = "\x78\x01";
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z += static_cast<char>(at + n == raw.size() ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
    }
    uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(z, (b << 16) | a);
    std::string header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", z);
    PngChunk(png, "IEND", "");
    return png;
}

// Not a zavTest::ProgramWindow: its keyboard's own connection to the server
// would meet the loss too, and Xlib would end this test.
class LostDisplay : public ::testing::Test {
protected:
    bool Running() { return m_child.Running(); }
    std::string Log() const { return ReadAll(m_dir + "/run/stdout.txt"); }
    bool LogHas(const std::vector<std::string> &texts) const {
        return zavTest::LogHasLine(m_dir + "/run/stdout.txt", 0, texts);
    }

    // Starts the program (with mod, when not empty), waits for a log line
    // with texts, kills its X server and expects the clean quit.
    void LoseTheDisplayAt(const std::vector<zipItem> &mod, const std::vector<std::string> &texts) {
        const std::string build = zavTest::BuildDir();
        const std::string exe = build + "/zav";
        const std::string pak = build + "/game.zpf";
        if (!zavTest::IsFile(exe) || !zavTest::IsFile(pak)) {
            ZAV_SKIP() << "the program or its generated package is not built: " << exe << ", " << pak;
        }
        const std::string display = m_xserver.Start();
        if (display.empty()) {
            ZAV_SKIP() << "no X server of its own: " << m_xserver.why;
        }
        ASSERT_TRUE(m_scratch.Made());
        const std::string base = m_dir + "/base";
        for (const std::string &d : {base + "/mods", m_dir + "/run"}) {
            std::filesystem::create_directories(d);
        }
        WriteAll(base + "/game.zpf", ReadAll(pak));
        if (!mod.empty()) {
            ASSERT_TRUE(WriteZip(base + "/mods/lost.zpf", mod));
        }
        // A player's binding, which the configuration written at the quit keeps.
        WriteAll(base + "/config.cfg", "bind f11 \"quit\"\n");

        ASSERT_TRUE(m_child.Start(m_dir + "/run", [&] {
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            zavTest::ExecProgram({exe, "-basepath", base, "-skipintromovies", "-window", "-width", "480", "-height",
                                  "270", "-runmap", "maps/hub.map", "-setvar", "developer", "1"});
        }));
        ASSERT_TRUE(zavTest::WaitUntil([&] { return LogHas(texts); }, [&] { return Running(); },
                                       "\"" + texts[0] + "\" in the log"))
            << Log() << ReadAll(m_dir + "/run/stderr.txt");

        m_xserver.Stop();
        const int status = m_child.WaitExit("the program to end once its display is gone");
        const std::string log = Log();
        const std::string errors = ReadAll(m_dir + "/run/stderr.txt");
        EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                                  << log << errors;
        EXPECT_TRUE(LogHas({"The display is gone"})) << log;
        EXPECT_FALSE(std::filesystem::exists(base + "/CRASHLOG.TXT")) << ReadAll(base + "/CRASHLOG.TXT");
        EXPECT_EQ(errors.find("pure virtual"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("AddressSanitizer"), std::string::npos) << errors;
        const std::string config = ReadAll(base + "/config.cfg");
        EXPECT_NE(config.find("bind f11 \"quit\""), std::string::npos) << "config.cfg:\n" << config;
        EXPECT_NE(config.find("seta "), std::string::npos) << "config.cfg was not written anew:\n" << config;
        EXPECT_FALSE(std::filesystem::exists(base + "/config.cfg.tmp"));
    }

    zavTest::OwnXServer m_xserver;
    zavScratchDir m_scratch{"zavlostdisplay"};
    std::string m_dir = m_scratch.Path();
    zavTest::ChildProcess m_child;
};

// The hub's level has started (a developer line): the game runs its ticks.
TEST_F(LostDisplay, AKilledXServerIsACleanQuit) { LoseTheDisplayAt({}, {"zavPlayLoop::Start: maps/hub.map started"}); }

// At the start the loading screen decodes and draws a picture too large to be
// quick: the loss is met at its swap, with the picture still held. The
// server goes once the screen has said it begins (a developer line).
TEST_F(LostDisplay, AKilledXServerUnderTheLoadingScreenIsACleanQuit) {
    const std::string picture = SlowPng(8192, 4096);
    LoseTheDisplayAt({{"gfx/loadback.png", picture}, {"gfx/loadback2.png", picture}},
                     {"zavGameText::ShowLoadingScreen: gfx/loadback"});
}

}  // namespace
