// Runs the built program on the generated package under an X server of its
// own, opens the console with the backquote key, types "screenshot" and Enter
// through the XTEST extension, and checks that "shot000.png" shows the
// console upright with its text.
//
// The test starts its own Xvfb, so keys typed here never reach the window of
// another test running at the same time.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/programWindow.h"
#include "support/scratchDir.h"
#include "support/skip.h"
#include "support/textFile.h"
#include "support/waitUntil.h"

namespace {

// An 8-bit RGB or RGBA, non-interlaced PNG, decoded to RGB rows, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

uint32_t Be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

std::string DecodePNG(const std::string &file, Picture &out) {
    const auto *data = reinterpret_cast<const uint8_t *>(file.data());
    const size_t size = file.size();
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0) {
        return "not a PNG";
    }
    int channels = 0;
    std::string idat;
    for (size_t pos = 8; pos + 12 <= size;) {
        const uint32_t length = Be32(data + pos);
        if (length > size - pos - 12) {
            return "truncated chunk";
        }
        const std::string type(reinterpret_cast<const char *>(data + pos + 4), 4);
        const uint8_t *body = data + pos + 8;
        if (type == "IHDR" && length >= 13) {
            out.width = static_cast<int>(Be32(body));
            out.height = static_cast<int>(Be32(body + 4));
            if (body[8] != 8 || body[12] != 0 || (body[9] != 2 && body[9] != 6)) {
                return "not an 8-bit non-interlaced RGB or RGBA PNG";
            }
            channels = body[9] == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            idat.append(reinterpret_cast<const char *>(body), length);
        }
        pos += 12 + length;
    }
    if (channels == 0 || out.width <= 0 || out.height <= 0 || out.width > 16384 || out.height > 16384) {
        return "bad header";
    }
    const size_t stride = static_cast<size_t>(out.width) * channels;
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef *>(idat.data()), idat.size()) != Z_OK ||
        rawSize != raw.size()) {
        return "bad image data";
    }
    std::vector<uint8_t> prev(stride, 0);
    std::vector<uint8_t> row(stride);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; y++) {
        const uint8_t *line = &raw[y * (stride + 1)];
        const int filter = line[0];
        for (size_t i = 0; i < stride; i++) {
            const int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
            const int b = prev[i];
            const int c = i >= static_cast<size_t>(channels) ? prev[i - channels] : 0;
            int pred = 0;
            switch (filter) {
                case 0:
                    pred = 0;
                    break;
                case 1:
                    pred = a;
                    break;
                case 2:
                    pred = b;
                    break;
                case 3:
                    pred = (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default:
                    return "bad filter";
            }
            row[i] = static_cast<uint8_t>(line[1 + i] + pred);
        }
        for (int x = 0; x < out.width; x++) {
            std::memcpy(&out.rgb[(static_cast<size_t>(y) * out.width + x) * 3], &row[x * channels], 3);
        }
        prev = row;
    }
    return "";
}

bool IsSeparatorBlue(const uint8_t *p) { return p[2] > 200 && p[0] < 60 && p[1] > 90 && p[1] < 170; }

// Share of the middle half of a row that is the console's separator blue.
double BlueShare(const Picture &pic, int y) {
    if (y < 0 || y >= pic.height) {
        return 0.0;
    }
    int blue = 0;
    const int x0 = pic.width / 4, x1 = pic.width * 3 / 4;
    for (int x = x0; x < x1; x++) {
        blue += IsSeparatorBlue(pic.At(x, y)) ? 1 : 0;
    }
    return static_cast<double>(blue) / (x1 - x0);
}

int BrightPixels(const Picture &pic, int y0, int y1, int x0, int x1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(pic.height, y1); y++) {
        for (int x = std::max(0, x0); x < std::min(pic.width, x1); x++) {
            const uint8_t *p = pic.At(x, y);
            n += (p[0] > 140 && p[1] > 140 && p[2] > 140) ? 1 : 0;
        }
    }
    return n;
}

class ConsoleEndToEnd : public ::testing::Test {
protected:
    void TearDown() override { m_program.Kill(); }

    // Waits until the log holds one of the texts (true) or the program ends.
    bool WaitForLog(const std::vector<std::string> &texts) {
        const std::string log = m_dir + "/stdout.txt";
        return zavTest::WaitUntil(
            [&] {
                for (const std::string &text : texts) {
                    if (zavTest::LogHasLine(log, 0, {text})) {
                        return true;
                    }
                }
                return false;
            },
            [this] { return m_program.Running(); }, "\"" + texts[0] + "\" in the log");
    }

    // A fresh folder for the program's logs, with "base" below it holding a
    // copy of the package: its base path.
    std::string MakeBase(const std::string &pak) {
        m_scratch.push_back(std::make_unique<zavScratchDir>("zavconsolee2e"));
        if (!m_scratch.back()->Made()) {
            return "";
        }
        m_dir = m_scratch.back()->Path();
        const std::string base = m_dir + "/base";
        if (mkdir(base.c_str(), 0755) != 0) {
            return "";
        }
        std::ofstream copy(base + "/game.zpf", std::ios::binary);
        copy << ReadAll(pak);
        return base;
    }

    zavTest::ProgramWindow m_program;
    std::vector<std::unique_ptr<zavScratchDir>> m_scratch;
    std::string m_dir;
};

}  // namespace

