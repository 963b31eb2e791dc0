// Sky, sun and the light-scatter source.
#include "scene/sceneSky.h"

#include <cmath>

#include "framework/session.h"
#include "game/world/sector.h"
#include "game/world/world.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/lensFlare.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/postProcess.h"
#include "scene/renderScene.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSunDistance = 8192.0f;
constexpr float kEyeOffset = 79.872f;
constexpr float kSunHalfSize = 768.0f;
constexpr float kSunRadius = 32.0f;
constexpr float kSunRate = 4.0f;
constexpr const char *kSunFlareFile = "lensflares/sunflare.zlf";

// At exit the material manager may already be gone: forget the reference
// rather than release it.
struct SkyMaterialRef {
    ~SkyMaterialRef() { ref.Detach(); }
    zavRefPtr<zavMaterial> ref;
};
SkyMaterialRef s_sky;
zavRefPtr<zavMaterial> &s_skyMaterial = s_sky.ref;
bool s_skyLookedUp = false;

int WindowWidth() { return sys->m_width; }

int WindowHeight() { return sys->m_height; }

// A window without height gives aspect 1 rather than a division by zero.
float WindowAspect() {
    const int h = WindowHeight();
    return h > 0 ? static_cast<float>(WindowWidth()) / static_cast<float>(h) : 1.0f;
}

uint32_t AreaFlags(const zavRenderScene &scene) {
    return scene.viewSector != nullptr && scene.viewSector->area != nullptr ? scene.viewSector->area->flags : 0u;
}

bool Usable(const zavRHIShader *program) { return program != nullptr && !program->HasLinkError(); }

float FrameTime() { return session.m_deltaTime; }

// s eases toward the target at 4 per second.
float Ease(float s, float target) { return s + FrameTime() * kSunRate * (target - s); }

// Fades toward 0; true when it snapped to 0.
bool FadeOut(float &s) {
    s = Ease(s, 0.0f);
    if (s <= 0.01f) {
        s = 0.0f;
        return true;
    }
    return false;
}

zavVec4 Transform(const zavMatrix &m, const zavVec4 &v) {
    zavVec4 r;
    for (int row = 0; row < 4; row++) {
        r[row] = m.m[row] * v.x + m.m[4 + row] * v.y + m.m[8 + row] * v.z + m.m[12 + row] * v.w;
    }
    return r;
}

float WrapPi(float a) {
    while (a < -kPi) {
        a += kTwoPi;
    }
    while (a > kPi) {
        a -= kTwoPi;
    }
    return a;
}

// The sun quad: +-768 in its own plane; the sunspot program turns it to
// face the camera at uOrigin.
void DrawSunQuad(zavRHIShader *program, const zavRenderView &view, const zavVec3 &sun) {
    program->Bind();
    program->SetUniformMatrix4ByName("uCameraTransform", view.rotationView, false);
    program->SetUniformVec3ByName("uOrigin", sun);
    zavTexture::Bind(renderResources.whiteTexture.Get());
}

}  // namespace

