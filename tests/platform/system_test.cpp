#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/cvar.h"
#include "platform/sdl/systemSDL.h"
#include "support/childProcess.h"
#include "support/execProgram.h"
#include "support/fatalCapture.h"
#include "support/scratchDir.h"

namespace {

std::vector<std::pair<uint32_t, std::string>> g_lines;

void CaptureConsole(uint32_t colour, const char *text) { g_lines.emplace_back(colour, text); }

// Routes the console to g_lines and the log to a temporary file.
class Reporting : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        m_log = std::tmpfile();
        ASSERT_NE(m_log, nullptr);
        m_previousHook = zavSetConsoleCapture(CaptureConsole);
        System()->SetLogStream(m_log);
    }
    void TearDown() override {
        System()->SetLogStream(nullptr);
        zavSetConsoleCapture(m_previousHook);
        std::fclose(m_log);
        cv_developer.Set("0");
    }
    static zavSystemSDL *System() { return static_cast<zavSystemSDL *>(sys); }

    std::string Log() {
        std::fflush(m_log);
        std::rewind(m_log);
        std::string text;
        char buffer[1024];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), m_log)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

    // The log without its "hh:mm:ss: " stamps; checks each stamp's shape.
    std::string Unstamped() {
        std::string log = Log(), out;
        size_t pos = 0;
        while (pos < log.size()) {
            EXPECT_GE(log.size() - pos, 10u);
            const std::string stamp = log.substr(pos, 10);
            for (int i : {0, 1, 3, 4, 6, 7}) {
                EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
            }
            EXPECT_EQ(stamp.substr(8), ": ");
            EXPECT_EQ(stamp[2], ':');
            EXPECT_EQ(stamp[5], ':');
            size_t end = log.find('\n', pos);
            end = end == std::string::npos ? log.size() : end + 1;
            out += log.substr(pos + 10, end - pos - 10);
            pos = end;
        }
        return out;
    }

    FILE *m_log = nullptr;
    zavConsoleCapture m_previousHook = nullptr;
};

}  // namespace

TEST_F(Reporting, PrintsGoToTheConsoleInTheirColourAndToTheStampedLog) {
    sys->Printf("one %d\n", 1);
    sys->CPrintf(0xFF00FF00u, "two\n");
    sys->Warning("Warning: %s not found\n", "three");
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFFFFFFFFu, std::string("one 1\n")));
    EXPECT_EQ(g_lines[1], std::make_pair(0xFF00FF00u, std::string("two\n")));
    EXPECT_EQ(g_lines[2], std::make_pair(0xFF00FFFFu, std::string("Warning: three not found\n")));
    EXPECT_EQ(Unstamped(), "one 1\ntwo\nWarning: three not found\n");
}

TEST_F(Reporting, PercentInAFormattedTextStaysUnchanged) {
    sys->Printf("file %s\n", "100%s_%d.tga");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].second, "file 100%s_%d.tga\n");
    EXPECT_EQ(Unstamped(), "file 100%s_%d.tga\n");
}

TEST_F(Reporting, LogAddsNoLineBreakAndReachesNoConsole) {
    sys->Log("a");
    sys->Log("b\n");
    EXPECT_TRUE(g_lines.empty());
    std::string log = Log();  // "hh:mm:ss: a" then "hh:mm:ss: b\n"
    ASSERT_EQ(log.size(), 23u) << log;
    EXPECT_EQ(log[10], 'a');
    EXPECT_EQ(log.substr(19, 4), ": b\n");
}

TEST_F(Reporting, DeveloperPrintsOnlyInDeveloperMode) {
    cv_developer.Set("0");
    sys->DPrintf("hidden %d\n", 1);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(Log(), "");

    cv_developer.Set("1");
    sys->DPrintf("shown %d\n", 2);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::make_pair(0xFFE0E0E0u, std::string("shown 2\n")));
    EXPECT_EQ(Unstamped(), "shown 2\n");
}

