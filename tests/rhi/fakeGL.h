// A recording fake of OpenGL for the rendering interface's tests.
//
// Every entry point is resolved to a stub that records its name and
// arguments and answers queries from a small model (names handed out,
// integers, strings, errors, link status, query results), so the caches,
// enumeration maps, counters and failure paths can be tested with no display.
//
//   FakeGL gl;                        // installs itself, resolves every entry point
//   rhiState->SetBlend(true);
//   EXPECT_EQ(gl.Count("glEnable"), 1);
//   EXPECT_EQ(gl.Last("glEnable").U(0), GL_BLEND);
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/sdl/systemSDL.h"
#include "rhi/opengl/glFuncs.h"

// One argument of a recorded call, kept both as an integer and as a floating point number, so a
// test can read it either way without knowing the type in the GL signature. Enums, sizes, names
// and addresses are read from i, and real numbers from f, because i drops their fraction.
struct FakeArg {
    int64_t i = 0;
    double f = 0.0;
};

// A call holds the addresses its pointer arguments had, not the data behind them, so a test may
// follow P or Out later only if the caller's memory is still alive.
struct FakeCall {
    std::string name;
    std::vector<FakeArg> args;

    // An argument that does not exist reads as -999999 instead of running past the vector. Through
    // U the same value wraps to 4293967297.
    int64_t I(size_t n) const { return n < args.size() ? args[n].i : -999999; }
    uint32_t U(size_t n) const { return static_cast<uint32_t>(I(n)); }
    double F(size_t n) const { return n < args.size() ? args[n].f : -999999.0; }
    const void *P(size_t n) const { return reinterpret_cast<const void *>(static_cast<intptr_t>(I(n))); }
    template <typename T>
    T *Out(size_t n) const {
        // Answer writes GL's output parameters through this while the caller is still inside the
        // call, when the address is certain to be valid.
        return reinterpret_cast<T *>(static_cast<intptr_t>(I(n)));
    }
};

// Only one fake may be alive at a time: the constructor makes it the current one, and the
// destructor sets the current one to null without going back to an earlier fake.
class FakeGL {
public:
    // Answers of the model; tests change them before the calls they affect.
    std::string vendor = "Fake Vendor";
    std::string renderer = "Fake Renderer";
    std::string version = "4.5 (Compatibility Profile) Fake";
    std::string extensions = "GL_ARB_occlusion_query GL_EXT_texture_filter_anisotropic";
    bool nullStrings = false;      // glGetString returns null (no context)
    bool noExtensionList = false;  // only glGetStringi names extensions (core-style)
    // glPixelStorei writes here too, so a later glGetIntegerv of the same name reads back what was
    // set. Names not in the map read as 0.
    std::map<uint32_t, int> integers;
    std::map<uint32_t, float> floats;
    // Starts at 1 because 0 means no object in GL. All kinds of objects draw from this one
    // counter, so a texture and a buffer never get the same name.
    uint32_t nextName = 1;  // glGen*, glCreate*
    bool genReturnsZero = false;
    // Each glGetError takes one entry, and an empty list answers GL_NO_ERROR, so a loop that
    // drains errors comes to an end.
    std::vector<uint32_t> errors;  // glGetError pops from the front
    uint32_t framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    void *mapResult = nullptr;
    // Only linking can be made to fail. The compile status is always answered with 1.
    int linkStatus = 1;
    std::string programLog;
    std::string shaderLog;
    int queryAvailable = 1;
    // Answers every glGetQueryObjectiv question except whether the result is available.
    int querySamples = 0;
    std::map<std::string, int> uniformLocations;  // names not listed give -1
    bool allUniformsExist = false;
    std::set<std::string> missing;  // names the lookup does not supply
    // The joined text of each glShaderSource call, copied because the caller may free its strings
    // afterwards.
    std::vector<std::string> shaderSources;
    std::map<std::string, std::vector<float>> floatData;  // the last array uploaded by name

    std::vector<FakeCall> calls;
    // When false, calls are still answered but no longer added to the list.
    bool recording = true;

