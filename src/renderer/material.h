// zavMaterial: how a surface is drawn. A material names the shader program,
// the textures on up to four units with their sampling, the fixed-function
// state (blend, depth test and writes, culling), the draw-order class, the
// colours and extra program parameters. Materials are text blocks in .zmat
// files, read with Parse and cached by zavMaterialManager (materialManager.h);
// a renderer binds one just before it draws:
//
//   zavRefPtr<zavMaterial> mat;
//   materialManager.Find("materials/walls/brick", mat);   // default material on failure
//   mat->SetEnvironmentColor(zavVec4(1, 1, 1, 1));
//   mat->Bind(-1);
//   ... draw ...
//   mat->UpdateAnimation();
//
// A sampler whose texture has a texture-set entry gets a list of alternative
// textures: variants chosen by Bind's index, or an animation.
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/memHeap.h"
#include "framework/refCount.h"
#include "framework/str.h"
#include "math/mathlib.h"
#include "renderer/refPtr.h"
#include "renderer/renderResources.h"
#include "rhi/resource.h"

class zavLexer;
class zavRHIShader;

constexpr int MAX_SAMPLER_UNITS = 4;

// State flags.
enum {
    MF_BLEND = 0x1,
    MF_CULL = 0x2,
    MF_UNIT0 = 0x4,
    MF_UNIT1 = 0x8,
    MF_UNIT2 = 0x10,
    MF_UNIT3 = 0x20,
    MF_DEPTHTEST = 0x40,
    MF_ALPHATEST = 0x80,
};

// Flags.
enum {
    MF2_FULLBRIGHT = 0x1,
    MF2_NODRAW = 0x2,
    MF2_ANIMATED = 0x4,
};

// Draw-order classes.
enum {
    SORT_DEFAULT = 0,
    SORT_MASKED = 1,
    SORT_TRANSLUCENT = 2,
    SORT_WATER = 3,
    SORT_CUSTOM1 = 4,
    SORT_CUSTOM2 = 5,
    SORT_CUSTOM3 = 6,
};

// Sampler wrap and filter codes (the same numbers the render interface takes).
enum {
    MSW_CLAMP = 1,
    MSW_REPEAT = 2,
    MSW_MIRRORED = 3,
};
enum {
    MSF_LINEAR = 1,
    MSF_NEAREST = 2,
};

// Parameter types.
enum {
    MPT_INT = 0,
    MPT_FLOAT = 1,
};

struct zavMaterialSampler {
    zavStr name;  // the program's sampler uniform
    int32_t unit = 0;
    zavRefPtr<zavTexture> texture;  // null draws with the default texture
    int32_t wrap = MSW_CLAMP;
    int32_t filter = MSF_LINEAR;
};

struct zavMaterialParam {
    zavStr name;   // uniform name
    zavStr value;  // read with atoi or atof when bound
    int32_t type = MPT_INT;
};

// The level's lighting and fog as the scene renderer keeps them; every Bind
// hands them to the material's program.
struct zavMaterialEnvironment {
    zavVec3 fogColor;
    float fogNear = 0.0f;
    float fogFar = 0.0f;
    float skyMaxHeight = 0.0f;
    zavVec3 lightDirection;
    zavVec4 lightDirectionColor;
    zavVec4 lightAmbience;
};

extern zavMaterialEnvironment materialEnvironment;

class zavMaterial : public zavResource, public zavRefCountObject, public zavHeapObjectIn<&g_heapRender> {
public:
    // Links the material into the cache bucket head under its full name.
    zavMaterial(zavLinkList<zavResource> &head, const char *name);
    ~zavMaterial() override;

    void SetDefaults();
    // Reads one block from its opening brace (the word material and the name
    // are already consumed). Syntax errors are fatal parse errors.
    void Parse(zavLexer *lexer);

    // Applies the material for the next draws; index picks a texture-set
    // entry for unit 0 (-1 for none).
    void Bind(int index = -1);
    void SetRenderState();
    void BindSamplers(int index);
    // Advances the texture-set animation by the session's clock.
    void UpdateAnimation();
    void ComputeStateHash();

    zavMaterialSampler &GetSampler(int which);
    const zavMaterialSampler &GetSampler(int which) const;
    // R, G, B, A from bytes 0..3 of the value, lowest first.
    void SetDiffuseColor(uint32_t packed);
    void SetDiffuseColor(const zavVec4 &color) { m_diffuseColor = color; }
    void SetEnvironmentColor(const zavVec4 &color) { m_environmentColor = color; }

    zavRHIShader *GetProgram() const { return m_program; }
    uint32_t GetStateFlags() const { return m_stateFlags; }
    int GetCullFace() const { return m_cullFace; }
    int GetAlphaFunc() const { return m_alphaFunc; }
    int GetDepthMask() const { return m_depthMask; }
    int GetSort() const { return m_sort; }
    float GetAlphaMask() const { return m_alphaMask; }
    const zavVec4 &GetDiffuseColor() const { return m_diffuseColor; }
    const zavVec4 &GetEnvironmentColor() const { return m_environmentColor; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsNoDraw() const { return (m_flags & MF2_NODRAW) != 0; }
    unsigned GetUnitsUsed() const { return m_unitsUsed; }
    int GetAnimationSpeed() const { return m_animationSpeed; }
    int GetNextFrameTime() const { return m_nextFrameTime; }
    int GetCurrentFrame() const { return m_currentFrame; }
    const zavArray<zavRefPtr<zavTexture>> &GetTextureSet() const { return m_textureSet; }
    const zavArray<zavMaterialParam> &GetParams() const { return m_params; }
    uint32_t GetStateKey() const { return m_stateKey; }

private:
    void ParseSampler(zavLexer *lexer);
    void ApplyTextureSet(const char *textureName, const zavMaterialSampler &sampler);

    zavRHIShader *m_program = nullptr;  // owned by the shader manager
    zavMaterialSampler m_samplers[MAX_SAMPLER_UNITS];
    uint32_t m_stateFlags = 0;
    int32_t m_cullFace = 0;
    int32_t m_alphaFunc = 0;
    int32_t m_depthMask = 0;
    int32_t m_sort = 0;
    float m_alphaMask = 0.0f;
    zavVec4 m_diffuseColor;
    zavVec4 m_environmentColor;
    uint32_t m_flags = 0;
    uint32_t m_unitsUsed = 0;
    int32_t m_animationSpeed = 0;
    int32_t m_nextFrameTime = 0;
    int32_t m_currentFrame = 0;
    zavArray<zavRefPtr<zavTexture>> m_textureSet;
    zavArray<zavMaterialParam> m_params;
    uint32_t m_stateKey = 0;
};
