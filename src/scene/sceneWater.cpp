// Water reflection and refraction.
#include "scene/sceneWater.h"

#include <cmath>

#include "game/world/sector.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/renderScene.h"
#include "scene/sceneSky.h"

ZAV_CVAR(r_water_refraction, "r_water_refraction", "0", CVF_BOOL | CVF_ARCHIVE,
         "Draws underwater geometry with a refraction effect");
ZAV_CVAR(r_water_reflection, "r_water_reflection", "0", CVF_BOOL | CVF_ARCHIVE,
         "Creates a reflection of the scene from water surfaces");

namespace {

// Slack in x and y around a plane's bounds in ChoosePlane: an eye up to 32 units outside the edge
// still counts as over that water.
constexpr float MARGIN = 32.0f;
constexpr float SURFACE_DROP = 8.0f;

// Written by each refraction step and by SetRefractionTime, and finite after each step.
float s_refractionTime = 0.0f;

int WindowWidth() { return sys->m_width; }

int WindowHeight() { return sys->m_height; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The matrix is stored by columns: element (row, column) sits at m[column * 4 + row], so m[12] to
// m[14] hold the translation.
zavVec4 Transform(const zavMatrix &m, const zavVec4 &v) {
    zavVec4 r;
    for (int row = 0; row < 4; row++) {
        r[row] = m.m[row] * v.x + m.m[4 + row] * v.y + m.m[8 + row] * v.z + m.m[12 + row] * v.w;
    }
    return r;
}

zavDrawList &WaterList(zavRenderScene &scene) { return scene.worldLists[SORT_WATER]; }

void LoadView(const zavRenderView &view) {
    rhiMatrixStack.SetProjectionMatrix(view.projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);
}

// A pass hook that was not set is null and is skipped.
void RunPass(zavScenePassFn fn, zavRenderScene &scene, const zavRenderView &view) {
    if (fn != nullptr) {
        fn(scene, view);
    }
}

// The window-sized quad of the composite.
void WindowQuad(float t1, float t2, uint8_t alpha) {
    // The callers pass t1 and t2 in opposite order, 1 to 0 for the frame copy and 0 to 1 for the
    // reflection, so the two images are drawn with opposite vertical orientation.
    zavBatchedVertices::AddQuad(0.0f, 0.0f, 0.0f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()),
                                0.0f, t1, 1.0f, t2, 255, 255, 255, alpha);
    zavBatchedVertices::DrawTriangles();
}

}  // namespace