namespace zavSceneSky {

zavStr GetSkyMaterialName() { return world.SkyMaterial(); }

zavVec3 GetSunPosition(const zavRenderScene &scene, const zavRenderView &view) {
    const zavVec3 &d = world.LightDirection();
    const zavVec3 &o = view.origin;
    return zavVec3(o.x + d.x * kSunDistance, o.y + d.y * kSunDistance,
                   (scene.skyHeight - (o.z - kEyeOffset)) + o.z + kSunDistance);
}

zavMatrix SkyProjection(float fov, float aspect) {
    zavMatrix m;
    m.SetPerspective(fov, aspect, 0.1f, 12000.0f);
    return m;
}

zavVec4 SkyPlane(const zavMatrix &rotationView, float height) {
    const float sign = height < 0.0f ? 1.0f : -1.0f;
    return Transform(rotationView, zavVec4(0.0f, 0.0f, sign, sign * height));
}

zavMaterial *CachedSkyMaterial() { return s_skyMaterial.Get(); }

void ReleaseLevel() {
    s_skyMaterial = nullptr;
    s_skyLookedUp = false;
}

zavRHIRenderTarget *LightScatterTarget() { return renderResources.renderTargetFullOwn.Get(); }

void FillPostProcessSun(zavPostProcessSun &out) {
    const zavRenderScene &scene = renderScene;
    out.target = LightScatterTarget();
    out.screen[0] = scene.lightScatter[SCENE_SUN_SCREEN_X];
    out.screen[1] = scene.lightScatter[SCENE_SUN_SCREEN_Y];
    out.screen[2] = scene.lightScatter[SCENE_SUN_SCREEN_Z];
    out.visibility = scene.lightScatter[SCENE_SUN_VISIBILITY];
}

void DrawSkyLayer(const zavRenderView &view, float textureScale, float height, float centreAlpha) {
    const float absH = std::fabs(height);
    float x = 960.0f, y = 1280.0f, u0 = 2.0f, v0 = 3.0f;
    if (absH >= 768.0f) {
        const float k = 768.0f / absH;
        x = 960.0f / k;
        y = 1280.0f / k;
        u0 = 2.0f / k;
        v0 = 3.0f / k;
    }
    const float u = u0 / textureScale;
    const float v = v0 / textureScale;
    float cu = u, cv = v;
    if (absH >= 768.0f) {
        cu /= absH / 768.0f;
        cv /= absH / 768.0f;
    }
    cu += view.origin.x * 0.00078125f;
    cv += view.origin.y * 0.00078125f;

    const float angle = WrapPi(-view.yaw);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Corners in order around the layer.
    const float signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    float px[4], py[4], ts[4], tt[4];
    for (int i = 0; i < 4; i++) {
        const float cx = signs[i][0] * x, cy = signs[i][1] * y;
        const float ox = signs[i][0] * u, oy = signs[i][1] * v;
        px[i] = cx * c - cy * s;
        py[i] = cx * s + cy * c;
        ts[i] = cu + (ox * c - oy * s);
        tt[i] = cv + (ox * s + oy * c);
    }
    const uint8_t alpha = static_cast<uint8_t>(centreAlpha);
    const uint16_t base = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
    for (int i = 0; i < 4; i++) {
        const int n = (i + 1) & 3;
        zavBatchedVertices::AddVertexRGBA(px[i], py[i], height, ts[i], tt[i], 255, 255, 255, 0);
        zavBatchedVertices::AddVertexRGBA(px[n], py[n], height, ts[n], tt[n], 255, 255, 255, 0);
        zavBatchedVertices::AddVertexRGBA(0.0f, 0.0f, height, cu, cv, 255, 255, 255, alpha);
    }
    for (int i = 0; i < 12; i++) {
        zavBatchedVertices::AddIndex(static_cast<uint16_t>(base + i));
    }
    zavBatchedVertices::DrawTriangles();
}

void DrawSun(zavRenderScene &scene, const zavRenderView &view) {
    zavRHIShader *sunspot = renderResources.sunspotProgram;
    if ((AreaFlags(scene) & AAF_DRAWSUN) == 0 || !Usable(sunspot) || rhiState == nullptr) {
        return;
    }
    const zavVec3 sun = GetSunPosition(scene, view);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);
    DrawSunQuad(sunspot, view, sun);
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(true);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthMask(0);
    zavRenderUtils::AddQuadIndexed(-kSunHalfSize, 0.0f, kSunHalfSize, 0.0f, -kSunHalfSize, kSunHalfSize, 255, 255, 255);

    if (scene.Frame().cinematicRunning) {
        if (scene.sunFlare == nullptr) {
            scene.sunFlare = zavLensFlares::Load(kSunFlareFile);
        }
        if (scene.sunFlare != nullptr) {
            zavLensFlares::Draw(scene.sunFlare, sun, zavRenderViewFlareAdapter(view));
        }
    }
}

void DrawSky(zavRenderScene &scene, const zavRenderView &view) {
    if (scene.viewSector == nullptr || rhiState == nullptr) {
        return;
    }
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.SetProjectionMatrix(SkyProjection(view.fov, WindowAspect()));

    if ((AreaFlags(scene) & AAF_DRAWSKY) != 0) {
        rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
        const zavStr name = GetSkyMaterialName();
        if (name.Length() > 0) {
            // A view looking exactly level would put the layers edge-on.
            zavMatrix rotation = view.rotationView;
            if (view.pitch == 0.0f) {
                rotation.RotateX(0.01f * kPi / 180.0f);
            }
            rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
            rhiMatrixStack.SetModelViewMatrix(rotation);

            // Looked up once per level, so a missing material warns once.
            if (s_skyMaterial.Get() == nullptr && !s_skyLookedUp) {
                s_skyLookedUp = true;
                zavRefPtr<zavMaterial> found;
                if (materialManager.Find(name, found)) {
                    s_skyMaterial = found.Get();
                }
            }
            if (zavMaterial *mat = s_skyMaterial.Get()) {
                mat->Bind(-1);
                zavRHIShader *program = mat->GetProgram();
                const float z = view.origin.z;
                const float H = scene.skyHeight;
                struct Layer {
                    float depthPower, textureScale, height, alpha;
                };
                const Layer layers[3] = {
                    {6.0f, 1.0f, H - (z - kEyeOffset) * 0.5f, 200.0f},
                    {4.0f, 2.0f, H - (z + 266.24f) * 0.5f, 128.0f},
                    {2.0f, 4.0f, H - (z + 358.4f) * 0.5f, 80.0f},
                };
                for (const Layer &l : layers) {
                    if (program != nullptr) {
                        program->SetUniformVec4ByName("uSkyPlane", SkyPlane(view.rotationView, l.height));
                        program->SetUniformFloatByName("uDepthPower", l.depthPower);
                    }
                    DrawSkyLayer(view, l.textureScale, l.height, l.alpha);
                }
            }
            rhiState->SetCull(true);
            rhiState->ResetTextureBinding();
            rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
        }
    }

    DrawSun(scene, view);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
    rhiState->SetDepthMask(1);
}