    FakeGL() {
        Current() = this;
        integers[GL_MAX_TEXTURE_SIZE] = 8192;
        integers[GL_MAX_TEXTURE_UNITS] = 8;
        integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
        integers[GL_PACK_ALIGNMENT] = 4;
        floats[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16.0f;
        // The system object is swapped too, because the context takes its entry points from
        // sys->GetProcAddress and not from the Resolve below.
        m_previousSystem = sys;
        sys = &m_system;
        windowWidth = 640;
        windowHeight = 480;
        // No test has filled the missing list yet, so every name resolves here. Names added later
        // count only when something looks them up again, as Init does.
        zavGL::Resolve(&FakeGL::GetProc, nullptr);
    }
    // The GL pointers go first because the stubs use Current() without checking it. sys is put
    // back before m_system is destroyed with this object.
    ~FakeGL() {
        zavGL::Reset();
        sys = m_previousSystem;
        Current() = nullptr;
    }
    // A copy would be wrong: sys, Current() and the reference members below all point into this
    // very object.
    FakeGL(const FakeGL &) = delete;
    FakeGL &operator=(const FakeGL &) = delete;

    // The system object the interface sees: the real one, but GL comes from
    // this fake and a swap is only counted.
    class System : public zavSystemSDL {
    public:
        void *GetProcAddress(const char *name) override { return FakeGL::GetProc(name); }
        // There is no window to present to, so a test reads the number of swaps instead.
        void SwapBuffers() override { swaps++; }
        int swaps = 0;
    };
    System m_system;
    // An alias, so that setting gl.windowWidth changes the size the system object holds. m_system
    // has to be declared above the three references that bind to it.
    int &windowWidth = m_system.m_width;
    int &windowHeight = m_system.m_height;
    int &swaps = m_system.swaps;

    static FakeGL *&Current() {
        static FakeGL *current = nullptr;
        return current;
    }

    void Clear() { calls.clear(); }

    int Count(const std::string &name) const {
        int n = 0;
        for (const FakeCall &c : calls) {
            // Adds 1 for each match, as a true comparison converts to 1.
            n += c.name == name;
        }
        return n;
    }
    // Calls of that name whose first argument is arg0.
    int Count(const std::string &name, int64_t arg0) const {
        int n = 0;
        for (const FakeCall &c : calls) {
            // A call without arguments compares as -999999, so it does not match an ordinary first
            // argument.
            n += c.name == name && c.I(0) == arg0;
        }
        return n;
    }
    // The reference points into the call list and may dangle once another call is recorded or
    // Clear is run.
    const FakeCall &Last(const std::string &name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->name == name) {
                return *it;
            }
        }
        // After a failed lookup the test goes on with an empty call, whose arguments all read as
        // the out of range value.
        static FakeCall none;
        ADD_FAILURE() << "no call of " << name;
        return none;
    }
    // Returns copies, so the result outlives Clear and later calls.
    std::vector<FakeCall> All(const std::string &name) const {
        std::vector<FakeCall> out;
        for (const FakeCall &c : calls) {
            if (c.name == name) {
                out.push_back(c);
            }
        }
        return out;
    }
    // Names of all calls, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const FakeCall &c : calls) {
            out.push_back(c.name);
        }
        return out;
    }

    static void *GetProc(const char *name);

    // Answers one call; the value is converted to the entry point's result.
    uint64_t Answer(const FakeCall &c) {
        const std::string &n = c.name;
        if (n == "glGetString") {
            if (nullStrings) {
                return 0;
            }
            const std::string *s = nullptr;
            switch (c.U(0)) {
                case GL_VENDOR:
                    s = &vendor;
                    break;
                case GL_RENDERER:
                    s = &renderer;
                    break;
                case GL_VERSION:
                    s = &version;
                    break;
                case GL_EXTENSIONS:
                    if (noExtensionList) {
                        return 0;
                    }
                    s = &extensions;
                    break;
                default:
                    return 0;
            }
            // The address is that of the fake's own string, so it holds until the test changes
            // that string.
            return reinterpret_cast<uintptr_t>(s->c_str());
        }
        if (n == "glGetStringi") {
            // Rebuilt on every call so that changes to extensions are seen. A returned name is
            // therefore good only until the next glGetStringi.
            static std::vector<std::string> words;
            words.clear();
            size_t at = 0;
            while (at < extensions.size()) {
                // The last word has no space after it, and the minimum turns that "not found" into
                // the end of the string. The position then moves past the end and stops the loop.
                const size_t end = std::min(extensions.find(' ', at), extensions.size());
                if (end > at) {
                    words.push_back(extensions.substr(at, end - at));
                }
                at = end + 1;
            }
            const size_t i = static_cast<size_t>(c.I(1));
            // An index past the last word, or another enum, answers null.
            return c.U(0) == GL_EXTENSIONS && i < words.size() ? reinterpret_cast<uintptr_t>(words[i].c_str()) : 0;
        }
        // This has to stand before the general glGetIntegerv branch, which would answer 0 for a
        // name not in the map.
        if (n == "glGetIntegerv" && c.U(0) == GL_NUM_EXTENSIONS) {
            int count = 0;
            bool inWord = false;
            for (char ch : extensions) {
                // Counts a word at its first character, so "GL_A  GL_B" with two spaces gives 2,
                // the same number of words that glGetStringi splits out.
                count += !inWord && ch != ' ';
                inWord = ch != ' ';
            }
            *c.Out<GLint>(1) = count;
            return 0;
        }
        if (n == "glGetIntegerv") {
            auto it = integers.find(c.U(0));
            *c.Out<GLint>(1) = it != integers.end() ? it->second : 0;
            return 0;
        }
        if (n == "glGetFloatv") {
            auto it = floats.find(c.U(0));
            *c.Out<GLfloat>(1) = it != floats.end() ? it->second : 0.0f;
            return 0;
        }
        if (n == "glPixelStorei") {
            integers[c.U(0)] = static_cast<int>(c.I(1));
            return 0;
        }
        if (n == "glGenTextures" || n == "glGenBuffers" || n == "glGenFramebuffers" || n == "glGenRenderbuffers" ||
            n == "glGenQueries") {
            GLuint *out = c.Out<GLuint>(1);
            for (int64_t i = 0; i < c.I(0); i++) {
                // Handing out zero does not use up a name, so numbering continues unchanged when
                // the switch is turned off.
                out[i] = genReturnsZero ? 0 : nextName++;
            }
            return 0;
        }
        if (n == "glCreateProgram" || n == "glCreateShader") {
            return genReturnsZero ? 0 : nextName++;
        }
        if (n == "glGetError") {
            if (errors.empty()) {
                return GL_NO_ERROR;
            }
            const uint32_t e = errors.front();
            errors.erase(errors.begin());
            return e;
        }
        if (n == "glCheckFramebufferStatus") {
            return framebufferStatus;
        }
        if (n == "glMapBuffer") {
            return reinterpret_cast<uintptr_t>(mapResult);
        }
        if (n == "glGetProgramiv" || n == "glGetShaderiv") {
            // Programs and shaders share the code below and differ only in which log they report.
            const std::string &log = n == "glGetProgramiv" ? programLog : shaderLog;
            GLint *out = c.Out<GLint>(2);
            switch (c.U(1)) {
                case GL_LINK_STATUS:
                    *out = linkStatus;
                    break;
                case GL_COMPILE_STATUS:
                    *out = 1;
                    break;
                // The length includes the closing zero as GL defines it: "abc" reports 4, and an
                // empty log reports 0.
                case GL_INFO_LOG_LENGTH:
                    *out = log.empty() ? 0 : static_cast<GLint>(log.size() + 1);
                    break;
                default:
                    *out = 0;
                    break;
            }
            return 0;
        }
        if (n == "glGetProgramInfoLog" || n == "glGetShaderInfoLog") {
            const std::string &log = n == "glGetProgramInfoLog" ? programLog : shaderLog;
            const size_t size = static_cast<size_t>(c.I(1));
            char *out = c.Out<char>(3);
            // With no room for even the closing zero, nothing at all is written.
            if (size > 0) {
                // One byte is kept for the closing zero, so a buffer of 4 and the log "abcdef"
                // give "abc".
                const size_t copy = std::min(size - 1, log.size());
                std::memcpy(out, log.data(), copy);
                out[copy] = '\0';
                // GL allows a null length pointer. Otherwise it gets the number of characters
                // without the closing zero.
                if (c.I(2) != 0) {
                    *c.Out<GLsizei>(2) = static_cast<GLsizei>(copy);
                }
            }
            return 0;
        }
        if (n == "glShaderSource") {
            const GLchar *const *strings = c.Out<const GLchar *const>(2);
            std::string s;
            for (int64_t i = 0; i < c.I(1); i++) {
                // The array of lengths in the call is not used, so every piece must end in a zero.
                s += strings[i];
            }
            shaderSources.push_back(s);
            return 0;
        }
        if (n == "glUniformMatrix3fv" || n == "glUniformMatrix4fv") {
            // Two 4x4 matrices make 32 floats. They are read from argument 3, because argument 2
            // is the transpose flag.
            const size_t count = static_cast<size_t>(c.I(1)) * (n == "glUniformMatrix3fv" ? 9 : 16);
            const float *v = c.Out<const float>(3);
            floatData[n].assign(v, v + count);
            return 0;
        }
        if (n == "glUniform2fv" || n == "glUniform3fv" || n == "glUniform4fv") {
            // Character 9 of "glUniform3fv" is the digit, so two vectors of three give 2 * 3 = 6
            // floats.
            const size_t count = static_cast<size_t>(c.I(1)) * static_cast<size_t>(n[9] - '0');
            const float *v = c.Out<const float>(2);
            floatData[n].assign(v, v + count);
            return 0;
        }
        if (n == "glGetUniformLocation") {
            const std::string name = c.Out<const char>(1);
            auto it = uniformLocations.find(name);
            if (it != uniformLocations.end()) {
                // Going through int64_t extends the sign, so a listed location of -1 is still -1
                // after Convert cuts it down to the GL type.
                return static_cast<uint64_t>(static_cast<int64_t>(it->second));
            }
            if (allUniformsExist) {
                // The number grows with the map and is stored in it: the first new name gets 100,
                // the next 101, and asking again gives the same answer. Values this high stand
                // apart from small ones a test lists itself.
                const int location = 100 + static_cast<int>(uniformLocations.size());
                uniformLocations[name] = location;
                return static_cast<uint64_t>(location);
            }
            return static_cast<uint64_t>(static_cast<int64_t>(-1));
        }
        if (n == "glGetQueryObjectiv") {
            *c.Out<GLint>(2) = c.U(1) == GL_QUERY_RESULT_AVAILABLE ? queryAvailable : querySamples;
            return 0;
        }
        // Everything else is only recorded. The caller gets 0, or null where the entry point
        // returns a pointer.
        return 0;
    }

    // The float and double overloads keep the exact value in f, while i loses the fraction: 0.5 is
    // stored as 0 and 0.5.
    FakeArg ToArg(float v) { return FakeArg{static_cast<int64_t>(v), v}; }
    FakeArg ToArg(double v) { return FakeArg{static_cast<int64_t>(v), v}; }
    template <typename T>
    FakeArg ToArg(T v) {
        // Chosen at compile time, since a cast that suits pointers does not compile for numbers
        // and the other way round.
        if constexpr (std::is_pointer_v<T>) {
            return FakeArg{static_cast<int64_t>(reinterpret_cast<intptr_t>(v)), 0.0};
        } else {
            return FakeArg{static_cast<int64_t>(v), static_cast<double>(v)};
        }
    }

    template <typename R>
    static R Convert(uint64_t value) {
        // A void entry point returns nothing, so the answer is dropped.
        if constexpr (std::is_void_v<R>) {
            (void)value;
        } else if constexpr (std::is_pointer_v<R>) {
            return reinterpret_cast<R>(static_cast<uintptr_t>(value));
        } else {
            return static_cast<R>(value);
        }
    }

