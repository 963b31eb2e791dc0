// The engine's own OpenGL entry-point table.
//
// Every GL call of the engine goes through these pointers, which
// zavGL::Resolve fills by name from the context's procedure lookup. The
// Khronos header is included for its types only (no prototypes), and the
// engine never links the GL library, so a direct call to a GL function
// cannot build. Code of the rendering interface opens the namespace:
//
//   using namespace zavGL;
//   glEnable(GL_BLEND);
//
// An entry point the lookup does not supply points at a do-nothing stub
// that returns zero, so a missing function is never called through null.
#pragma once

#ifdef GL_GLEXT_PROTOTYPES
#error "OpenGL is reached only through the engine's entry-point table"
#endif
#include <GL/glcorearb.h>

#include "rhi/opengl/glFuncList.h"

// Compatibility-profile and extension values that the core header leaves out.
#ifndef GL_MAX_TEXTURE_UNITS
#define GL_MAX_TEXTURE_UNITS 0x84E2
#endif
#ifndef GL_CLIP_PLANE0
#define GL_CLIP_PLANE0 0x3000
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

namespace zavGL {

#define ZAV_GL_DECLARE(type, name) extern type name;
ZAV_GL_FUNCS(ZAV_GL_DECLARE)
#undef ZAV_GL_DECLARE

enum zavGLIndex {
#define ZAV_GL_INDEX(type, name) IDX_##name,
    ZAV_GL_FUNCS(ZAV_GL_INDEX)
#undef ZAV_GL_INDEX
        NUM_FUNCS
};

// Name of entry point `index`, in load order.
const char *Name(int index);

// Fills every pointer through getProc, in load order. Each name getProc
// does not supply is reported to onMissing (when given) and gets a stub.
// Returns the number of missing names.
int Resolve(void *(*getProc)(const char *name), void (*onMissing)(const char *name));

// True when entry point `index` came from the lookup rather than a stub.
bool IsResolved(int index);

// Puts every pointer back to null (before Resolve, and in tests).
void Reset();

}  // namespace zavGL