namespace zavSceneWater {

float RefractionTime() { return s_refractionTime; }

void SetRefractionTime(float t) { s_refractionTime = t; }

zavRHIRenderTarget *RefractionTarget() { return renderResources.renderTargetFull.Get(); }

zavRHIRenderTarget *ReflectionTarget() { return renderResources.renderTargetQuarter.Get(); }

// Positive on the side the normal points to: with normal (0, 0, 1) and dist 64, an eye at z 100
// gives 36.
float HeightAbovePlane(const waterPlane_s &plane, const zavVec3 &p) { return p.Dot(plane.normal) - plane.dist; }

// Falls linearly with height until it reaches the floor at 0.4 of zFar. With zFar 1000, height 0
// gives 0.5, height 200 gives (1 - 200 / 800) * 0.5 = 0.375, and 400 or more gives 0.25.
float RefractionScale(float height, float zFar) {
    const float s = 1.0f - height / (zFar * 0.8f);
    // A NaN (zFar 0 with the eye on the plane) takes the low end.
    return (s < 0.5f || std::isnan(s) ? 0.5f : (s > 1.0f ? 1.0f : s)) * 0.5f;
}

float DepthAlpha(const waterPlane_s &plane) {
    // The base is 35 percent of the height of the bounds, and one factor at most is applied to
    // lift thin volumes. A height of 20 gives 7, then 28; a height of 100 gives 35, then 52.5; a
    // height of 400 gives 140, which is cut to 128.
    float w = (plane.bounds.max.z - plane.bounds.min.z) * 0.35f;
    if (w < 12.0f) {
        w *= 4.0f;
    } else if (w < 32.0f) {
        w *= 2.0f;
    } else if (w < 56.0f) {
        w *= 1.5f;
    }
    return Clamp(w, 0.0f, 128.0f);
}

// The upper limit is reached at a depth alpha of 85 (85 / 34000 = 0.0025), so deeper water all
// gets the same scale. An alpha of 0 still gives the lower limit rather than 0.
float SurfaceScale(float depthAlpha) { return Clamp(depthAlpha / 34000.0f, 0.00001f, 0.0025f); }

float ReflectionAlpha(const waterPlane_s &plane, float depthAlpha, float skyHeight) {
    // A plane without an area has no flags, so neither rule below applies and plane.area is not
    // read again.
    const uint32_t flags = plane.area != nullptr ? plane.area->flags : 0u;
    float w = depthAlpha;
    // Shallow water has a fixed alpha that overrides both the depth and the sky rule.
    if ((flags & AAF_SHALLOWWATER) != 0) {
        return 32.0f;
    }
    if ((flags & AAF_DRAWSUN) != 0 && (flags & AAF_CEILING) == 0) {
        // The bonus applies when the sky is more than 255 and less than 573.75 units above the
        // water. A gap of 355 gives x = 80, which lifts an alpha of 40 to 120; outside that range
        // the depth alpha stays as it is.
        const float x = (skyHeight - plane.area->WaterHeight() - 255.0f) * 0.8f;
        if (x > 0.0f && x < 255.0f) {
            w = Clamp(w + x, 0.0f, 128.0f);
        }
    }
    return w;
}

// The result points into scene.waterPlanes, so it is valid only until that array changes. The
// first plane in list order that has the eye over it wins at once, even if another centre is
// nearer; otherwise the nearest centre wins.
const waterPlane_s *ChoosePlane(const zavRenderScene &scene, const zavRenderView &view) {
    const waterPlane_s *best = nullptr;
    float bestDistance = 1e30f;
    const zavVec3 &o = view.origin;
    for (unsigned i = 0; i < scene.waterPlanes.CurrentLength(); i++) {
        const waterPlane_s &p = scene.waterPlanes[i];
        // An eye below the surface rules a plane out. The comparison is written as a negated >= so
        // that a NaN height is rejected as well.
        if (p.area == nullptr || (p.area->flags & AAF_WATER) == 0 ||
            !zavRenderView::TestBoundingBox(view.planes, p.bounds) || !(HeightAbovePlane(p, o) >= 0.0f)) {
            continue;
        }
        // Only x and y are compared here, because the height test above has already put the eye on
        // the upper side.
        if (o.x >= p.bounds.min.x - MARGIN && o.x <= p.bounds.max.x + MARGIN && o.y >= p.bounds.min.y - MARGIN &&
            o.y <= p.bounds.max.y + MARGIN) {
            return &p;
        }
        const zavVec3 d = p.bounds.Center() - o;
        const float distance = std::sqrt(d.Dot(d));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &p;
        }
    }
    return best;
}

void DrawWaterSurfaces(zavRenderScene &scene, const zavRenderView &view) {
    zavDrawList &list = WaterList(scene);
    for (unsigned i = 0; i < list.CurrentLength(); i++) {
        const drawSurface_s &d = list[i];
        if (d.pSurface == nullptr || !zavRenderView::TestBoundingBox(view.planes, d.bounds)) {
            continue;
        }
        // Buffers that do not match their surface would be drawn out of range.
        zavRHIBuffer *vb = d.pSurface->vertexBuffer.Get();
        zavRHIBuffer *ib = d.pSurface->indexBuffer.Get();
        // The element sizes are tested first because the divisions that follow would otherwise
        // divide by zero.
        if (vb == nullptr || ib == nullptr || vb->ElementSize() <= 0 || ib->ElementSize() <= 0 ||
            vb->Size() / vb->ElementSize() != d.pSurface->numVerts ||
            ib->Size() / ib->ElementSize() != d.pSurface->numIndices) {
            continue;
        }
        // The drop goes into a copy, because the stencil and refraction steps both draw this list
        // and a change to the entry would add up.
        zavMatrix m = d.matrix;
        m.m[14] -= SURFACE_DROP;
        // Push and pop are paired for each surface, so the caller's modelview is back in place
        // before the next one.
        rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
        rhiMatrixStack.MultMatrixMode(RHI_MATRIX_MODELVIEW, m);
        rhiState->DrawElementsFromBuffers(false, vb, ib, 3);
        rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
    }
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
}

void MarkWaterStencil(zavRenderScene &scene, const zavRenderView &view) {
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
    rhiState->ResetTextureBinding();
    rhiState->SetStencilTest(true);
    // The write mask also limits stencil clears, and DrawWaterSurface leaves it at 0, so it must
    // be opened before the clear or the marks of the last frame would remain.
    rhiState->SetStencilMask(0xFF);
    rhiState->SetClearStencil(0);
    rhiState->Clear(RHI_CLEAR_STENCIL);
    rhiState->SetCull(true);
    rhiState->SetCullFace(RHI_CULL_BACK);
    // Depth and colour writes are off so that this draw changes nothing but the stencil; both are
    // switched on again at the end.
    rhiState->SetDepthMask(0);
    rhiState->SetColorMask(0);
    // A surface pixel that passes the depth test becomes 1, and the rest keep the cleared 0.
    // DrawWaterSurface later tests for exactly this 1.
    rhiState->SetStencil(RHI_CMP_ALWAYS, 1, 0xFF, RHI_STENCIL_REPLACE, RHI_STENCIL_KEEP, RHI_STENCIL_REPLACE);
    zavTexture::Bind(renderResources.whiteTexture.Get());
    LoadView(view);
    DrawWaterSurfaces(scene, view);
    rhiState->SetColorMask(1);
    rhiState->SetDepthMask(1);
    rhiState->SetStencilTest(false);
}