// A print that fills the buffer reaches the log whole; a longer one is cut to
// 4094 characters and still ends its line, in the console and in the log, so
// the next print starts a line of its own. A script's Sys.Print cuts its text
// to 4094 characters and adds the line break.
TEST_F(Reporting, OverlongMessagesAreCutAndStillEndTheirLine) {
    const std::string kept(4094, 'x');
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"a full line", kept + "\n"},
        {"a longer line", std::string(6000, 'x') + "\n"},
        {"a longer text without a line break", std::string(6000, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_lines.clear();
        std::fclose(m_log);
        m_log = std::tmpfile();
        ASSERT_NE(m_log, nullptr);
        System()->SetLogStream(m_log);
        sys->Printf("%s", c.text.c_str());
        sys->Printf("next\n");
        ASSERT_EQ(g_lines.size(), 2u);
        EXPECT_EQ(g_lines[0].second, kept + "\n");
        const std::string log = Unstamped();
        const size_t end = log.find('\n');
        EXPECT_EQ(end, kept.size()) << "the log's first line is not cut where the print is";
        EXPECT_EQ(log.substr(0, kept.size()), kept);
        EXPECT_EQ(end == std::string::npos ? log : log.substr(end + 1), "next\n")
            << "the next print does not start a log line of its own";
    }
}

TEST_F(Reporting, ErrorLogsItsTextAndEndsInAFatalError) {
    EXPECT_FATAL(sys->Error("zavThing::Load: bad %s %d", "file", 3), "zavThing::Load: bad file 3");
    EXPECT_EQ(Unstamped(), "zavThing::Load: bad file 3");
    std::string huge(5000, 'e');
    std::string msg = zavCatchFatal([&] { sys->Error("%s", huge.c_str()); });
    EXPECT_EQ(msg.size(), 4095u);
}

TEST(CheckParam, FindsOptionsWithoutRegardToCase) {
    char prog[] = "zav", setvar[] = "-setvar", name[] = "v_width", value[] = "1280", window[] = "-window";
    char *argv[] = {prog, setvar, name, value, window};
    sys->SetCommandLine(5, argv);
    struct Case {
        const char *option;
        int index;
    } cases[] = {{"-window", 4}, {"-WINDOW", 4}, {"-SetVar", 1}, {"1280", 3}, {"-fullscreen", 0}, {"zav", 0}, {"", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(sys->CheckParam(c.option), c.index) << c.option;
    }
    EXPECT_EQ(sys->CheckParam(nullptr), 0);
    EXPECT_STREQ(sys->GetArgv(4), "-window");
    EXPECT_STREQ(sys->GetArgv(5), "");

    sys->SetCommandLine(1, argv);
    EXPECT_EQ(sys->CheckParam("zav"), 0);
    sys->SetCommandLine(0, nullptr);
    EXPECT_EQ(sys->CheckParam("-window"), 0);
}

namespace {

// How many GL libraries (the GL and EGL dispatch libraries, a DRI driver) the
// process has loaded.
int LoadedGLLibraries() {
    int count = 0;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *out) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            for (const char *part : {"libGL.", "libGLX", "libEGL", "_dri.so", "libOpenGL"}) {
                if (name.find(part) != std::string::npos) {
                    ++*static_cast<int *>(out);
                    break;
                }
            }
            return 0;
        },
        &count);
    return count;
}

}  // namespace

