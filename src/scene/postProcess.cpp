// The post-processing passes: bloom, saturation, light scatter and FXAA.
#include "scene/postProcess.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "rhi/rhiTexture.h"
#include "scene/sceneSky.h"

// The last two arguments of these declarations are the range. Setting a variable does not apply
// it, so the passes read their float settings through Ranged.
ZAV_CVAR(r_fxaa, "r_fxaa", "0", CVF_BOOL | CVF_ARCHIVE, "Enables fxaa", 0.0f, 1.0f);
ZAV_CVAR(r_bloom, "r_bloom", "0", CVF_BOOL | CVF_ARCHIVE, "Enables bloom", 0.0f, 1.0f);
ZAV_CVAR(r_bloomthreshold, "r_bloomthreshold", "0.7", CVF_FLOAT | CVF_ARCHIVE, "Sets bloom intensity", 0.625f, 1.0f);
ZAV_CVAR(r_bloomalpha, "r_bloomalpha", "1.0", CVF_FLOAT | CVF_ARCHIVE, "Sets bloom opacity", 0.1f, 1.0f);
ZAV_CVAR(r_saturation, "r_saturation", "0", CVF_BOOL | CVF_ARCHIVE, "Enables saturation post process", 0.0f, 1.0f);
ZAV_CVAR(r_saturationpower, "r_saturationpower", "1.5", CVF_FLOAT | CVF_ARCHIVE, "Saturation post process intensity",
         1.0f, 4.0f);
// The default of 0 lies under the lower bound of 0.03, so with the default the saturation pass is
// given a red tint of 0.03.
ZAV_CVAR(r_saturation_r, "r_saturation_r", "0", CVF_FLOAT | CVF_ARCHIVE, "Set red tint for saturation post process",
         0.03f, 1.0f);
ZAV_CVAR(r_saturation_g, "r_saturation_g", "0", CVF_FLOAT | CVF_ARCHIVE, "Set green tint for saturation post process",
         0.0f, 1.0f);
ZAV_CVAR(r_saturation_b, "r_saturation_b", "0", CVF_FLOAT | CVF_ARCHIVE, "Set blue tint for saturation post process",
         0.0f, 1.0f);
ZAV_CVAR(r_lightscatter, "r_lightscatter", "0", CVF_BOOL | CVF_ARCHIVE, "Enables light scatter post process", 0.0f,
         1.0f);
ZAV_CVAR(r_lightscatterexposure, "r_lightscatterexposure", "0.25", CVF_FLOAT | CVF_ARCHIVE,
         "Sets the intensity of light scatter emitted by sunlight", 0.0f, 1.0f);

namespace {
zavRenderPostProcess s_renderPostProcess;
}  // namespace

zavRenderPostProcess *renderPostProcess = &s_renderPostProcess;

namespace {

// Kept reachable at exit instead of released into a dead render interface.
zavRHIRenderTarget *s_keptAtExit[3];

// A float variable's value inside its range. Setting a variable does not
// clamp, so the range is applied where the value is used; text that reads
// as no number lands on the lower bound.
float Ranged(zavCvar &cvar) {
    const float v = cvar.GetFloat();
    // The comparison is negated so that NaN, which compares false with everything, also takes this
    // branch. With r_bloomthreshold at 0.2 the result is 0.625.
    if (!(v >= cvar.GetMin())) {
        return cvar.GetMin();
    }
    if (v > cvar.GetMax()) {
        return cvar.GetMax();
    }
    return v;
}

// The pointer is null until Prepare or ReloadFBOs has obtained the program. One that failed to
// link is not null, so both conditions are needed before a pass may draw with it.
bool Usable(const zavRHIShader *program) { return program != nullptr && !program->HasLinkError(); }

int WindowW() { return sys->m_width; }
int WindowH() { return sys->m_height; }

// The back buffer copied into "_framebuffer" and bound; false without one.
bool CopyAndBindFramebuffer() {
    zavTexture *fb = renderResources.GetFramebufferTexture();
    if (fb == nullptr || fb->RHITexture() == nullptr) {
        return false;
    }
    // Null names the back buffer as the source, so the copy holds whatever the earlier passes have
    // drawn so far.
    fb->RHITexture()->CopyFramebuffer(nullptr);
    zavTexture::Bind(fb);
    return true;
}

// The passes ask this before they change any render state, so a pass that cannot run returns with
// the state as it found it.
bool HasFramebufferTexture() {
    zavTexture *fb = renderResources.GetFramebufferTexture();
    return fb != nullptr && fb->RHITexture() != nullptr;
}

// The start of a pass that redraws the whole picture through program: window
// units, no scissor, stencil or depth test, the picture in "_framebuffer" as
// the program's "uDiffuse".
void BeginPicturePass(zavRHIShader *program) {
    // The projection spans the window in its own units, which is why the callers hand DrawQuad the
    // window's width and height.
    zavRenderUtils::SetOrtho(0.0f, 0.0f, static_cast<float>(WindowW()), static_cast<float>(WindowH()));
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetScissorTest(false);
    rhiState->SetStencilTest(false);
    // Of the three tests switched off here, the callers switch just the scissor test back on when
    // they finish.
    rhiState->SetDepthTest(false);
    // The result can be ignored because the callers have already checked HasFramebufferTexture.
    CopyAndBindFramebuffer();
    program->Bind();
    program->SetUniformIntByName("uDiffuse", 0);
}

}  // namespace

