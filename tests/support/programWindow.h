// The built program started on the generated package under an X server of a
// test's own, with a keyboard typing into its window. For end-to-end tests
// that play as a player at the keyboard.
//
//   zavTest::ProgramWindow program;
//   const std::string why = program.Prepare();       // "" when all is there
//   if (!why.empty()) ZAV_SKIP() << why;
//   program.Start(runFolder, baseFolder);            // stdout.txt goes to runFolder
//   ASSERT_TRUE(program.WaitForWindow());
//   program.keyboard.Tap('`');
//   const int status = program.WaitForExit();
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/zipFixture.h"
#include "support/childProcess.h"
#include "support/execProgram.h"
#include "support/fakeKeyboard.h"
#include "support/ownXServer.h"
#include "support/scratchDir.h"
#include "support/textFile.h"
#include "support/waitUntil.h"

namespace zavTest {

// The folder of the build: the test programs live in its "tests" folder.
inline std::string BuildDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return "";
    }
    buf[n] = '\0';
    const std::string exe(buf);
    const std::string dir = exe.substr(0, exe.rfind('/'));
    return dir.substr(0, dir.rfind('/'));
}

inline bool IsFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class ProgramWindow {
public:
    ProgramWindow() = default;
    ~ProgramWindow() { Kill(); }
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;

    // The program, its package, an X server and the keyboard: "" when ready, else what is missing.
    std::string Prepare() {
        const std::string build = BuildDir();
        exe = build + "/zav";
        pak = build + "/game.zpf";
        if (!IsFile(exe) || !IsFile(pak)) {
            return "the program or its generated package is not built: " + exe + ", " + pak;
        }
        display = xserver.Start();
        if (display.empty()) {
            return "no X server of its own: " + xserver.why;
        }
        return keyboard.Open(display);
    }

    // Runs the program in folder run (its log files go there) on base, with
    // more arguments after those; false when it could not fork.
    bool Start(const std::string &run, const std::string &base, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {exe, "-basepath", base});
        // A key tapped here is held for a moment, but a loaded machine can
        // keep the program from reading its release for longer than the
        // console's repeat delay (half a second): the key would repeat. An
        // hour's delay; only the first -setvar is read.
        auto setvar = std::find(args.begin(), args.end(), "-setvar");
        if (setvar == args.end()) {
            setvar = args.insert(args.end(), "-setvar");
        }
        args.insert(setvar + 1, {"con_stickySpeed", "3600000"});
        return child.Start(run, [&] {
            unsetenv("SDL_NO_SIGNAL_HANDLERS");
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            ExecProgram(std::move(args));
        });
    }

    // Whether the program still runs; once it has ended, Status() holds how.
    bool Running() { return child.Running(); }
    int Status() const { return child.Status(); }
    pid_t Pid() const { return child.Pid(); }
    void Signal(int number) { child.Signal(number); }

    // The window takes keys while the pointer is over it: waits until it is
    // mapped there (false when the program ended first). The server queues
    // the pointer's entering before any key typed after this, and the
    // program reads its events in order. Not the splash window (512 x 512)
    // that stands there while the program starts: keys typed at it are lost
    // when it closes before the program has read them.
    bool WaitForWindow() {
        keyboard.MovePointer(640, 360);
        return WaitUntil(
            [this] {
                unsigned int w = 0, h = 0;
                return keyboard.WindowSizeUnderPointer(w, h) && !(w == SPLASH_SIZE && h == SPLASH_SIZE);
            },
            [this] { return Running(); }, "the program's window under the pointer");
    }

    // Types a line into the window and ends it with Return (lower case
    // only: no shift key is pressed).
    void TypeLine(const std::string &text) {
        for (const char c : text) {
            keyboard.Type(c);
        }
        keyboard.Tap(0xFF0D);  // Return
    }

    // Waits until the program has ended; its status (as waitpid gives it),
    // or -1 when it did not end.
    int WaitForExit() { return child.WaitExit("the program to end"); }

    void Kill() { child.Kill(); }

    static constexpr unsigned int SPLASH_SIZE = 512;

    std::string exe;
    std::string pak;
    std::string display;
    OwnXServer xserver;
    FakeKeyboard keyboard;  // after the server: closed before it stops
    ChildProcess child;     // after the server: killed before it stops
};

// A run of the program on the game's package and one mod, in a scratch
// folder of its own: base/game.zpf, base/mods/<modFile>, and run/ where the
// logs go. "" when ready, else why not.
inline std::string PrepareModRun(ProgramWindow &program, std::unique_ptr<zavScratchDir> &scratch,
                                 const std::string &prefix, const std::string &modFile,
                                 const std::vector<zipItem> &mod) {
    const std::string why = program.Prepare();
    if (!why.empty()) {
        return why;
    }
    scratch = std::make_unique<zavScratchDir>(prefix);
    if (!scratch->Made()) {
        return "no scratch folder";
    }
    const std::string dir = scratch->Path();
    for (const std::string &d : {dir + "/base/mods", dir + "/run"}) {
        std::filesystem::create_directories(d);
    }
    WriteAll(dir + "/base/game.zpf", ReadAll(program.pak));
    return WriteZip(dir + "/base/mods/" + modFile, mod) ? "" : "the mod could not be written";
}

// The end of a test's run: the program killed if it still runs (its folder
// is a zavScratchDir of the fixture, removed with it).
inline void EndRun(ProgramWindow &program) { program.Kill(); }

}  // namespace zavTest