// The splash is one picture copied into a window: where the video driver has
// a framebuffer of its own (the offscreen driver's, X11's), showing it makes
// no renderer and loads no GL library. SDL would otherwise start the GL
// driver, a context and shaders for one blit, before the game's own context.
// Each driver in a child of its own.
TEST(Splash, ShowsWithoutStartingGL) {
    std::vector<std::string> drivers = {"offscreen"};
    const char *display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') {
        drivers.push_back("x11");
    }
    for (const std::string &driver : drivers) {
        zavTest::ChildProcess child;
        ASSERT_TRUE(child.Start("", [&] {
            setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
            const int before = LoadedGLLibraries();
            sys->Init();
            sys->OpenSplash();
            SDL_Window *window = SDL_GetWindowFromID(1);
            if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
                _exit(2);
            }
            if (SDL_GetRenderer(window) != nullptr) {
                _exit(3);
            }
            _exit(LoadedGLLibraries() != before ? 1 : 0);
        }));
        const int code = child.WaitExitCode("the splash to show on " + driver);
        EXPECT_NE(code, 2) << driver << ": no splash window with a surface";
        EXPECT_NE(code, 3) << driver << ": the splash was drawn through a renderer";
        EXPECT_NE(code, 1) << driver << ": showing the splash loaded a GL library";
        EXPECT_EQ(code, 0) << driver;
    }
}

namespace {

// In a child: a software GL's start as the program makes it (the offscreen
// driver), up to the driver's load ahead or on through a small window's
// InitVideo.
zavSystemSDL *StartSoftwareGL(bool window) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    zavSystemSDL *system = static_cast<zavSystemSDL *>(sys);
    system->Init();
    system->StartGLDriverLoad();
    if (window) {
        system->m_bWindowed = true;
        system->m_width = 64;
        system->m_height = 64;
        system->InitVideo(zavVideoSettings{32, 24, 8, 60, false, false});
    }
    return system;
}

// In a child: a quit while a start-up step of the video runs (running says
// so). 2 when the step never ran, 1 when the quit left it running, 0 when
// the quit waited for it.
int QuitWhile(bool (zavSystemSDL::*running)() const, bool window) {
    zavSystemSDL *system = StartSoftwareGL(window);
    if (!(system->*running)()) {
        return 2;
    }
    system->ShutdownVideo();
    return (system->*running)() ? 1 : 0;
}

// A quit during that step, in a child: it must have started and be waited for.
void ExpectQuitWaitsFor(bool (zavSystemSDL::*running)() const, const std::string &step) {
    zavTest::ChildProcess quit;
    ASSERT_TRUE(quit.Start("", [running] { _exit(QuitWhile(running, false)); }));
    const int code = quit.WaitExitCode("a quit during " + step);
    EXPECT_NE(code, 2) << "no " << step << " was started on a software GL";
    EXPECT_NE(code, 1) << "the quit left " << step << " running";
    EXPECT_EQ(code, 0);
}

// The GL driver and what it loads of its own: the DRI driver and LLVM, the
// libraries whose load is the GL start's largest part on a software GL.
std::vector<std::string> LoadedGLDriver() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *out) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos || name.find("libLLVM") != std::string::npos) {
                static_cast<std::vector<std::string> *>(out)->push_back(name);
            }
            return 0;
        },
        &names);
    return names;
}

// In a fresh process (this test run again, see below): on a software GL the
// GL driver's load ahead, then a context; the exit code tells what was loaded.
int LoadAheadThenMakeContext() {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    zavSystemSDL *system = static_cast<zavSystemSDL *>(sys);
    system->Init();
    if (!LoadedGLDriver().empty()) {
        return 4;
    }
    system->StartGLDriverLoad();
    system->FinishGLDriverLoad();
    const std::vector<std::string> ahead = LoadedGLDriver();
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) {
        return 2;
    }
    const std::vector<std::string> context = LoadedGLDriver();
    if (context.empty()) {
        return 3;
    }
    return context == ahead ? 0 : 1;
}

}  // namespace