zavRenderPostProcess::~zavRenderPostProcess() {
    // The raw pointers are parked before Detach gives them up without releasing them. The array is
    // plain data with no destructor, so it still holds them after this object is gone. After
    // Shutdown the pointers are null and nothing is kept.
    s_keptAtExit[0] = sceneTarget.Get();
    s_keptAtExit[1] = halfTarget.Get();
    s_keptAtExit[2] = eighthTarget.Get();
    sceneTarget.Detach();
    halfTarget.Detach();
    eighthTarget.Detach();
}

// With the pointers null the passes skip themselves through Usable, and the next Prepare asks the
// shader manager for the programs by name again.
void zavRenderPostProcess::ForgetPrograms() {
    fxaaProgram = nullptr;
    blurProgram = nullptr;
    bloomProgram = nullptr;
    saturationProgram = nullptr;
    lightScatterProgram = nullptr;
}

void zavRenderPostProcess::Init() {
    // Nothing is made for passes that are off: a software renderer clears
    // every pixel of a target, and compiling a program takes its time.
    ForgetPrograms();
}

void zavRenderPostProcess::Shutdown() {
    ForgetPrograms();
    // Assigning null drops this object's reference while the render interface still exists.
    // Prepare sees the missing scene target and builds the targets again if bloom is used later.
    sceneTarget = nullptr;
    halfTarget = nullptr;
    eighthTarget = nullptr;
}

void zavRenderPostProcess::ReloadFBOs() {
    const int w = WindowW();
    const int h = WindowH();
    // A width or height of 1 would halve to 0 for the half target. The test comes before anything
    // is let go, so a bad size leaves the present programs and targets in place.
    if (w <= 1 || h <= 1) {
        sys->Warning("zavRenderPostProcess::ReloadFBOs: Detected bad video resolution\n");
        return;
    }
    // The shader manager caches and owns the programs, so letting go of
    // them here is only forgetting the pointers.
    ForgetPrograms();
    fxaaProgram = rhiShaderManager->Compile("progs/fxaa");
    blurProgram = rhiShaderManager->Compile("progs/blur");
    bloomProgram = rhiShaderManager->Compile("progs/bloom");
    saturationProgram = rhiShaderManager->Compile("progs/saturation");
    lightScatterProgram = rhiShaderManager->Compile("progs/lightScatter");

    MakeTargets(w, h);
}

void zavRenderPostProcess::MakeTargets(int w, int h) {
    // A window under 8 pixels would give an eighth target of no pixels,
    // and the blur divides by its size.
    const int eighthW = (w >> 3) > 0 ? (w >> 3) : 1;
    // A 1280 x 720 window gives targets of 1280 x 720, 640 x 360 and 160 x 90; a 6 x 6 window
    // gives 6 x 6, 3 x 3 and 1 x 1.
    const int eighthH = (h >> 3) > 0 ? (h >> 3) : 1;
    sceneTarget = rhiState->CreateRenderTarget(0, w, h, true, RHI_PF_RGBA, RHI_IF_RGBA8, false);
    // The half size has no lower limit of its own: both callers reject a width or height under 2,
    // so the shift leaves at least one pixel.
    halfTarget = rhiState->CreateRenderTarget(0, w >> 1, h >> 1, false, RHI_PF_RGBA, RHI_IF_RGBA8, true);
    eighthTarget = rhiState->CreateRenderTarget(0, eighthW, eighthH, false, RHI_PF_RGBA, RHI_IF_RGBA8, true);
}