private:
    zavSystem *m_previousSystem = nullptr;
};

// Declared without a body: only the specialisation below, which splits a function pointer type
// into result and arguments, can be used.
template <int INDEX, typename F>
struct FakeStub;
// INDEX makes a separate function for each entry point, even where two share a signature, and so
// each stub knows its own name.
template <int INDEX, typename R, typename... A>
struct FakeStub<INDEX, R(APIENTRY *)(A...)> {
    static R APIENTRY Call(A... a) {
        // Used without a check, so GL may be called through these stubs only while a FakeGL is
        // alive.
        FakeGL *gl = FakeGL::Current();
        FakeCall c;
        c.name = zavGL::Name(INDEX);
        (c.args.push_back(gl->ToArg(a)), ...);
        // Answered before it is stored, because storing moves the call away.
        const uint64_t result = gl->Answer(c);
        if (gl->recording) {
            gl->calls.push_back(std::move(c));
        }
        return FakeGL::Convert<R>(result);
    }
};

// Defined down here because the table needs FakeStub complete. It is inline because the header is
// included by more than one test file.
inline void *FakeGL::GetProc(const char *name) {
    // Built once from the same list of entry points that zavGL uses, so a function added there
    // gets its stub without a change here.
    static const std::map<std::string, void *> table = {
#define ZAV_FAKE_ENTRY(type, name) {#name, reinterpret_cast<void *>(&FakeStub<zavGL::IDX_##name, type>::Call)},
        ZAV_GL_FUNCS(ZAV_FAKE_ENTRY)
#undef ZAV_FAKE_ENTRY
    };
    FakeGL *gl = Current();
    // Asked on every lookup and before the table, so a test can hide a name that does have a stub.
    if (gl != nullptr && gl->missing.count(name) != 0) {
        return nullptr;
    }
    auto it = table.find(name);
    return it != table.end() ? it->second : nullptr;
}

#include "platform/system.h"

// Collects every console print (Printf, CPrintf, Warning) while alive.
class PrintCapture {
public:
    PrintCapture() {
        // The list is shared by all captures, so a new one drops what an earlier one collected.
        Texts().clear();
        m_previous = zavSetConsoleCapture([](uint32_t, const char *text) { Texts().push_back(text); });
    }
    // Puts back the capture that was there before, so captures must end in the reverse order of
    // their start.
    ~PrintCapture() { zavSetConsoleCapture(m_previous); }
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;

    // Static because the capture function is a lambda without captures and has no object to reach.
    static std::vector<std::string> &Texts() {
        static std::vector<std::string> texts;
        return texts;
    }
    int Count(const std::string &text) const {
        int n = 0;
        for (const std::string &t : Texts()) {
            // The whole text of a print has to be equal, including its newline.
            n += t == text;
        }
        return n;
    }
    // Joins the prints in order, so a search also finds text that was split over several of them.
    std::string All() const {
        std::string all;
        for (const std::string &t : Texts()) {
            all += t;
        }
        return all;
    }

private:
    zavConsoleCapture m_previous;
};