void DrawWaterRefraction(zavRenderScene &scene, const zavRenderView &view, const waterPlane_s &plane) {
    const float h = HeightAbovePlane(plane, view.origin);
    const float far = view.zFar;
    // The step is per call, not per elapsed time, and shrinks with height: 16 with the eye on the
    // plane, 8 at 0.35 of zFar and 0 at 0.7 of zFar.
    s_refractionTime += (2.0f - h / (far * 0.35f)) * 16.0f * 0.5f;
    // One bad frame (zFar 0) must not poison the clock for the level.
    if (!std::isfinite(s_refractionTime)) {
        s_refractionTime = 0.0f;
    }
    const float scale = RefractionScale(h, far);

    rhiState->ResetTextureBinding();
    zavRHIShader *program = renderResources.refractionProgram;
    if (program != nullptr) {
        program->Bind();
        program->SetUniformIntByName("uDiffuse", 0);
        program->SetUniformIntByName("uRefractionStage", 0);
        program->SetUniformFloatByName("uRefractionTime", s_refractionTime);
        program->SetUniformFloatByName("uReflectionScale", scale);
    }
    rhiState->SetBlend(false);
    rhiState->SetCull(true);
    rhiState->SetCullFace(RHI_CULL_BACK);
    LoadView(view);

    zavRHIRenderTarget *target = RefractionTarget();
    if (target == nullptr) {
        return;
    }
    rhiState->BindRenderTarget(target);
    // The depth clear has to come before depth writes are switched off below, since the depth mask
    // applies to clears too.
    rhiState->Clear(RHI_CLEAR_COLOR | RHI_CLEAR_DEPTH);
    rhiState->SetColorMask(1);
    rhiState->SetDepthMask(0);
    rhiState->SetTextureUnit(0);
    zavTexture::Bind(renderResources.refractionTexture.Get());
    rhiState->SetViewport(0, 0, target->Width(), target->Height());
    DrawWaterSurfaces(scene, view);
    rhiState->UnbindRenderTarget();
    rhiState->SetDepthMask(1);
    rhiState->ResetViewport();
}

void DrawWaterReflection(zavRenderScene &scene, const zavRenderView &view, const waterPlane_s &plane) {
    if (WaterList(scene).CurrentLength() == 0) {
        return;
    }
    zavRHIRenderTarget *target = ReflectionTarget();
    if (target == nullptr) {
        return;
    }
    // Read before the mirrored eye is written, because view may be the same object as scene.view.
    const float h = HeightAbovePlane(plane, view.origin);
    const zavVec3 &n = plane.normal;

    // The scene's own eye, mirrored in the water; the next frame's view set-up
    // overwrites it.
    zavRenderView &mirror = scene.view;
    // For a level plane this is the mirror point, with x and y unchanged: an eye at z 100 over a
    // plane at 64 has h 36 and moves to z 28. Matrices and clip planes must then be rebuilt for
    // the moved eye.
    mirror.origin.z = plane.dist - h;
    zavRenderView::SetupMatrices(mirror);
    zavRenderView::MakeClipPlanes(mirror);

    // Seen from the mirrored eye, a level plane lies h along its normal, which makes the fourth
    // term -h. The added 4 shifts the cut 4 units below the surface: with h 36 the term is -32.
    const zavVec4 eyePlane = Transform(mirror.rotationView, zavVec4(n.x, n.y, n.z, n.z * (4.0f - h)));
    for (int i = 0; i < 4; i++) {
        scene.waterWords[i] = eyePlane[i];
    }
    scene.clipPlane = zavPlane(n.x, n.y, n.z, plane.dist);

    LoadView(mirror);
    rhiState->BindRenderTarget(target);
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->SetDepthMask(1);
    rhiState->SetColorMask(1);
    rhiState->SetViewport(0, 0, target->Width(), target->Height());
    rhiState->SetClipPlane(0, true);
    // Not reset here: DrawWater puts the normal mode back at its end, so a direct caller has to do
    // that itself.
    scene.passMode = SCENE_PASS_REFLECTION;

    scene.SetupEnvironment(mirror);
    scene.SetupLighting(mirror);
    scene.DrawWorld(mirror);
    // Translucent surfaces blend over what the target already holds, so the solid world and the
    // sky are drawn before them.
    const zavScenePasses &passes = scene.Passes();
    RunPass(passes.sky, scene, mirror);
    scene.DrawTranslucentWorld();
    RunPass(passes.effects, scene, mirror);
    RunPass(passes.trails, scene, mirror);

    rhiState->SetClipPlane(0, false);
    rhiState->UnbindRenderTarget();
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
    rhiState->ResetViewport();
}

