// Shader programs and the shader manager.
//
// A program is built from two text files, its name plus ".vert" and ".frag",
// through the engine's small preprocessor ("#attrib N" declares a standard
// vertex attribute, "#ifdef" keeps or drops a block by platform name). The
// manager compiles each name once and owns the built-in "_default" program
// used for 2D and batched drawing and whenever no program is bound.
//
//   zavRHIShader *bloom = rhiShaderManager->Compile("progs/bloom");
//   if (!bloom->HasLinkError()) {
//       bloom->Bind();
//       bloom->SetUniformFloat(RSU_FOG_NEAR, 16.0f);      // cached location
//       bloom->SetUniformIntByName("uDiffuse", 0);        // looked up by name
//   }
#pragma once

#include <cstdint>

#include "math/mathlib.h"
#include "rhi/resource.h"

// Standard vertex attributes: their GL locations and bits of the mask.
enum {
    RVA_POSITION = 0,
    RVA_TEXCOORD = 1,
    RVA_COLOR = 2,
    RVA_NORMAL = 3,
    RVA_COUNT = 4,
};

// Cached uniforms; the setters by index take these numbers.
enum {
    RSU_PROJECTION_MATRIX = 0,
    RSU_MODELVIEW_MATRIX = 1,
    RSU_NORMAL_MATRIX = 2,
    RSU_VIEW_WIDTH = 3,
    RSU_VIEW_HEIGHT = 4,
    RSU_TIME = 5,
    RSU_DIFFUSE_COLOR = 6,
    RSU_ENVIRONMENT_COLOR = 7,
    RSU_FULL_BRIGHT = 8,
    RSU_FOG_COLOR = 9,
    RSU_FOG_NEAR = 10,
    RSU_FOG_FAR = 11,
    RSU_LIGHT_DIRECTION = 12,
    RSU_LIGHT_DIRECTION_COLOR = 13,
    RSU_LIGHT_AMBIENCE = 14,
    RSU_CLIP_PLANE0 = 15,
    RSU_CLIP_PLANE1 = 16,
    RSU_CLIP_PLANE2 = 17,
    RSU_CLIP_PLANE3 = 18,
    RSU_SKY_MAX_HEIGHT = 19,
    RSU_COUNT = 20,
};

class zavRHIShader : public zavResource {
public:
    zavRHIShader(zavLinkList<zavResource> &head, const char *name) : zavResource(head, name) {}

    // Makes the program current; true when it already was.
    virtual bool Bind() = 0;
    // Releases the GL objects; the object stays.
    virtual void Delete() = 0;
    virtual void SetUniformMatrix4(int index, const zavMatrix &m, bool transpose) = 0;
    virtual void SetUniformVec4(int index, const zavVec4 &v) = 0;
    virtual void SetUniformVec3Array(int index, const float *values, int count) = 0;
    virtual void SetUniformVec3(int index, const zavVec3 &v) = 0;
    virtual void SetUniformVec2(int index, const zavVec2 &v) = 0;
    virtual void SetUniformFloat(int index, float value) = 0;
    virtual void SetUniformIntArray(int index, const int *values, int count) = 0;
    virtual void SetUniformInt(int index, int value) = 0;
    virtual void SetUniformMatrix4ByName(const char *name, const zavMatrix &m, bool transpose) = 0;
    virtual void SetUniformVec4ByName(const char *name, const zavVec4 &v) = 0;
    virtual void SetUniformVec3ArrayByName(const char *name, const float *values, int count) = 0;
    virtual void SetUniformVec3ByName(const char *name, const zavVec3 &v) = 0;
    virtual void SetUniformVec2ByName(const char *name, const zavVec2 &v) = 0;
    virtual void SetUniformFloatByName(const char *name, float value) = 0;
    virtual void SetUniformIntArrayByName(const char *name, const int *values, int count) = 0;
    virtual void SetUniformIntByName(const char *name, int value) = 0;
    // Uploads the matrices that changed since this program last drew.
    virtual void SetNormalMatrix() = 0;

    bool HasLinkError() const { return m_bLinkError; }
    // Bit RVA_x set for each attribute the program declares.
    int AttributeMask() const { return m_attributeMask; }

protected:
    bool m_bLinkError = false;
    int32_t m_attributeMask = 0;
};

class zavRHIShaderManager {
public:
    virtual ~zavRHIShaderManager() = default;

    // Makes the default program, all the first frame draws with.
    virtual void Init() = 0;
    // The other built-in programs, made after the first frame (a compile
    // costs a software renderer milliseconds a player waits through); the
    // colour program is made at its first bind when this was not called.
    virtual void CompileRemaining() {}
    virtual void Shutdown() = 0;
    // The program of that name, compiled on first use; the default program
    // when a source file is missing.
    virtual zavRHIShader *Compile(const char *name) = 0;
    // Turns the vertex attribute arrays off and binds the default program.
    virtual void BindDefaultShader() = 0;
    // The same for a program that draws the vertices' colour alone: what the
    // default program draws over the white texture, without a texture read
    // per fragment (full-screen tints). The default program where a manager
    // has no other.
    virtual void BindColorShader() { BindDefaultShader(); }
    virtual zavRHIShader *DefaultShader() const = 0;
};

extern zavRHIShaderManager *rhiShaderManager;

// The program bound in GL, or null.
zavRHIShader *RHI_CurrentShader();
// Records the program a Bind made current (the GL programs do this).
void RHI_SetCurrentShader(zavRHIShader *shader);