void zavRenderPostProcess::Prepare() {
    const bool fxaa = r_fxaa.GetBool();
    const bool bloom = r_bloom.GetBool();
    const bool saturation = r_saturation.GetBool();
    const bool scatter = r_lightscatter.GetBool();
    const int w = WindowW();
    const int h = WindowH();
    // A bad size is warned about by ReloadFBOs; here it only waits.
    if (!(fxaa || bloom || saturation || scatter) || w <= 1 || h <= 1) {
        return;
    }
    // The pointer is taken by reference, so the member itself is filled. A program with a link
    // error is not null and is therefore not compiled again each frame; Usable keeps its pass from
    // drawing.
    auto obtain = [](zavRHIShader *&program, const char *name) {
        if (program == nullptr) {
            program = rhiShaderManager->Compile(name);
        }
    };
    if (fxaa) {
        obtain(fxaaProgram, "progs/fxaa");
    }
    if (bloom) {
        obtain(blurProgram, "progs/blur");
        obtain(bloomProgram, "progs/bloom");
        // Comparing the scene target is enough, since MakeTargets replaces the three together from
        // one window size.
        if (sceneTarget.Get() == nullptr || sceneTarget->Width() != w || sceneTarget->Height() != h) {
            MakeTargets(w, h);
        }
    }
    if (saturation) {
        obtain(saturationProgram, "progs/saturation");
    }
    if (scatter) {
        obtain(lightScatterProgram, "progs/lightScatter");
    }
    // Light scatter is missing from this condition because it samples the sun's target and adds to
    // the back buffer, without a copy of the frame.
    if (fxaa || bloom || saturation) {
        renderResources.PrepareFramebufferTexture();
    }
}

void zavRenderPostProcess::DrawQuad(float w, float h, uint8_t grey) {
    // The copied frame is upside down with respect to the window: t runs
    // from 1 at the top to 0 at the bottom.
    zavBatchedVertices::AddQuad(0.0f, 0.0f, 0.0f, w, h, 0.0f, 1.0f, 1.0f, 0.0f, grey, grey, grey, 255);
    // The quad is drawn before returning because the callers change blending, program and target
    // straight afterwards, and a batch left waiting would be drawn under the wrong state.
    zavBatchedVertices::DrawTriangles();
}

int zavRenderPostProcess::BloomAlphaByte(float alpha) {
    // NaN fails the comparison too and gives 0, so the conversion to an integer below has a
    // defined result.
    if (!(alpha > 0.0f)) {
        return 0;
    }
    if (alpha > 1.0f) {
        alpha = 1.0f;
    }
    // The fraction is cut off: 0.5 gives 127.5 and so 127, and 1.0 gives 255. After the clamp the
    // value already fits a byte.
    return static_cast<int>(alpha * 255.0f) & 0xFF;
}

int zavRenderPostProcess::LightScatterFade(float px, float py, float s) {
    // The position moves from 0..1 to -1..1 around the screen's centre. The middle of an edge is
    // then at distance 1 and a corner at about 1.41.
    const float x = 2.0f * px - 1.0f;
    const float y = 2.0f * py - 1.0f;
    const float d = x * x + y * y;
    // Length as d times the fast inverse square root of d (0 at the centre).
    int32_t bits;
    // The bits are copied with memcpy because reading a float through an integer pointer breaks
    // the aliasing rules.
    std::memcpy(&bits, &d, sizeof(bits));
    bits = 1597463007 - (bits >> 1);
    float inv;
    std::memcpy(&inv, &bits, sizeof(inv));
    // One Newton step sharpens the estimate. At the centre d is 0 but the estimate stays finite,
    // so the product below is 0; a true 1 / sqrt(0) would be infinite and give NaN.
    inv = inv * (1.5f - 0.5f * d * inv * inv);
    const float len = d * inv;
    // With s at 1, the centre gives f = 0 and a grey of 255, the middle of an edge about 0.5 and
    // 127, and a corner about 0.77 and 58. From a distance of about 1.74 f reaches 1 and the grey
    // is 0.
    float f = std::pow(len, 1.25f) * 0.5f;
    // The test of f against itself catches NaN, which is treated as fully faded.
    if (f != f || f > 1.0f) {
        f = 1.0f;
    }
    if (f < 0.0f) {
        f = 0.0f;
    }
    const float c = s * 255.0f * (1.0f - f);
    if (!(c > 0.0f)) {
        return 0;
    }
    if (c >= 255.0f) {
        return 255;
    }
    return static_cast<int>(c);
}