// On a software GL the driver loads on a second thread beside the start, so
// that the context, made later, finds every driver library it loads already
// there; a quit before the window waits for the load and lets it go. Each
// video driver in a process of its own, started afresh: a loaded driver
// stays for the process, and this one's earlier tests may have loaded it.
TEST(GLDriverLoad, LoadsAheadWhatTheContextLoads) {
    const char *const CHILD = "ZAV_TEST_GL_DRIVER_LOAD";
    const char *inChild = std::getenv(CHILD);
    if (inChild != nullptr) {
        setenv("SDL_VIDEODRIVER", inChild, 1);
        _exit(LoadAheadThenMakeContext());
    }
    std::vector<std::string> drivers = {"offscreen"};
    const char *display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') {
        drivers.push_back("x11");
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const std::string &driver : drivers) {
        zavTest::ChildProcess child;
        ASSERT_TRUE(child.Start("", [&] {
            setenv(CHILD, driver.c_str(), 1);
            zavTest::ExecProgram({self, "--gtest_filter=GLDriverLoad.LoadsAheadWhatTheContextLoads"});
        }));
        const int code = child.WaitExitCode("the GL driver's load on " + driver);
        EXPECT_NE(code, 4) << driver << ": the video's start loaded the GL driver";
        EXPECT_NE(code, 2) << driver << ": no window or GL context";
        EXPECT_NE(code, 3) << driver << ": the context loaded no DRI driver to compare with";
        EXPECT_NE(code, 1) << driver << ": the context loaded driver libraries the load ahead had not";
        EXPECT_EQ(code, 0) << driver;
    }

    ExpectQuitWaitsFor(&zavSystemSDL::GLDriverLoading, "the GL driver's load");
}

namespace {

// Draws the window's whole picture with a program made on the current
// context, its fragments one colour, and reads a pixel back: 0 when it came
// out that colour, otherwise what failed.
int DrawsWithANewProgram() {
    using CreateShader = GLuint(APIENTRY *)(GLenum);
    using ShaderSource = void(APIENTRY *)(GLuint, GLsizei, const GLchar *const *, const GLint *);
    using CompileShader = void(APIENTRY *)(GLuint);
    using CreateProgram = GLuint(APIENTRY *)();
    using AttachShader = void(APIENTRY *)(GLuint, GLuint);
    using LinkProgram = void(APIENTRY *)(GLuint);
    using GetProgramiv = void(APIENTRY *)(GLuint, GLenum, GLint *);
    using UseProgram = void(APIENTRY *)(GLuint);
    using ClearColor = void(APIENTRY *)(GLfloat, GLfloat, GLfloat, GLfloat);
    using Clear = void(APIENTRY *)(GLbitfield);
    using Begin = void(APIENTRY *)(GLenum);
    using Vertex2f = void(APIENTRY *)(GLfloat, GLfloat);
    using End = void(APIENTRY *)();
    using ReadPixels = void(APIENTRY *)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
    auto call = [](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_GL_GetProcAddress(name));
        return fn != nullptr;
    };
    CreateShader createShader;
    ShaderSource shaderSource;
    CompileShader compileShader;
    CreateProgram createProgram;
    AttachShader attachShader;
    LinkProgram linkProgram;
    GetProgramiv getProgramiv;
    UseProgram useProgram;
    ClearColor clearColor;
    Clear clear;
    Begin begin;
    Vertex2f vertex2f;
    End end;
    ReadPixels readPixels;
    if (!call(clearColor, "glClearColor") || !call(clear, "glClear") || !call(begin, "glBegin") ||
        !call(vertex2f, "glVertex2f") || !call(end, "glEnd") || !call(readPixels, "glReadPixels") ||
        !call(createShader, "glCreateShader") || !call(shaderSource, "glShaderSource") ||
        !call(compileShader, "glCompileShader") || !call(createProgram, "glCreateProgram") ||
        !call(attachShader, "glAttachShader") || !call(linkProgram, "glLinkProgram") ||
        !call(getProgramiv, "glGetProgramiv") || !call(useProgram, "glUseProgram")) {
        return 10;
    }
    const GLchar *vertex = "void main() { gl_Position = gl_Vertex; }\n";
    const GLchar *fragment = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const GLuint program = createProgram();
    const GLuint stages[2] = {createShader(GL_VERTEX_SHADER), createShader(GL_FRAGMENT_SHADER)};
    shaderSource(stages[0], 1, &vertex, nullptr);
    shaderSource(stages[1], 1, &fragment, nullptr);
    for (GLuint stage : stages) {
        compileShader(stage);
        attachShader(program, stage);
    }
    linkProgram(program);
    GLint linked = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        return 11;
    }
    useProgram(program);
    clearColor(1.0f, 0.0f, 0.0f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    begin(GL_TRIANGLES);
    vertex2f(-1.0f, -1.0f);
    vertex2f(3.0f, -1.0f);
    vertex2f(-1.0f, 3.0f);
    end();
    unsigned char pixel[4] = {};
    readPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0 ? 0 : 12;
}

