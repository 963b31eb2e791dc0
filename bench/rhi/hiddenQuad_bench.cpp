// What llvmpipe's fragment shader invocation count counts: a full-window
// quad drawn behind an opaque occluder (drawn first, nearer) against the same
// quad drawn in front of it, at 1280 x 720 on the GL driver SDL gives
// (llvmpipe, one rasterizer thread unless LP_NUM_THREADS says otherwise).
// For each shader, an expensive one (a loop of trigonometry a pixel), one like
// a cloud layer (a texture, blended) and the cheapest (a gradient), it prints the shader invocations and the samples
// passed of each pass (GL_FRAGMENT_SHADER_INVOCATIONS_ARB, GL_SAMPLES_PASSED
// around the quad's draw), the median time of the quad's draw with glFinish
// before and after it, hidden and visible passes in turn (which comes first
// swapped every pair), and hidden / visible: the median of the pairs' ratios
// with their range.
//
// llvmpipe counts a 4 x 4 block's invocations before its compiled fragment
// function runs, and that function tests depth first: a hidden block counts
// as shaded while it costs a fraction of a visible one. So the count is area
// rasterized, not shading paid for.
//
//   LP_NUM_THREADS=1 ./bench_rhi_hiddenQuad_bench
//   taskset -c 6 ./bench_rhi_hiddenQuad_bench --benchmark_filter=expensive
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rhi/opengl/glFuncs.h"

#ifndef GL_FRAGMENT_SHADER_INVOCATIONS_ARB
#define GL_FRAGMENT_SHADER_INVOCATIONS_ARB 0x82F4
#endif

namespace {

using namespace zavGL;
using Clock = std::chrono::steady_clock;

const int WIDTH = 1280;
const int HEIGHT = 720;
const int PAIRS = 15;  // hidden and visible passes timed in turn

// Depths in clip space: the occluder between the two places of the quad.
const float OCCLUDER_Z = 0.0f;
const float BEHIND_Z = 0.5f;
const float IN_FRONT_Z = -0.5f;

// A full-window quad at depth u_z, from the vertex's index alone.
const char *const VERTEX_SHADER = R"(#version 330 core
uniform float u_z;
out vec2 v_at;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    v_at = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, u_z, 1.0);
}
)";

const char *const OCCLUDER_SHADER = R"(#version 330 core
out vec4 o_colour;
void main() { o_colour = vec4(0.0, 0.0, 1.0, 1.0); }
)";

// The loop's count is a uniform, so the compiler cannot fold it away.
const char *const EXPENSIVE_SHADER = R"(#version 330 core
uniform float u_z;
uniform int u_steps;
in vec2 v_at;
out vec4 o_colour;
void main() {
    vec3 c = vec3(v_at, u_z);
    for (int i = 0; i < u_steps; i++) {
        c = sin(c * 1.7 + vec3(0.3, 0.5, 0.7)) * cos(c.yzx * 2.3);
    }
    o_colour = vec4(abs(c), 1.0);
}
)";

// The cheapest: a gradient, no texture.
const char *const GRADIENT_SHADER = R"(#version 330 core
uniform float u_z;
uniform int u_steps;
in vec2 v_at;
out vec4 o_colour;
void main() { o_colour = vec4(v_at.y * 0.5, v_at.y * 0.7 + 0.1 * u_z, 0.9, 1.0); }
)";

// About what a cloud layer does: a repeating texture, blended over what is there.
const char *const CLOUD_SHADER = R"(#version 330 core
uniform float u_z;
uniform int u_steps;
uniform sampler2D u_clouds;
in vec2 v_at;
out vec4 o_colour;
void main() { o_colour = texture(u_clouds, v_at * vec2(4.0, 2.25) + vec2(0.1 * u_z, 0.0)); }
)";

const int EXPENSIVE_STEPS = 48;

struct Gl {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint vao = 0;
    GLuint occluder = 0;
    GLuint queries[2] = {};
    GLuint clouds = 0;    // a 256 x 256 texture of noise
    bool counts = false;  // the driver counts fragment shader invocations
    const char *renderer = "";
};

Gl &G() {
    static Gl gl;
    return gl;
}

GLuint Compile(GLenum kind, const char *text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "shader did not compile: %s\n", log);
    }
    return shader;
}

GLuint Program(const char *fragment) {
    const GLuint program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok ? program : 0;
}

