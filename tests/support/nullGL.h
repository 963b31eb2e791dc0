// A null OpenGL that counts: every entry point of the engine's table is a
// stub that adds one to its own counter and does nothing else, except the
// few whose answers the engine reads back (names, statuses, mapped buffer
// memory), so the renderer's CPU work can be measured without a driver.
//
//   NullGL::Install();        // after start-up: every later call lands here
//   NullGL::Reset();
//   game.Draw();
//   NullGL::Total(); NullGL::StateCalls(); NullGL::Count(zavGL::IDX_glDrawElements);
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "rhi/opengl/glFuncs.h"

namespace NullGL {

inline uint64_t g_counts[zavGL::NUM_FUNCS];

inline uint64_t Count(int index) { return g_counts[index]; }

inline void Reset() { std::memset(g_counts, 0, sizeof(g_counts)); }

inline uint64_t Total() {
    uint64_t n = 0;
    for (uint64_t c : g_counts) {
        n += c;
    }
    return n;
}

// The calls that change pipeline state rather than draw, upload or query:
// what the render state's caches exist to filter.
inline bool IsStateCall(int index) {
    using namespace zavGL;
    static const int state[] = {
        IDX_glEnable,
        IDX_glDisable,
        IDX_glBlendFunc,
        IDX_glDepthFunc,
        IDX_glDepthMask,
        IDX_glColorMask,
        IDX_glCullFace,
        IDX_glPolygonMode,
        IDX_glDepthRange,
        IDX_glLineWidth,
        IDX_glActiveTexture,
        IDX_glBindTexture,
        IDX_glBindBuffer,
        IDX_glBindRenderbuffer,
        IDX_glBindFramebuffer,
        IDX_glDrawBuffer,
        IDX_glReadBuffer,
        IDX_glStencilFunc,
        IDX_glStencilMask,
        IDX_glStencilOp,
        IDX_glViewport,
        IDX_glScissor,
        IDX_glUseProgram,
        IDX_glEnableVertexAttribArray,
        IDX_glDisableVertexAttribArray,
        IDX_glClearColor,
        IDX_glFrontFace,
    };
    for (int s : state) {
        if (s == index) {
            return true;
        }
    }
    return false;
}

inline uint64_t StateCalls() {
    uint64_t n = 0;
    for (int i = 0; i < zavGL::NUM_FUNCS; i++) {
        n += IsStateCall(i) ? g_counts[i] : 0;
    }
    return n;
}

inline uint64_t DrawCalls() { return g_counts[zavGL::IDX_glDrawElements] + g_counts[zavGL::IDX_glDrawArrays]; }

// Object names, and per buffer the memory glMapBuffer hands out.
struct Model {
    GLuint nextName = 1u << 20;  // clear of the names the real driver gave out
    GLuint bound[16] = {};       // buffer bound per target slot
    std::unordered_map<GLuint, std::vector<uint8_t>> buffers;