void DrawLightScatterSource(zavRenderScene &scene, const zavRenderView &view) {
    if (scene.viewSector == nullptr) {
        return;
    }
    float &s = scene.lightScatter[SCENE_SUN_VISIBILITY];
    if ((AreaFlags(scene) & AAF_DRAWSUN) == 0) {
        FadeOut(s);
        return;
    }
    zavRHIShader *sunspot = renderResources.sunspotProgram;
    if (!Usable(sunspot) || !r_lightscatter.GetBool()) {
        return;
    }
    const zavVec3 sun = GetSunPosition(scene, view);
    if (!zavRenderView::TestSphere(sun, view.planes, kSunRadius)) {
        if (FadeOut(s)) {
            return;
        }
    } else {
        s = Ease(s, 1.0f);
    }

    const int ww = WindowWidth();
    const int wh = WindowHeight();
    const zavVec3 p = zavRenderView::ProjectPoint(sun, view);
    scene.lightScatter[SCENE_SUN_SCREEN_X] = ww > 0 ? p.x / static_cast<float>(ww) : 0.0f;
    scene.lightScatter[SCENE_SUN_SCREEN_Y] = wh > 0 ? p.y / static_cast<float>(wh) : 0.0f;
    scene.lightScatter[SCENE_SUN_SCREEN_Z] = p.z;

    zavRHIRenderTarget *target = LightScatterTarget();
    if (target == nullptr || rhiState == nullptr) {
        return;
    }
    rhiState->BindRenderTarget(target);
    rhiState->SetClearColor(scene.fogColor.x, scene.fogColor.y, scene.fogColor.z, 1.0f);
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->SetViewport(0, 0, target->Width(), target->Height());
    scene.passMode = SCENE_PASS_LIGHTSCATTER;

    zavMatrix projection;
    projection.SetPerspective(view.fov, WindowAspect(), 0.1f, -1.0f);
    rhiMatrixStack.SetProjectionMatrix(projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);

    DrawSunQuad(sunspot, view, sun);
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(false);
    rhiState->SetCull(false);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthMask(0);
    rhiState->SetColorMask(1);
    zavRenderUtils::AddQuadIndexed(-kSunHalfSize, 0.0f, kSunHalfSize, 0.0f, -kSunHalfSize, kSunHalfSize, 255, 255, 255);

    // Whatever stands in front of the sun, in black.
    rhiMatrixStack.SetProjectionMatrix(view.projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);
    zavRHIShader *black = renderResources.blackProgram;
    if (Usable(black)) {
        black->Bind();
        black->SetUniformIntByName("uDiffuse", 0);
        black->SetUniformIntByName("uIsMasked", 0);
        scene.DrawSurfaceList(scene.worldLists[SORT_DEFAULT]);
        scene.DrawSurfaceList(scene.worldLists[SORT_CUSTOM1]);
        scene.DrawSurfaceList(scene.worldLists[SORT_WATER]);
        black->SetUniformIntByName("uIsMasked", 1);
        scene.DrawSurfaceList(scene.worldLists[SORT_MASKED]);
        zavTexture::Bind(renderResources.whiteTexture.Get());
        scene.DrawViewModels();
    }

    rhiState->UnbindRenderTarget();
    rhiState->UnbindVertexBuffer();
    rhiState->UnbindIndexBuffer();
    rhiState->SetDepthMask(1);
    rhiState->SetColorMask(1);
    rhiState->ResetViewport();
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
    scene.passMode = SCENE_PASS_NORMAL;
}

}  // namespace zavSceneSky