void DrawWaterSurface(zavRenderScene &scene, const zavRenderView &view, const waterPlane_s &plane) {
    const float h = HeightAbovePlane(plane, view.origin);
    const float far = view.zFar;
    const float depth = DepthAlpha(plane);
    const float r = SurfaceScale(depth);

    rhiState->SetBlend(true);
    zavRHIShader *program = renderResources.refractionProgram;
    if (program != nullptr) {
        program->Bind();
        program->SetUniformIntByName("uDiffuse", 0);
        program->SetUniformIntByName("uRefractionMap", 1);
        program->SetUniformIntByName("uRefractionStage", 1);
        program->SetUniformFloatByName("uReflectionScale", r);
    }
    rhiState->SetTextureUnit(1);
    if (zavRHIRenderTarget *refraction = RefractionTarget()) {
        rhiState->BindRenderTargetTexture(refraction);
    }
    // Unit 1 keeps the refraction map for both quads, while the frame copy and the reflection are
    // bound to unit 0 in turn.
    rhiState->SetTextureUnit(0);
    zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight()));
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetStencilTest(true);
    // Limits both quads to the pixels MarkWaterStencil set to 1; the zero write mask keeps those
    // marks intact between the quads.
    rhiState->SetStencil(RHI_CMP_EQUAL, 1, 0xFF, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP, RHI_STENCIL_KEEP);
    rhiState->SetStencilMask(0);
    rhiState->SetCull(false);

    // Drawn opaque and before the reflection, which then blends over it.
    if (r_water_refraction.GetBool()) {
        zavTexture::Bind(renderResources.framebufferTexture.Get());
        WindowQuad(1.0f, 0.0f, 255);
    }
    if (r_water_reflection.GetBool()) {
        // Distortion grows with the height of the eye: the factor is 2 on the plane and 4 at half
        // of zFar.
        const float m = (h / (far * 0.5f) + 1.0f) * 2.0f;
        const float w = ReflectionAlpha(plane, depth, scene.skyHeight);
        zavRHIRenderTarget *reflection = ReflectionTarget();
        if (reflection != nullptr) {
            rhiState->BindRenderTargetTexture(reflection);
        }
        if (program != nullptr) {
            program->SetUniformFloatByName("uReflectionScale", m * r);
        }
        // ReflectionAlpha stays within 0 to 128, so the value fits a byte and the reflection is at
        // most about half opaque.
        WindowQuad(0.0f, 1.0f, static_cast<uint8_t>(static_cast<int>(w)));
        if (reflection != nullptr) {
            rhiState->UnbindRenderTargetTexture(reflection);
        }
    }
    rhiState->SetDepthMask(1);
    rhiState->SetStencilTest(false);
}

void DrawWater(zavRenderScene &scene, const zavRenderView &view) {
    const bool reflection = r_water_reflection.GetBool();
    const bool refraction = r_water_refraction.GetBool();
    if (!reflection && !refraction) {
        return;
    }
    if (scene.debug.showCollision || WaterList(scene).CurrentLength() == 0 || scene.waterPlanes.CurrentLength() == 0 ||
        rhiState == nullptr) {
        return;
    }
    // The frame is copied before the composite draws over it, so the refraction quad samples a
    // picture without this frame's water effect.
    if (refraction) {
        if (zavTexture *fb = renderResources.framebufferTexture.Get()) {
            if (fb->RHITexture() != nullptr) {
                fb->RHITexture()->CopyFramebuffer(nullptr);
            }
        }
    }
    rhiState->SetDepthTest(true);

    // The plane may move with the array when a pass grows it; work on a copy.
    const waterPlane_s *chosen = ChoosePlane(scene, view);
    if (chosen == nullptr) {
        return;
    }
    const waterPlane_s plane = *chosen;
    MarkWaterStencil(scene, view);
    // Runs even when only the reflection is switched on, because the composite samples the
    // refraction target for the reflection quad as well.
    DrawWaterRefraction(scene, view, plane);
    if (r_water_reflection.GetBool()) {
        DrawWaterReflection(scene, view, plane);
    }
    DrawWaterSurface(scene, view, plane);
    scene.passMode = SCENE_PASS_NORMAL;
}

}  // namespace zavSceneWater
