// The draw sequence: the fixed order of the frame's passes, and the passes
// that belong to the sequence itself (fog background, opaque and translucent
// world, simple shadows, first-person weapons).
#include <cmath>

#include "framework/cvar.h"
#include "game/world/world.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "renderer/batchedVertices.h"
#include "renderer/material.h"
#include "renderer/modelManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/renderScene.h"
#include "scene/sceneDebug.h"

namespace {

int WindowWidth() { return sys->m_width; }

int WindowHeight() { return sys->m_height; }

// No pass once a quit is signalled: the rest of the frame is never shown (the
// rendering interface refuses its draws; this spares the passes' own work).
void RunPass(zavScenePassFn fn, zavRenderScene &scene, const zavRenderView &view) {
    if (fn != nullptr && !zavSystem::QuitSignalled()) {
        fn(scene, view);
    }
}

uint64_t Counter() { return timerSys != nullptr ? timerSys->GetPerformanceCounter() : 0; }

// The buffers and program the draw lists leave bound, let go.
void UnbindListDraws() {
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
}

}  // namespace

void zavRenderScene::DrawScene(const zavRenderView &v) {
    if (world == nullptr || !world->IsLoaded() || rhiState == nullptr) {
        return;
    }
    FillFrame();
    numVisibleCells = 0;
    numVisibleMeshes = 0;
    meshDrawTime = 0;
    flares.Reset();

    rhiState->SetScissorTest(true);
    rhiState->SetScissorRect(0, 0, WindowWidth(), WindowHeight());
    zavModelManager::UpdateMorphs();
    passMode = SCENE_PASS_NORMAL;

    RunPass(m_passes.prepare, *this, v);
    SetupViewSector(v);
    SetupEnvironment(v);
    SetupLighting(v);
    ClearToFogColor();
    if (zavSystem::QuitSignalled()) {
        return;
    }
    // Opaque world, sky, then the translucent world: the sky is depth-tested
    // against the opaque world, and a translucent surface in front of the sky
    // (which writes no depth) is blended over it, not covered by it.
    DrawWorld(v);
    RunPass(m_passes.sky, *this, v);
    if (zavSystem::QuitSignalled()) {
        return;
    }
    DrawTranslucentWorld();
    RunPass(m_passes.lightScatterSource, *this, v);
    if (r_simpleactorshadows.GetBool() && !zavSystem::QuitSignalled()) {
        DrawSimpleShadows(v);
    }
    RunPass(m_passes.effects, *this, v);
    RunPass(m_passes.trails, *this, v);
    RunPass(m_passes.lensFlares, *this, v);
    RunPass(m_passes.water, *this, v);
    passMode = SCENE_PASS_NORMAL;
    if (zavSystem::QuitSignalled()) {
        return;
    }
    SetupLighting(v);
    DrawViewModels();
    if (!debug.showCollision) {
        RunPass(m_passes.postProcess, *this, v);
    }
    RunPass(m_passes.debugDraws, *this, v);
    RunPass(m_passes.statistics, *this, v);
}

void zavRenderScene::ClearToFogColor() {
    // A clear, not a quad over the window: a software rasterizer shades every
    // pixel of a quad, and fills a cleared tile almost for free. The colour
    // is the byte the quad would have drawn.
    auto byte = [](float c) -> float {
        const float v = c * 255.0f;
        return static_cast<float>(static_cast<uint8_t>(v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v))) / 255.0f;
    };
    rhiState->SetClearColor(byte(fogColor.x), byte(fogColor.y), byte(fogColor.z), 1.0f);
    // The shadows' stencil is cleared here too: cleared before the first draw
    // it costs nothing more, cleared between draws a software rasterizer
    // rewrites every pixel's depth and stencil for it.
    m_bStencilCleared = r_simpleactorshadows.GetBool();
    if (m_bStencilCleared) {
        rhiState->SetStencilMask(0xFF);
        rhiState->SetClearStencil(0);
        rhiState->Clear(RHI_CLEAR_COLOR | RHI_CLEAR_STENCIL);
        rhiState->SetStencilMask(0);
    } else {
        rhiState->Clear(RHI_CLEAR_COLOR);
    }
    // The next frame's first clear keeps the colour it had.
    rhiState->SetClearColor(fogColor.x, fogColor.y, fogColor.z, 1.0f);
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
    zavTexture::Bind(renderResources.whiteTexture.Get());
    rhiState->SetDepthTest(false);
    rhiState->SetDepthMask(0);
}

void zavRenderScene::DrawWorld(const zavRenderView &v) {
    const uint64_t start = debug.statScene ? Counter() : 0;
    if (!debug.hideDrawMeshes) {
        VisitGrid(v, &zavRenderScene::AddCellMeshes);
    }
    AddActors(v);
    SortAndDrawLists(worldLists, SORT_DEFAULT, SORT_MASKED);
    UnbindListDraws();
    if (passMode == SCENE_PASS_NORMAL) {
        IssueOcclusionQueries(v);
    }
    rhiState->SetDepthMask(1);
    rhiState->ResetTextureBinding();
    if (debug.statScene) {
        meshDrawTime += static_cast<int64_t>(Counter() - start);
    }
}