// Copies the back buffer and redraws it through the FXAA program. The scene's pass runs this last,
// so the smoothing also covers what the other passes drew.
void zavRenderPostProcess::ApplyFXAA() {
    if (!r_fxaa.GetBool() || !Usable(fxaaProgram) || !HasFramebufferTexture()) {
        return;
    }
    const int w = WindowW();
    const int h = WindowH();
    BeginPicturePass(fxaaProgram);
    fxaaProgram->SetUniformIntByName("uViewWidth", w);
    fxaaProgram->SetUniformIntByName("uViewHeight", h);
    fxaaProgram->SetUniformFloatByName("uMaxSpan", 8.0f);
    fxaaProgram->SetUniformFloatByName("uReduceMax", 8.0f);
    fxaaProgram->SetUniformFloatByName("uReduceMin", 128.0f);
    rhiState->SetCull(false);
    DrawQuad(static_cast<float>(w), static_cast<float>(h), 255);
    rhiState->SetScissorTest(true);
    // Draws that follow without binding a program of their own would otherwise go through the FXAA
    // program.
    rhiShaderManager->BindDefaultShader();
}

void zavRenderPostProcess::ApplyBloom() {
    // The blur program is required here as well, because ApplyBlur returns quietly without it and
    // the sharp bright parts would be blended over the picture.
    if (!r_bloom.GetBool() || !Usable(bloomProgram) || !Usable(blurProgram) || sceneTarget.Get() == nullptr ||
        !HasFramebufferTexture()) {
        return;
    }
    const float w = static_cast<float>(WindowW());
    const float h = static_cast<float>(WindowH());
    zavRHIRenderTarget *target = sceneTarget.Get();

    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(false);
    rhiState->SetStencilTest(false);
    rhiState->SetScissorTest(false);
    zavRenderUtils::SetOrthoWindow();
    zavTexture *fb = renderResources.GetFramebufferTexture();
    // The copy is taken before the scene target is bound, while the back buffer is still the place
    // being drawn to.
    fb->RHITexture()->CopyFramebuffer(nullptr);

    // The bright parts of the picture into the scene target.
    rhiState->BindRenderTarget(target);
    rhiState->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Blending is on for the quad below, so contents left from the last frame would show through
    // wherever the program writes an alpha under 1.
    rhiState->Clear(RHI_CLEAR_ALL);
    rhiState->SetViewport(0, 0, target->Width(), target->Height());
    zavTexture::Bind(fb);
    bloomProgram->Bind();
    bloomProgram->SetUniformIntByName("uDiffuse", 0);
    bloomProgram->SetUniformFloatByName("uBloomThreshold", Ranged(r_bloomthreshold));
    DrawQuad(w, h, 255);
    rhiState->UnbindRenderTarget();
    rhiState->ResetViewport();

    // The blur reads and rewrites the scene target, using the window projection and blending set
    // above.
    ApplyBlur(target, 1.0f);

    // Screen-blended over the picture, under the default program the blur left bound.
    rhiState->BindRenderTargetTexture(target);
    // For a bloom value s over a picture value p, screen blending gives s + p - s * p. Thus 0.5
    // over 0.6 gives 0.8, and values within 0..1 cannot go past 1.
    rhiState->SetBlendFunc(RHI_BLEND_ONE_MINUS_COLOR, RHI_BLEND_ONE);
    // The opacity goes into the quad's colour and not its alpha, because neither blend factor
    // reads the source alpha.
    const uint8_t a = static_cast<uint8_t>(BloomAlphaByte(Ranged(r_bloomalpha)));
    zavBatchedVertices::AddQuad(0.0f, 0.0f, 0.0f, static_cast<float>(target->Width()),
                                static_cast<float>(target->Height()), 0.0f, 1.0f, 1.0f, 0.0f, a, a, a, 255);
    zavBatchedVertices::DrawTriangles();
    // The materials' blending takes this function for granted.
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetScissorTest(true);
}