// In a fresh process: a software GL's video started as the program starts it
// (the driver loaded ahead, then InitVideo), the first program made and drawn
// with, the warm-up let go and a program made and drawn with again. The exit
// code tells what went wrong.
int WarmUpThenDraw(const std::string &errors) {
    // What the GL libraries print goes to the standard error, not the log.
    if (std::freopen(errors.c_str(), "w", stderr) == nullptr) {
        return 9;
    }
    zavSystemSDL *system = StartSoftwareGL(true);
    if (!system->GLWarmingUp()) {
        return 2;
    }
    const int first = DrawsWithANewProgram();
    if (first != 0) {
        return first;
    }
    system->EndGLWarmUp();
    if (system->GLWarmingUp()) {
        return 3;
    }
    if (!system->GLWarmedUp()) {
        return 4;
    }
    const int after = DrawsWithANewProgram();
    if (after != 0) {
        return after + 10;
    }
    std::fflush(stderr);
    return 0;
}

}  // namespace

// On a software GL the compiler's one-time set-up (its built-in functions,
// the largest part of the first program's compile) is made on a context of
// the warm-up's own on a second thread, set going with the driver's load
// ahead, while the game and the window start. Nothing of it may show: the
// window's context draws with programs made before and after it is let go,
// and it prints nothing; a quit before the window waits for it. Each in a
// process of its own.
TEST(GLCompilerWarmUp, RunsBesideTheWindowAndLeavesItsContextAlone) {
    const char *const CHILD = "ZAV_TEST_GL_WARM_UP";
    const char *inChild = std::getenv(CHILD);
    if (inChild != nullptr) {
        _exit(WarmUpThenDraw(inChild));
    }
    zavScratchDir scratch("zavglwarm");
    ASSERT_TRUE(scratch.Made());
    const std::string errors = scratch.Path() + "/stderr.txt";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    zavTest::ChildProcess child;
    ASSERT_TRUE(child.Start("", [&] {
        setenv(CHILD, errors.c_str(), 1);
        zavTest::ExecProgram({self, "--gtest_filter=GLCompilerWarmUp.RunsBesideTheWindowAndLeavesItsContextAlone"});
    }));
    const int code = child.WaitExitCode("the GL compiler's warm-up");
    EXPECT_NE(code, 9) << "the child could not redirect its standard error";
    EXPECT_NE(code, 2) << "no warm-up set going on a software GL";
    EXPECT_NE(code, 3) << "EndGLWarmUp left the warm-up running";
    EXPECT_NE(code, 4) << "the warm-up never compiled on a context of its own";
    EXPECT_NE(code, 10) << "no GL shader calls on the window's context";
    EXPECT_NE(code, 11) << "the window's first program did not link beside the warm-up";
    EXPECT_NE(code, 12) << "the window's first program did not draw beside the warm-up";
    EXPECT_NE(code, 21) << "a program made after the warm-up was let go did not link";
    EXPECT_NE(code, 22) << "the window's context drew nothing after the warm-up was let go";
    EXPECT_EQ(code, 0);
    std::ifstream in(errors);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "") << "printed on the standard error during the video's start and the warm-up";

    ExpectQuitWaitsFor(&zavSystemSDL::GLWarmingUp, "the GL compiler's warm-up");
}

// Nothing reports through a body that does nothing.
static_assert(std::is_abstract_v<zavSystem>);