bool Start() {
    Gl &g = G();
    if (g.context != nullptr) {
        return true;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "1", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    g.window = SDL_CreateWindow("", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    g.context = g.window != nullptr ? SDL_GL_CreateContext(g.window) : nullptr;
    if (g.context == nullptr) {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        return false;
    }
    Resolve(SDL_GL_GetProcAddress, nullptr);
    g.renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    g.occluder = Program(OCCLUDER_SHADER);
    glGenQueries(2, g.queries);
    while (glGetError() != GL_NO_ERROR) {
    }
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, g.queries[0]);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    g.counts = glGetError() == GL_NO_ERROR;
    std::vector<unsigned char> noise(256 * 256 * 4);
    unsigned seed = 12345;
    for (unsigned char &c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<unsigned char>(seed >> 16);
    }
    glGenTextures(1, &g.clouds);
    glBindTexture(GL_TEXTURE_2D, g.clouds);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glViewport(0, 0, WIDTH, HEIGHT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    return g.occluder != 0;
}

struct Pass {
    double ms;
    GLuint64 invocations;
    GLuint64 passed;
};

// The occluder first, then the quad behind it (hidden) or in front of it;
// only the quad's draw is timed and counted.
Pass DrawPass(GLuint quad, bool hidden, int steps, bool blend) {
    Gl &g = G();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(g.occluder);
    glUniform1f(glGetUniformLocation(g.occluder, "u_z"), OCCLUDER_Z);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(quad);
    glUniform1f(glGetUniformLocation(quad, "u_z"), hidden ? BEHIND_Z : IN_FRONT_Z);
    glUniform1i(glGetUniformLocation(quad, "u_steps"), steps);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glFinish();
    if (g.counts) {
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, g.queries[0]);
    }
    glBeginQuery(GL_SAMPLES_PASSED, g.queries[1]);
    const Clock::time_point t0 = Clock::now();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    Pass p{ms, 0, 0};
    if (g.counts) {
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
        glGetQueryObjectui64v(g.queries[0], GL_QUERY_RESULT, &p.invocations);
    }
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectui64v(g.queries[1], GL_QUERY_RESULT, &p.passed);
    glDisable(GL_BLEND);
    return p;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_HiddenQuad(benchmark::State &st, const char *name, const char *fragment, int steps, bool blend) {
    if (!Start()) {
        st.SkipWithError("no GL context");
        return;
    }
    const GLuint quad = Program(fragment);
    if (quad == 0) {
        st.SkipWithError("the quad's shader did not link");
        return;
    }
    DrawPass(quad, false, steps, blend);  // the shaders' code made before timing
    DrawPass(quad, true, steps, blend);
    std::vector<double> hidden, visible, ratios;
    Pass lastHidden{}, lastVisible{};
    int pair = 0;
    for (auto _ : st) {
        double took[2] = {};
        for (int k = 0; k < 2; k++) {
            const bool hide = ((pair + k) & 1) == 0;
            const Pass p = DrawPass(quad, hide, steps, blend);
            took[hide ? 0 : 1] = p.ms;
            (hide ? lastHidden : lastVisible) = p;
        }
        hidden.push_back(took[0]);
        visible.push_back(took[1]);
        ratios.push_back(took[1] > 0 ? took[0] / took[1] : 0.0);
        st.SetIterationTime((took[0] + took[1]) / 1000.0);
        pair++;
    }
    // The picture after a hidden pass: the occluder's blue at the centre.
    DrawPass(quad, true, steps, blend);
    unsigned char centre[4] = {};
    glReadPixels(WIDTH / 2, HEIGHT / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glDeleteProgram(quad);
    const double pixels = static_cast<double>(WIDTH) * HEIGHT;
    const Gl &g = G();
    std::printf("\n%s shader on %s (LP_NUM_THREADS=%s), %d x %d, %zu pairs\n", name, g.renderer,
                getenv("LP_NUM_THREADS") != nullptr ? getenv("LP_NUM_THREADS") : "?", WIDTH, HEIGHT, ratios.size());
    std::printf("%-10s %14s %8s %14s %8s %10s %18s\n", "quad", "invocations", "/pixel", "samples passed", "/pixel",
                "median ms", "range ms");
    auto row = [&](const char *label, const Pass &p, const std::vector<double> &ms) {
        std::printf("%-10s %14llu %8.3f %14llu %8.3f %10.3f %8.3f - %7.3f\n", label,
                    static_cast<unsigned long long>(p.invocations), static_cast<double>(p.invocations) / pixels,
                    static_cast<unsigned long long>(p.passed), static_cast<double>(p.passed) / pixels, Median(ms),
                    *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    };
    row("visible", lastVisible, visible);
    row("hidden", lastHidden, hidden);
    if (!g.counts) {
        std::printf("shader invocations: not counted (no pipeline statistics query)\n");
    }
    std::printf("hidden / visible, time of the quad's draw: %.3fx (pairs %.3f - %.3f)\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("centre pixel after the hidden pass: %u %u %u (the occluder's 0 0 255)\n", centre[0], centre[1],
                centre[2]);
    st.counters["visible_ms"] = Median(visible);
    st.counters["hidden_ms"] = Median(hidden);
    st.counters["hidden_over_visible"] = Median(ratios);
    st.counters["hidden_invocations_per_pixel"] = static_cast<double>(lastHidden.invocations) / pixels;
    st.counters["hidden_passed_per_pixel"] = static_cast<double>(lastHidden.passed) / pixels;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    struct Shader {
        const char *name;
        const char *text;
        int steps;
        bool blend;
    };
    const Shader shaders[] = {
        {"expensive", EXPENSIVE_SHADER, EXPENSIVE_STEPS, false},
        {"cloud layer", CLOUD_SHADER, 0, true},
        {"gradient", GRADIENT_SHADER, 0, false},
    };
    for (const Shader &s : shaders) {
        benchmark::RegisterBenchmark((std::string("BM_HiddenQuad/") + s.name).c_str(), BM_HiddenQuad, s.name, s.text,
                                     s.steps, s.blend)
            ->Iterations(PAIRS)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (G().context != nullptr) {
        SDL_GL_DeleteContext(G().context);
        SDL_DestroyWindow(G().window);
    }
    SDL_Quit();
    return 0;
}