// The caller must have set the window projection and the blending; neither is set here. A null
// target or an unusable program leaves everything as it was.
void zavRenderPostProcess::ApplyBlur(zavRHIRenderTarget *target, float radius) {
    if (target == nullptr || !Usable(blurProgram)) {
        return;
    }
    const float w = static_cast<float>(WindowW());
    const float h = static_cast<float>(WindowH());
    blurProgram->Bind();
    blurProgram->SetUniformIntByName("uDiffuse", 0);
    blurProgram->SetUniformIntByName("uBlurType", 0);
    blurProgram->SetUniformFloatByName("uBlurRadius", radius);
    zavRHIRenderTarget *intermediates[2] = {halfTarget.Get(), eighthTarget.Get()};
    for (zavRHIRenderTarget *inter : intermediates) {
        // A target that is itself one of the intermediates cannot be its own source, so that step
        // is left out.
        if (inter == nullptr || inter == target) {
            continue;
        }
        // Across (1) from a scaled copy, then down (0) from a fresh copy.
        for (int direction = 1; direction >= 0; direction--) {
            // The second blit is what carries the across result into the down pass. Reading from
            // the intermediate while drawing into the target also keeps a texture from being read
            // and written at once.
            rhiState->BlitRenderTarget(inter, target);
            rhiState->BindRenderTarget(target);
            rhiState->BindRenderTargetTexture(inter);
            // The size is that of the copy being sampled, along the blur's direction. In a 1280 x
            // 720 window this is 640 and 360 for the half target, then 160 and 90 for the eighth.
            blurProgram->SetUniformFloatByName("uSize",
                                               static_cast<float>(direction == 1 ? inter->Width() : inter->Height()));
            blurProgram->SetUniformIntByName("uDirection", direction);
            DrawQuad(w, h, 255);
            rhiState->UnbindRenderTarget();
        }
    }
    rhiShaderManager->BindDefaultShader();
}

void zavRenderPostProcess::ApplySaturation() {
    if (!r_saturation.GetBool() || !Usable(saturationProgram) || !HasFramebufferTexture()) {
        return;
    }
    const int w = WindowW();
    const int h = WindowH();
    // The back buffer is copied afresh here, so the bloom already blended into it is saturated and
    // tinted too.
    BeginPicturePass(saturationProgram);
    saturationProgram->SetUniformVec3ByName(
        "uEnvironmentColor", zavVec3(Ranged(r_saturation_r), Ranged(r_saturation_g), Ranged(r_saturation_b)));
    saturationProgram->SetUniformFloatByName("uSaturationPower", Ranged(r_saturationpower));
    DrawQuad(static_cast<float>(w), static_cast<float>(h), 255);
    rhiShaderManager->BindDefaultShader();
    rhiState->SetScissorTest(true);
}

void zavRenderPostProcess::ApplyLightScatter() {
    if (!r_lightscatter.GetBool()) {
        return;
    }
    zavPostProcessSun sun;
    zavSceneSky::FillPostProcessSun(sun);
    // The struct starts with no target and a visibility of 0, so a frame without a sun ends here.
    // The negated comparison turns away NaN as well.
    if (!(sun.visibility > 0.0f) || sun.target == nullptr || !Usable(lightScatterProgram)) {
        return;
    }
    zavRenderUtils::SetOrthoWindow();
    // The result is added to the picture, so black parts of the quad leave it unchanged.
    rhiState->SetBlendFunc(RHI_BLEND_ONE, RHI_BLEND_ONE);
    rhiState->SetScissorTest(false);
    rhiState->SetStencilTest(false);
    rhiState->SetBlend(true);
    rhiState->SetDepthTest(false);
    lightScatterProgram->Bind();
    lightScatterProgram->SetUniformIntByName("uDiffuse", 0);
    lightScatterProgram->SetUniformVec3ByName("uLightCoordinate", zavVec3(sun.screen[0], sun.screen[1], sun.screen[2]));
    // The variable is in hundredths: the default 0.25 reaches the program as 0.0025.
    lightScatterProgram->SetUniformFloatByName("uExposure", Ranged(r_lightscatterexposure) / 100.0f);
    rhiState->BindRenderTargetTexture(sun.target);
    const uint8_t c = static_cast<uint8_t>(LightScatterFade(sun.screen[0], sun.screen[1], sun.visibility));
    DrawQuad(static_cast<float>(WindowW()), static_cast<float>(WindowH()), c);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiShaderManager->BindDefaultShader();
    rhiState->SetScissorTest(true);
    // The sun's target is drawn into again by its source pass, so it is not left bound as a
    // texture.
    rhiState->UnbindRenderTargetTexture(sun.target);
}

void RenderPostProcess_ScenePass(zavRenderScene & /*scene*/, const zavRenderView & /*view*/) {
    // The order matters because the passes build on one another through the back buffer:
    // saturation works on the bloomed picture, the scattered light is added untinted, and FXAA
    // smooths the sum.
    renderPostProcess->ApplyBloom();
    renderPostProcess->ApplySaturation();
    renderPostProcess->ApplyLightScatter();
    renderPostProcess->ApplyFXAA();
}