TEST_F(ConsoleEndToEnd, BackquoteScreenshotEnterWritesAnUprightShotOfTheConsole) {
    const std::string why = m_program.Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    zavTest::FakeKeyboard &keyboard = m_program.keyboard;

    const std::string base = MakeBase(m_program.pak);
    ASSERT_NE(base, "");
    ASSERT_TRUE(m_program.Start(m_dir, base));
    ASSERT_TRUE(WaitForLog({"Running game session"}))
        << ReadAll(m_dir + "/stdout.txt") << ReadAll(m_dir + "/stderr.txt");
    // Console keys follow the backquote's opening: the program reads its events in order.
    ASSERT_TRUE(m_program.WaitForWindow()) << "the program's window never appeared";

    keyboard.Tap('`');
    for (const char *p = "screenshot"; *p != '\0'; p++) {
        keyboard.Tap(static_cast<unsigned char>(*p));
    }
    keyboard.Tap(0xFF0D);  // Return
    // The screenshot's outcome: written, or a warning saying why not.
    WaitForLog({"Saved Screenshot ", "zavSession::ScreenShot: ", "Unknown command: "});
    const std::string log = ReadAll(m_dir + "/stdout.txt");
    ASSERT_TRUE(log.find("Saved Screenshot ") != std::string::npos) << "no screenshot written; the log:\n" << log;

    m_program.Signal(SIGTERM);
    const int status = m_program.WaitForExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    Picture pic;
    ASSERT_TRUE(zavTest::IsFile(base + "/shot000.png")) << ReadAll(m_dir + "/stdout.txt");
    const std::string error = DecodePNG(ReadAll(base + "/shot000.png"), pic);
    ASSERT_EQ(error, "");

    // The console covers the top 0.6875 of the window; its two blue rules lie
    // at its bottom edge and 17 pixels above it. Upside down they would be
    // near the bottom of the picture.
    const int h = static_cast<int>(static_cast<float>(pic.height) * 0.6875f);
    double edge = 0.0, rule = 0.0, mirrored = 0.0;
    for (int dy = -1; dy <= 1; dy++) {
        edge = std::max(edge, BlueShare(pic, h + dy));
        rule = std::max(rule, BlueShare(pic, h - 17 + dy));
        mirrored = std::max(mirrored, BlueShare(pic, pic.height - 1 - h + dy));
    }
    EXPECT_GT(edge, 0.9) << "no blue rule at the console's bottom edge, row " << h;
    EXPECT_GT(rule, 0.9) << "no blue rule above the input line, row " << h - 17;
    EXPECT_LT(mirrored, 0.1) << "the picture is upside down";

    EXPECT_TRUE(log.find("confont.zfont not found") == std::string::npos) << "no console font in the package";
    // The echoed "screenshot" line sits just above the upper rule, at the left.
    EXPECT_GT(BrightPixels(pic, h - 34, h - 18, 0, pic.width / 2), 20) << "no console text in the picture";
    // The prompt "> " below the rule.
    EXPECT_GT(BrightPixels(pic, h - 15, h, 0, 16), 2) << "no prompt in the picture";
}

// Keys typed the moment the program's window appears, while it still starts
// (the intro movie is looked for then, and is missing here), all reach the
// console: it opens, "quit" is typed and entered, and the program quits by
// itself. Several starts, as the keys meet the start-up at another point in
// each.
TEST_F(ConsoleEndToEnd, KeysTypedAsTheWindowAppearsAllReachTheConsole) {
    const std::string why = m_program.Prepare();
    if (!why.empty()) {
        ZAV_SKIP() << why;
    }
    zavTest::FakeKeyboard &keyboard = m_program.keyboard;
    // Where the window appears: with no window manager the keys go to the
    // window under the pointer (and to the one SDL gives the focus).
    keyboard.MovePointer(640, 360);
    for (int start = 0; start < 6 && !HasFailure(); start++) {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::string base = MakeBase(m_program.pak);
        ASSERT_NE(base, "");
        ASSERT_TRUE(m_program.Start(m_dir, base, {"-window", "-width", "320", "-height", "240"}));
        ASSERT_TRUE(zavTest::WaitUntil([&] { return keyboard.WindowOfSizeUnderPointer(320, 240); },
                                       [this] { return m_program.Running(); }, "the program's window",
                                       std::chrono::milliseconds(2)))
            << "the program's window never appeared\n"
            << ReadAll(m_dir + "/stdout.txt");
        keyboard.Tap('`');
        for (const char *p = "quit"; *p != '\0'; p++) {
            keyboard.Tap(static_cast<unsigned char>(*p));
        }
        keyboard.Tap(0xFF0D);  // Return
        // A quit lost on the way leaves the program running: the wait's hang guard ends it.
        const int status = m_program.WaitForExit();
        const std::string log = ReadAll(m_dir + "/stdout.txt");
        ASSERT_FALSE(m_program.Running()) << "still running: the typed \"quit\" did not reach the console; the log:\n"
                                          << log;
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << log;
        // The quit's own way out: the configuration written, SDL shut down.
        EXPECT_TRUE(zavTest::IsFile(base + "/config.cfg")) << log;
        EXPECT_NE(log.find("Shutting down SDL"), std::string::npos) << log;
        m_scratch.clear();
        m_dir.clear();
    }
}
