// The render state's CPU cost per frame, per draw and per state change:
// a scripted frame of 500 quads over 10 textures on a null GL, once through
// the state with its caches and once through the same code built with them
// off (ZAV_RHI_NO_STATE_CACHE), reported side by side with their ratio.
//
// Instruction counts: valgrind --tool=callgrind ./bench_rhi_stateFrame_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "../framework/ratioReport.h"
#include "platform/sdl/systemSDL.h"
#include "rhi/opengl/glFuncs.h"
#include "rhi/opengl/rhiRasterizerGL.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiTexture.h"
#include "support/fakeRHIResources.h"

// The state built without caches (bench/CMakeLists.txt renames it).
extern zavRHIState *rhiStateNoCache;

namespace {

// A null driver: names for the objects, a version for the context, and the
// engine's own do-nothing stubs for every other entry point.
GLuint s_nextName = 1;

void APIENTRY GenNames(GLsizei n, GLuint *names) {
    for (GLsizei i = 0; i < n; i++) {
        names[i] = s_nextName++;
    }
}

const GLubyte *APIENTRY GetString(GLenum name) {
    static const char *version = "4.5 null";
    static const char *empty = "";
    return reinterpret_cast<const GLubyte *>(name == GL_VERSION ? version : empty);
}

void *NullGetProc(const char *name) {
    if (std::strcmp(name, "glGenTextures") == 0 || std::strcmp(name, "glGenBuffers") == 0) {
        return reinterpret_cast<void *>(&GenNames);
    }
    if (std::strcmp(name, "glGetString") == 0) {
        return reinterpret_cast<void *>(&GetString);
    }
    // The four required entry points must look present.
    if (std::strcmp(name, "glDisableVertexAttribArray") == 0 || std::strcmp(name, "glEnableVertexAttribArray") == 0 ||
        std::strcmp(name, "glBindAttribLocation") == 0 || std::strcmp(name, "glBindBuffer") == 0) {
        return reinterpret_cast<void *>(+[](GLuint) {});
    }
    return nullptr;
}

// The system object with no window: GL from the lookup above, the benchmark's size.
class BenchSystem : public zavSystemSDL {
public:
    void *GetProcAddress(const char *name) override { return NullGetProc(name); }
};

class BenchShader : public zavFakeRHIShader {
public:
    explicit BenchShader(zavLinkList<zavResource> &head) : zavFakeRHIShader(head, "bench") { m_attributeMask = 7; }
};

struct Vertex {
    float x, y, z, s, t;
    uint8_t rgba[4];
};

struct Scene {
    BenchSystem system;
    Scene() {
        system.m_width = 1280;
        system.m_height = 720;
        sys = &system;
        rhiContext->Init();
        rhiState->Init();
        rhiStateNoCache->Init();
        for (int i = 0; i < 10; i++) {
            textures.push_back(rhiState->CreateTexture(nullptr, 0, 0, RHI_PF_RGBA, RHI_IF_RGBA8, 64, 64));
        }
        vertices.resize(500 * 4);
        for (size_t i = 0; i < vertices.size(); i++) {
            vertices[i] = Vertex{float(i), float(i), 0, 0, 0, {255, 255, 255, 255}};
        }
        RHI_SetCurrentShader(&shader);
    }

    // One frame: ten materials of 50 quads; each quad sets its material's
    // state and draws, as an unsorted renderer would.
    void Frame(zavRHIState *state) {
        static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 500; i++) {
            const int material = i / 50;
            const bool blend = material % 3 == 0;
            state->SetDepthTest(true);
            state->SetDepthFunc(RHI_CMP_LEQUAL);
            state->SetCull(material != 7);
            state->SetCullFace(RHI_CULL_BACK);
            state->SetBlend(blend);
            state->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
            state->SetDepthMask(blend ? 0 : 1);
            state->SetColorMask(1);
            state->SetTextureUnit(0);
            state->BindTexture(textures[material]);
            state->DrawElements(false, &vertices[i * 4], indices, 4, 6, 3, sizeof(Vertex), 2);
        }
        state->SwapBuffers();
    }

    zavLinkList<zavResource> shaders;
    BenchShader shader{shaders};
    std::vector<zavRHITexture *> textures;
    std::vector<Vertex> vertices;
};

Scene &GetScene() {
    static Scene scene;
    return scene;
}

void Run(benchmark::State &st, zavRHIState *state) {
    Scene &scene = GetScene();
    for (auto _ : st) {
        scene.Frame(state);
    }
    st.counters["draws/frame"] = 500;
    st.counters["ns/draw"] = benchmark::Counter(500.0 * static_cast<double>(st.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameCached(benchmark::State &st) {
    zavRunOrder(st);
    Run(st, rhiState);
}
BENCHMARK(BM_FrameCached);

void BM_FrameUncached(benchmark::State &st) {
    zavRunOrder(st);
    Run(st, rhiStateNoCache);
}
BENCHMARK(BM_FrameUncached);

// One redundant state change and one real one, cached.
void BM_StateChange(benchmark::State &st) {
    zavRunOrder(st);
    GetScene();
    bool on = false;
    for (auto _ : st) {
        rhiState->SetBlend(on);  // real
        rhiState->SetBlend(on);  // filtered
        on = !on;
    }
}
BENCHMARK(BM_StateChange);

}  // namespace

// Nine repetitions of each, shuffled among each other, compared pair by pair.
ZAV_BENCHMARK_MAIN_WITH_RATIOS(zavRatioReporter::Pair{"BM_FrameCached", "BM_FrameUncached", false})
