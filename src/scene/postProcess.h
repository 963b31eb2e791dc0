// zavRenderPostProcess: the full-screen passes run on the finished 3-D
// picture: bloom, colour saturation with a tint, light scattering from the
// sun and FXAA. Each reads the back buffer (a copy or a blit) and writes its
// result back into it, and each is switched by its own console variable
// (r_bloom, r_saturation, r_lightscatter, r_fxaa); a pass that is off costs
// nothing. One static object owns the five programs and the three
// render targets the passes need; a pass's programs and targets are made the
// first time a frame is drawn with it on (Prepare), not at start-up, and the
// targets again when the window's size has changed.
//
//   renderPostProcess->Init();            // renderer start-up, after the render resources
//   ...every frame, before the world...
//   renderPostProcess->Prepare();
//   ...every frame, after the world, effects, water and weapon...
//   renderPostProcess->ApplyBloom();
//   renderPostProcess->ApplySaturation();
//   renderPostProcess->ApplyLightScatter();
//   renderPostProcess->ApplyFXAA();
//   renderPostProcess->Shutdown();        // renderer shutdown
//
// The light scatter reads what the scene's light-scatter source pass left
// for this frame (its render target, the sun's screen position and the sun's
// visibility; zavSceneSky::FillPostProcessSun).
// The targets keep the window size of the last ReloadFBOs. Main thread only.
#pragma once

#include <cstdint>

#include "framework/cvar.h"
#include "renderer/refPtr.h"
#include "rhi/rhiRenderTarget.h"

class zavRHIShader;
class zavRenderScene;
class zavRenderView;

// What the light-scatter source pass left for this frame.
struct zavPostProcessSun {
    zavRHIRenderTarget *target = nullptr;  // the sun drawn over black occluders
    float screen[3] = {0.0f, 0.0f, 0.0f};  // x / window width, y / window height (0 top), depth
    float visibility = 0.0f;               // 0..1; 0 skips the pass
};

class zavRenderPostProcess {
public:
    zavRenderPostProcess() = default;
    // Leaves the targets to the process exit: the render interface may be
    // gone by then (Shutdown releases them while it is alive).
    ~zavRenderPostProcess();
    zavRenderPostProcess(const zavRenderPostProcess &) = delete;
    zavRenderPostProcess &operator=(const zavRenderPostProcess &) = delete;

    void Init();
    void Shutdown();
    // (Re)obtains every pass's programs and (re)creates the targets for the
    // window size, whichever passes are on.
    void ReloadFBOs();
    // Obtains the programs of the passes that are on, and makes the bloom's
    // targets and the frame copy when a pass on needs them and they are
    // missing or of another window size.
    void Prepare();
    void ApplyFXAA();
    void ApplyBloom();
    void ApplySaturation();
    void ApplyLightScatter();
    // Blurs the target's contents in place.
    void ApplyBlur(zavRHIRenderTarget *target, float radius);

    // The grey level of the light scatter's quad for a sun at screen
    // position (px, py) with visibility s: full at the centre, fading out
    // toward the corners and beyond.
    static int LightScatterFade(float px, float py, float s);
    // The grey level of the bloom composite for r_bloomalpha.
    static int BloomAlphaByte(float alpha);

    // The programs are the shader manager's (it caches and destroys them);
    // these only point at them.
    zavRHIShader *fxaaProgram = nullptr;
    zavRHIShader *blurProgram = nullptr;
    zavRHIShader *bloomProgram = nullptr;
    zavRHIShader *saturationProgram = nullptr;
    zavRHIShader *lightScatterProgram = nullptr;
    zavRefPtr<zavRHIRenderTarget> halfTarget;
    zavRefPtr<zavRHIRenderTarget> eighthTarget;
    zavRefPtr<zavRHIRenderTarget> sceneTarget;

private:
    void ForgetPrograms();
    void MakeTargets(int w, int h);
    // The full-screen quad over w x h, t 1 at the top; drawn at once.
    static void DrawQuad(float w, float h, uint8_t grey);
};

// The one post-processing, made at start; a test points this at its own
// fresh instance while it runs the scene's pass.
extern zavRenderPostProcess *renderPostProcess;

// The four passes in the draw sequence's order (bloom, saturation, light
// scatter, FXAA); fits the scene's post-processing pass slot.
void RenderPostProcess_ScenePass(zavRenderScene &scene, const zavRenderView &view);

extern zavCvar r_fxaa;
extern zavCvar r_bloom;
extern zavCvar r_bloomthreshold;
extern zavCvar r_bloomalpha;
extern zavCvar r_saturation;
extern zavCvar r_saturationpower;
extern zavCvar r_saturation_r;
extern zavCvar r_saturation_g;
extern zavCvar r_saturation_b;
extern zavCvar r_lightscatter;  // also read by the light-scatter source pass
extern zavCvar r_lightscatterexposure;
