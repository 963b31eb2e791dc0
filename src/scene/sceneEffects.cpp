// The effect pass: particle effects as textured quads, and the lens flares
// they carry.
#include "scene/sceneEffects.h"

#include "core/fatal.h"

#include <cmath>

#include "game/effects/fx.h"
#include "game/effects/fxManager.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "renderer/batchedVertices.h"
#include "renderer/lensFlare.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/sprite.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/renderScene.h"

namespace {

// tan of half of 47.5 degrees' worth of the weapon-view frustum.
constexpr float WEAPON_VIEW_HALF_ANGLE = 0.41451570f;
constexpr float FLOOR_CLEARANCE = 3.4133334f;
constexpr float DECAL_CLEARANCE = 1.024f;
constexpr float FULL_SCREEN_DISTANCE = 204.8f;
constexpr float WALL_PUSH_BACK = 5.12f;
constexpr float FLOOR_OFFSET_BASE = 4.096f;

// Without a timer the start and end readings are both 0, so the pass reports a draw time of 0.
uint64_t Counter() { return timerSys != nullptr ? timerSys->GetPerformanceCounter() : 0; }

// A window with no width or height falls back to the view's own aspect, so the division by the
// height never meets zero.
float WindowAspect(const zavRenderView &view) {
    const int w = sys->m_width;
    const int h = sys->m_height;
    if (w > 0 && h > 0) {
        return static_cast<float>(w) / static_cast<float>(h);
    }
    return view.aspect;
}

// A 0..1 colour channel as a byte; out-of-range and NaN values are held in range.
uint8_t ChannelByte(float c) {
    const float v = c * 255.0f;
    // Written as a negated comparison because every comparison with NaN is false: NaN lands here
    // and gives 0 instead of reaching the cast, which is undefined for values a byte can't hold.
    // In range the cast truncates, so 0.5 gives 127.
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

void AddQuadVertex(float x, float z, float s, float t, const uint8_t rgba[4]) {
    zavBatchedVertices::AddVertex(x, 0.0f, z, s, t, rgba);
}

// One quad over [x0, x1] x [z0, z1] (x0 > x1 and z0 < z1 keep the winding of
// the plain sprite) with the texture coordinates at its four corners.
void AddQuad(float x0, float x1, float z0, float z1, float sx0, float sx1, float tz0, float tz1,
             const uint8_t rgba[4]) {
    // Read before the four vertices go in, so the indices count from whatever the batch already
    // holds.
    const uint16_t base = static_cast<uint16_t>(zavBatchedVertices::VertexCount());
    AddQuadVertex(x0, z0, sx0, tz0, rgba);
    AddQuadVertex(x1, z0, sx1, tz0, rgba);
    AddQuadVertex(x0, z1, sx0, tz1, rgba);
    AddQuadVertex(x1, z1, sx1, tz1, rgba);
    zavBatchedVertices::AddTriangle(base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
    zavBatchedVertices::AddTriangle(static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                                    static_cast<uint16_t>(base + 3));
}

}  // namespace

bool SceneFx_WeaponViewProjection(const zavRenderView &view, float aspect, zavMatrix &out) {
    const float n = view.zNear;
    const float f = view.zFar;
    const float top = std::tan(WEAPON_VIEW_HALF_ANGLE) * n;
    const float right = top * aspect;
    // A near distance or aspect of 0 would divide by zero below, as would equal near and far
    // distances. The matrix is built in a local and copied out only at the end, so a caller can
    // preset out with a fallback.
    if (!(std::isfinite(top) && std::isfinite(right) && std::isfinite(f)) || top == 0.0f || right == 0.0f || f == n) {
        return false;
    }
    zavMatrix m;
    for (float &e : m.m) {
        e = 0.0f;
    }
    // The classic frustum with left = -right and bottom = -top.
    m.m[0] = n / right;
    // The near distance cancels out: tan(0.4145) is about 0.44, so this is about 2.27 for any near
    // plane, and m[0] is that divided by the aspect.
    m.m[5] = n / top;
    // With m[14] this maps eye-space z = -n to depth -1 and z = -f to +1 after the divide by w,
    // which m[11] sets to -z.
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1.0f;
    m.m[14] = -2.0f * f * n / (f - n);
    out = m;
    return true;
}

float SceneFx_VisibilityAlpha(int visibilityType, float drawDistance, float dist, float a) {
    const float D = drawDistance;
    float f;
    switch (visibilityType) {
        case 0:
            // Full alpha up to four fifths of the draw distance, then a linear fade to 0. With D =
            // 1000, a distance of 800 gives a, 900 gives half of a, and anything past 1000 goes
            // negative and is cut to 0 below.
            f = D > 0.0f ? std::fmin((D - dist) * 5.0f / D, 1.0f) * a : 0.0f;
            break;
        case 1: {
            const float h = D * 0.5f;
            // Strongest halfway and 0 at both the eye and the draw distance: with D = 1000,
            // distances of 250 and 750 both give half of a.
            f = h > 0.0f ? (h - std::fabs(h - dist)) * a / h : 0.0f;
            break;
        }
        case 2:
            // As type 0, but the fade takes only the last tenth: with D = 1000 it starts at 900
            // and is at half by 950.
            f = D > 0.0f ? std::fmin((D - dist) * 10.0f / D, 1.0f) * a : 0.0f;
            break;
        default:
            f = a;
            break;
    }
    // Also catches NaN. SceneFx_DrawSprite casts the result times 255 straight to a byte and
    // relies on this 0..1 range.
    if (!(f > 0.0f)) {
        return 0.0f;
    }
    return f > 1.0f ? 1.0f : f;
}

// The definition must not be null here or in SceneFx_QuadMatrix; SceneFx_DrawSprite checks it
// before calling either. The steps build on each other: the muzzle position replaces the origin,
// the floor limit acts on that, and the sprite offset is added last.
zavVec3 SceneFx_DrawPosition(zavFx *fx, const zavRenderView &view, const zavQuat &muzzleRotation) {
    const fxInfo_s &d = *fx->Definition();
    zavVec3 p = fx->Origin();
    if (d.bMuzzleEffect) {
        p = view.origin + fx->m_muzzleOffset * muzzleRotation;
    }
    if ((d.drawType == 1 || d.drawType == 2) && d.onCollideWall != 0) {
        // Over a floor at 100, a type 2 effect with bDecalOffset is kept at 101.024 or higher, the
        // others at about 103.41.
        const float clearance = d.drawType == 2 && d.bDecalOffset ? DECAL_CLEARANCE : FLOOR_CLEARANCE;
        const float lowest = fx->FloorHeight() + clearance;
        if (p.z < lowest) {
            p.z = lowest;
        }
    }
    if (d.bOffsetFromFloor && d.sprite != nullptr) {
        const float hf = static_cast<float>(d.sprite->GetSprite(fx->m_frame).height);
        // The quad reaches the frame's height above and below its centre. A frame 64 high at scale
        // 100 rises by 59.904, so an upright quad's lower edge ends 4.096 below the position; both
        // figures shrink with the scale.
        p.z += (hf - FLOOR_OFFSET_BASE) * fx->m_scale * 0.01f;
    }
    return p;
}

zavMatrix SceneFx_QuadMatrix(zavFx *fx, const zavVec3 &p, const zavRenderView &view) {
    const fxInfo_s &d = *fx->Definition();
    const float size = fx->m_scale * 0.01f;
    // The quad lies in the local x-z plane and turns within it.
    const zavMatrix turn(-fx->m_angle, 0);
    const zavMatrix &draw = fx->GetDrawMatrix();

    zavMatrix m;
    for (int axis = 0; axis < 3; axis++) {
        // The scale goes into the axes, which lets SceneFx_DrawSprite give the quad's corners in
        // plain frame pixels.
        const zavVec3 local(turn.m[axis * 4] * size, turn.m[axis * 4 + 1] * size, turn.m[axis * 4 + 2] * size);
        const zavVec3 world = draw.TransformVector(local);
        m.m[axis * 4] = world.x;
        m.m[axis * 4 + 1] = world.y;
        m.m[axis * 4 + 2] = world.z;
        m.m[axis * 4 + 3] = 0.0f;
    }

    zavVec3 t = p;
    if (d.bFullScreen) {
        zavVec3 forward;
        zavMath::AnglesToForward(view.yaw, view.pitch, &forward);
        // Replaces p altogether, so the muzzle and floor adjustments have no effect on a
        // full-screen quad: it stays a fixed distance ahead of the eye, shifted by the draw
        // matrix's translation.
        t = view.origin + forward * FULL_SCREEN_DISTANCE + draw.Translation();
    }
    if (d.drawType == 4 && d.onCollideWall != 0) {
        const zavMatrix r = fx->Rotation().ToMatrix();
        // Moves the quad back along the second axis of the effect's own rotation, not of the draw
        // matrix.
        t -= zavVec3(r.m[4], r.m[5], r.m[6]) * WALL_PUSH_BACK;
    }
    // Turning about a pivot: the quad is moved so that the pivot sits on the
    // effect's position, then turned with it.
    if (d.rotationPivotX != 0.0f || d.rotationPivotY != 0.0f) {
        // The pivot is in frame pixels, hence the scaling. A pivot of x = 32 at scale 50 with no
        // turn shifts by -16, which cancels the +16 where that point of the quad would otherwise
        // lie.
        const zavVec3 shift = turn.TransformVector(zavVec3(-d.rotationPivotX, 0.0f, -d.rotationPivotY)) * size;
        t += draw.TransformVector(shift);
    }
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    m.m[15] = 1.0f;
    return m;
}

void SceneFx_Draw(zavRenderScene &scene, const zavRenderView &view) {
    SceneFx_DrawList(scene, view, fxManager.DrawList());
}

void SceneFx_DrawList(zavRenderScene &scene, const zavRenderView &view, zavLinkList<zavFx> &list) {
    if (scene.debug.hideDrawFx || rhiState == nullptr) {
        return;
    }
    const uint64_t start = scene.debug.statScene ? Counter() : 0;

    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    // The quads are tested against the depth already drawn but write none, so a translucent quad
    // can't hide another one drawn after it.
    rhiState->SetDepthMask(0);
    rhiState->SetDepthTest(true);
    rhiState->SetCull(true);
    rhiState->SetCullFace(RHI_CULL_BACK);

    // Preset to the view's projection, which stays in use when the call below finds no valid
    // frustum and leaves it untouched.
    zavMatrix weaponProjection = view.projection;
    SceneFx_WeaponViewProjection(view, WindowAspect(view), weaponProjection);
    rhiMatrixStack.SetProjectionMatrix(view.projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);

    for (zavFx *e = list.Next(); e != nullptr; e = e->m_drawLink.Next()) {
        // An effect still waiting to start shows nothing at all, so it is skipped before its
        // trails are collected.
        if (e->m_startDelay > 0.0f) {
            continue;
        }
        // Trails are drawn even for effects that are not.
        if (!e->Attachments().IsEmpty()) {
            scene.attachedLists.Push(&e->Attachments());
        }
        const fxInfo_s *d = e->Definition();
        if (e->IsStale() || (d != nullptr && (d->visibilityType == 3 || d->drawType == 6))) {
            continue;
        }
        const bool weaponView = d != nullptr && d->bWeaponView;
        // A reflection drops effects on the negative side of the clip plane, collects no flares,
        // and draws weapon-view effects with the view's projection.
        if (scene.passMode == SCENE_PASS_REFLECTION) {
            if (scene.clipPlane.Distance(e->Origin()) < 0.0f) {
                continue;
            }
        } else {
            if (d != nullptr && d->bLensFlares && d->lensFlares != nullptr) {
                scene.flares.Push(e);
            }
            if (weaponView) {
                rhiMatrixStack.SetProjectionMatrix(weaponProjection);
            }
        }
        SceneFx_DrawSprite(e, scene, view);
        if (weaponView) {
            rhiMatrixStack.SetProjectionMatrix(view.projection);
        }
    }

    // SceneFx_DrawSprite sets the depth test per effect, so the last one's choice must not leak
    // into the next pass.
    rhiState->SetDepthTest(true);
    rhiState->SetDepthMask(1);
    if (scene.debug.statScene) {
        scene.fxDrawTime = static_cast<int64_t>(Counter() - start);
    }
}

void SceneFx_DrawSprite(zavFx *e, zavRenderScene &scene, const zavRenderView &view) {
    const fxInfo_s *d = e != nullptr ? e->Definition() : nullptr;
    if (d == nullptr || d->sprite == nullptr) {
        return;
    }
    // Out of range gives the sheet's default record rather than reading past it.
    const zavSpriteInfo &frame = d->sprite->GetSprite(e->m_frame);
    const float size = e->m_scale * 0.01f;
    const float wf = static_cast<float>(frame.width);
    const float hf = static_cast<float>(frame.height);
    // Weapon-view effects skip the test because the planes belong to the view's projection, not to
    // the one they are drawn with.
    if (!d->bWeaponView && !zavRenderView::TestSphere(e->Origin(), view.planes, size * wf)) {
        return;
    }

    const zavVec3 p = SceneFx_DrawPosition(e, view, scene.Frame().muzzleRotation);
    // Types 1, 2 and 4 are drawn from both sides.
    rhiState->SetCull(d->drawType != 1 && d->drawType != 2 && d->drawType != 4);

    const zavMatrix m = SceneFx_QuadMatrix(e, p, view);
    rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
    rhiMatrixStack.MultMatrixMode(RHI_MATRIX_MODELVIEW, m);
    rhiState->SetDepthTest(d->bDepthBuffer);

    const float drawDistance = scene.Frame().extendedDrawDistance + scene.fogFar;
    const float dist = (p - view.origin).Unit();
    const float alpha = SceneFx_VisibilityAlpha(d->visibilityType, drawDistance, dist, e->m_alpha1);
    const uint8_t rgba[4] = {ChannelByte(e->m_color1.x), ChannelByte(e->m_color1.y), ChannelByte(e->m_color1.z),
                             static_cast<uint8_t>(alpha * 255.0f)};

    if (d->shader != nullptr) {
        zavRHIShader *shader = d->shader;
        // The fog and sampler uniforms are sent only when Bind returns false; the two after this
        // block depend on the effect and are sent for each one.
        if (!shader->Bind()) {
            shader->SetUniformVec3(RSU_FOG_COLOR, materialEnvironment.fogColor);
            shader->SetUniformFloat(RSU_FOG_NEAR, materialEnvironment.fogNear);
            shader->SetUniformFloat(RSU_FOG_FAR, materialEnvironment.fogFar);
            shader->SetUniformIntByName("uDiffuse", 0);
        }
        shader->SetUniformVec4(RSU_ENVIRONMENT_COLOR,
                               zavVec4(e->m_color2.x, e->m_color2.y, e->m_color2.z, e->m_alpha2));
        shader->SetUniformIntByName("uGreenBlood", e->m_bBloodRecolored ? 1 : 0);
    } else if (rhiShaderManager != nullptr) {
        // Not whatever program the previous draw left bound.
        rhiShaderManager->BindDefaultShader();
    }
    zavTexture::Bind(d->sprite->Texture());

    const float s1 = frame.s1, s2 = frame.s2, t1 = frame.t1, t2 = frame.t2;
    if (!d->bTextureWrapMirrorWidth) {
        // The corners lie a full frame width and height from the centre, so a 64 pixel wide frame
        // at scale 50 covers 2 * 64 * 0.5 = 64 units.
        AddQuad(wf, -wf, -hf, hf, s1, s2, t2, t1, rgba);
    } else {
        // Four quadrants meeting at the centre, each mirrored so that the
        // frame's (s2, t1) corner lies at the centre.
        AddQuad(wf, 0.0f, -hf, 0.0f, s1, s2, t2, t1, rgba);
        // Swapping s1 and s2 gives both quadrants the same coordinate along the edge they share,
        // so the picture has no seam there.
        AddQuad(0.0f, -wf, -hf, 0.0f, s2, s1, t2, t1, rgba);
        AddQuad(wf, 0.0f, 0.0f, hf, s1, s2, t1, t2, rgba);
        AddQuad(0.0f, -wf, 0.0f, hf, s2, s1, t1, t2, rgba);
    }
    // Flushed for each effect, and before the pop: the vertices are local to this quad and need
    // its matrix, texture and program.
    zavBatchedVertices::DrawTriangles();
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);

    // A muzzle flash lasts the one frame it was drawn in.
    if (d->bMuzzleEffect) {
        e->Remove();
    }
}

void SceneFx_DrawLensFlares(zavRenderScene &scene, const zavRenderView &view) {
    const zavRenderViewFlareAdapter adapter(view);
    for (unsigned i = 0; i < scene.flares.CurrentLength(); i++) {
        zavFx *e = static_cast<zavFx *>(scene.flares[i]);
        const fxInfo_s *d = e != nullptr ? e->Definition() : nullptr;
        if (d != nullptr && d->lensFlares != nullptr) {
            // Flares sit at the effect's plain origin, without the adjustments of
            // SceneFx_DrawPosition. The list is only read here, not emptied.
            zavLensFlares::Draw(d->lensFlares, e->Origin(), adapter);
        }
    }
}