void zavRenderScene::DrawTranslucentWorld() {
    const uint64_t start = debug.statScene ? Counter() : 0;
    SortAndDrawLists(worldLists, SORT_TRANSLUCENT, SCENE_NUM_LISTS - 1);
    UnbindListDraws();
    rhiState->SetDepthMask(1);
    rhiState->ResetTextureBinding();
    if (debug.statScene) {
        meshDrawTime += static_cast<int64_t>(Counter() - start);
    }
}

void zavRenderScene::DrawSimpleShadows(const zavRenderView &v) {
    rhiMatrixStack.SetProjectionMatrix(v.projection);
    rhiMatrixStack.SetModelViewMatrix(v.modelView);
    rhiState->SetStencilTest(true);
    rhiState->SetStencilMask(0xFF);
    if (!m_bStencilCleared) {
        rhiState->SetClearStencil(0);
        rhiState->Clear(RHI_CLEAR_STENCIL);
    }
    m_bStencilCleared = false;
    rhiState->SetCull(false);
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthMask(0);
    rhiState->SetColorMask(0);
    rhiState->SetStencil(RHI_CMP_ALWAYS, 1, 0xFF, RHI_STENCIL_KEEP, RHI_STENCIL_REPLACE, RHI_STENCIL_KEEP);

    for (unsigned i = 0; i < visibleActors.CurrentLength(); i++) {
        const renderActor_s *a = visibleActors[i];
        if ((a->flags & RENDER_ACTOR_CAST_SHADOW) == 0) {
            continue;
        }
        const float r = a->radius;
        const zavVec3 &o = a->origin;
        zavTexture::Bind(renderResources.whiteTexture.Get());
        zavRenderUtils::AddSolidBox(zavBBox(zavVec3(o.x - 2 * r, o.y - 2 * r, o.z - 2 * r - 10.0f),
                                            zavVec3(o.x + 2 * r, o.y + 2 * r, o.z + 2 * r)));
    }

    rhiState->SetColorMask(1);
    rhiState->SetStencil(RHI_CMP_EQUAL, 1, 0xFF, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP);
    rhiState->SetStencilMask(0);
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
    zavTexture::Bind(renderResources.shadowTexture.Get());

    for (unsigned i = 0; i < visibleActors.CurrentLength(); i++) {
        const renderActor_s *a = visibleActors[i];
        if ((a->flags & RENDER_ACTOR_CAST_SHADOW) == 0) {
            continue;
        }
        const float r = a->radius;
        float alpha = 255.0f - (a->origin.z + a->verticalOffset - a->floorHeight);
        alpha = alpha < 0.0f ? 0.0f : (alpha > 192.0f ? 192.0f : alpha);
        if (std::isnan(alpha)) {
            alpha = 0.0f;
        }
        zavMatrix m = a->floorRotation.ToMatrix();
        m.m[12] = a->origin.x;
        m.m[13] = a->origin.y;
        m.m[14] = a->floorHeight + 2.0f;
        rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
        rhiMatrixStack.MultMatrixMode(RHI_MATRIX_MODELVIEW, m);
        zavBatchedVertices::AddQuad(-r, -r, 0.0f, 2 * r, 2 * r, 0.0f, 0.0f, 1.0f, 1.0f, 255, 255, 255,
                                    static_cast<uint8_t>(alpha));
        zavBatchedVertices::DrawTriangles();
        rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
    }

    rhiState->SetDepthMask(1);
    rhiState->SetStencilTest(false);
}

void zavRenderScene::DrawViewModels() {
    if (m_frame.cameraActive) {
        return;
    }
    const float h = 32.0f * std::tan(0.4145157f);
    const int ww = WindowWidth();
    const int wh = WindowHeight();
    const float aspect = wh > 0 ? static_cast<float>(ww) / static_cast<float>(wh) : 1.0f;
    zavMatrix proj;
    for (float &e : proj.m) {
        e = 0.0f;
    }
    proj.m[0] = 64.0f / (2.0f * aspect * h);
    proj.m[5] = 64.0f / (2.0f * h);
    proj.m[10] = 0.9394527f;
    proj.m[11] = -1.0f;
    proj.m[14] = -1.9375132f;

    const float half = 0.017453292f * -90.0f * 0.5f;
    const zavMatrix rot = zavQuat(std::sin(half), 0.0f, 0.0f, std::cos(half)).ToMatrix();
    zavMatrix modelView = rot;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            modelView.m[c * 4 + r] = rot.m[r * 4 + c];
        }
    }
    rhiMatrixStack.SetProjectionMatrix(proj);
    rhiMatrixStack.SetModelViewMatrix(modelView);
    SortAndDrawLists(viewModelLists);
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
    rhiState->SetDepthMask(1);
    rhiState->ResetTextureBinding();
}