    static int Slot(GLenum target) { return static_cast<int>(target & 15u); }
};

inline Model &State() {
    static Model model;
    return model;
}

template <int INDEX, typename F>
struct Stub;
template <int INDEX, typename R, typename... A>
struct Stub<INDEX, R(APIENTRY *)(A...)> {
    static R APIENTRY Call(A...) {
        g_counts[INDEX]++;
        if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    }
};

#define ZAV_NULLGL_COUNT(name) g_counts[zavGL::IDX_##name]++

inline void APIENTRY GenNames(GLsizei n, GLuint *names) {
    for (GLsizei i = 0; i < n; i++) {
        names[i] = State().nextName++;
    }
}
// glGen*: counted under their own entry point.
template <int INDEX>
void APIENTRY GenCounted(GLsizei n, GLuint *names) {
    g_counts[INDEX]++;
    GenNames(n, names);
}
inline GLuint APIENTRY CreateProgram() {
    ZAV_NULLGL_COUNT(glCreateProgram);
    return State().nextName++;
}
inline GLuint APIENTRY CreateShader(GLenum) {
    ZAV_NULLGL_COUNT(glCreateShader);
    return State().nextName++;
}
inline void APIENTRY BindBuffer(GLenum target, GLuint name) {
    ZAV_NULLGL_COUNT(glBindBuffer);
    State().bound[Model::Slot(target)] = name;
}
inline void APIENTRY BufferData(GLenum target, GLsizeiptr size, const void *data, GLenum) {
    ZAV_NULLGL_COUNT(glBufferData);
    std::vector<uint8_t> &memory = State().buffers[State().bound[Model::Slot(target)]];
    memory.resize(static_cast<size_t>(size));
    if (data != nullptr) {
        std::memcpy(memory.data(), data, memory.size());
    }
}
inline void *APIENTRY MapBuffer(GLenum target, GLenum) {
    ZAV_NULLGL_COUNT(glMapBuffer);
    auto it = State().buffers.find(State().bound[Model::Slot(target)]);
    return it == State().buffers.end() || it->second.empty() ? nullptr : it->second.data();
}
inline GLboolean APIENTRY UnmapBuffer(GLenum) {
    ZAV_NULLGL_COUNT(glUnmapBuffer);
    return GL_TRUE;
}
inline void APIENTRY GetShaderiv(GLuint, GLenum what, GLint *out) {
    ZAV_NULLGL_COUNT(glGetShaderiv);
    *out = what == GL_COMPILE_STATUS ? 1 : 0;
}
inline void APIENTRY GetProgramiv(GLuint, GLenum what, GLint *out) {
    ZAV_NULLGL_COUNT(glGetProgramiv);
    *out = what == GL_LINK_STATUS ? 1 : 0;
}
inline void APIENTRY GetQueryObjectiv(GLuint, GLenum what, GLint *out) {
    ZAV_NULLGL_COUNT(glGetQueryObjectiv);
    // Every query ready and every tested box visible: the full draw.
    *out = what == GL_QUERY_RESULT_AVAILABLE ? 1 : 64;
}
inline void APIENTRY GetQueryObjectuiv(GLuint, GLenum what, GLuint *out) {
    ZAV_NULLGL_COUNT(glGetQueryObjectuiv);
    *out = what == GL_QUERY_RESULT_AVAILABLE ? 1u : 64u;
}
inline GLenum APIENTRY CheckFramebufferStatus(GLenum) {
    ZAV_NULLGL_COUNT(glCheckFramebufferStatus);
    return GL_FRAMEBUFFER_COMPLETE;
}
inline GLint APIENTRY GetUniformLocation(GLuint, const GLchar *) {
    ZAV_NULLGL_COUNT(glGetUniformLocation);
    return 1;
}
inline const GLubyte *APIENTRY GetString(GLenum name) {
    ZAV_NULLGL_COUNT(glGetString);
    static const char version[] = "4.5 null";
    static const char empty[] = "";
    return reinterpret_cast<const GLubyte *>(name == GL_VERSION ? version : empty);
}

#undef ZAV_NULLGL_COUNT

inline void *GetProc(const char *name) {
    static const std::unordered_map<std::string, void *> table = [] {
        std::unordered_map<std::string, void *> t = {
#define ZAV_NULLGL_ENTRY(type, fn) {#fn, reinterpret_cast<void *>(&Stub<zavGL::IDX_##fn, type>::Call)},
            ZAV_GL_FUNCS(ZAV_NULLGL_ENTRY)
#undef ZAV_NULLGL_ENTRY
        };
        t["glGenTextures"] = reinterpret_cast<void *>(&GenCounted<zavGL::IDX_glGenTextures>);
        t["glGenBuffers"] = reinterpret_cast<void *>(&GenCounted<zavGL::IDX_glGenBuffers>);
        t["glGenQueries"] = reinterpret_cast<void *>(&GenCounted<zavGL::IDX_glGenQueries>);
        t["glGenFramebuffers"] = reinterpret_cast<void *>(&GenCounted<zavGL::IDX_glGenFramebuffers>);
        t["glGenRenderbuffers"] = reinterpret_cast<void *>(&GenCounted<zavGL::IDX_glGenRenderbuffers>);
        t["glCreateProgram"] = reinterpret_cast<void *>(&CreateProgram);
        t["glCreateShader"] = reinterpret_cast<void *>(&CreateShader);
        t["glBindBuffer"] = reinterpret_cast<void *>(&BindBuffer);
        t["glBufferData"] = reinterpret_cast<void *>(&BufferData);
        t["glMapBuffer"] = reinterpret_cast<void *>(&MapBuffer);
        t["glUnmapBuffer"] = reinterpret_cast<void *>(&UnmapBuffer);
        t["glGetShaderiv"] = reinterpret_cast<void *>(&GetShaderiv);
        t["glGetProgramiv"] = reinterpret_cast<void *>(&GetProgramiv);
        t["glGetQueryObjectiv"] = reinterpret_cast<void *>(&GetQueryObjectiv);
        t["glGetQueryObjectuiv"] = reinterpret_cast<void *>(&GetQueryObjectuiv);
        t["glCheckFramebufferStatus"] = reinterpret_cast<void *>(&CheckFramebufferStatus);
        t["glGetUniformLocation"] = reinterpret_cast<void *>(&GetUniformLocation);
        t["glGetString"] = reinterpret_cast<void *>(&GetString);
        return t;
    }();
    auto it = table.find(name);
    return it != table.end() ? it->second : nullptr;
}

// Points every entry point of the engine's table at the null driver.
inline void Install() {
    zavGL::Resolve(&GetProc, nullptr);
    Reset();
}

}  // namespace NullGL
