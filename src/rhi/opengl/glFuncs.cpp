/*
 * Holds the OpenGL entry-point pointers and fills them by name. The ZAV_GL_FUNCS list is expanded
 * several times, for the pointers, their names, the resolving code and the reset, so position i
 * means the same function everywhere. Resolve has to run before any GL call, since the pointers
 * start out null and Reset makes them null again.
 */
#include "rhi/opengl/glFuncs.h"

namespace zavGL {

#define ZAV_GL_DEFINE(type, name) type name = nullptr;
ZAV_GL_FUNCS(ZAV_GL_DEFINE)
#undef ZAV_GL_DEFINE

namespace {

const char *const s_names[NUM_FUNCS] = {
#define ZAV_GL_NAME(type, name) #name,
    ZAV_GL_FUNCS(ZAV_GL_NAME)
#undef ZAV_GL_NAME
};

// Kept apart from the pointers because a stub is not null either: after Resolve, only this flag
// tells a real function from a stub.
bool s_resolved[NUM_FUNCS];

// A stub of the entry point's own signature: does nothing, returns zero.
template <typename F>
struct zavGLStub;
// Splits the pointer type into its result and arguments, so the stub has the exact signature and
// calling convention. R() yields zero or null, and is also valid for void.
template <typename R, typename... A>
struct zavGLStub<R(APIENTRY *)(A...)> {
    static R APIENTRY Call(A...) { return R(); }
};

template <typename F>
void Assign(F &slot, void *address, int index) {
    s_resolved[index] = address != nullptr;
    slot = address != nullptr ? reinterpret_cast<F>(address) : &zavGLStub<F>::Call;
}

}  // namespace

const char *Name(int index) { return index >= 0 && index < NUM_FUNCS ? s_names[index] : ""; }

int Resolve(void *(*getProc)(const char *name), void (*onMissing)(const char *name)) {
    int missing = 0;
#define ZAV_GL_RESOLVE(type, name)                                     \
    {                                                                  \
        void *address = getProc != nullptr ? getProc(#name) : nullptr; \
        Assign(name, address, IDX_##name);                             \
        if (address == nullptr) {                                      \
            missing++;                                                 \
            if (onMissing != nullptr) {                                \
                onMissing(#name);                                      \
            }                                                          \
        }                                                              \
    }
    // Expands to one block per entry point, each with its own address variable. Missing ones are
    // counted and reported by name but do not stop the loop.
    ZAV_GL_FUNCS(ZAV_GL_RESOLVE)
#undef ZAV_GL_RESOLVE
    return missing;
}

bool IsResolved(int index) { return index >= 0 && index < NUM_FUNCS && s_resolved[index]; }

void Reset() {
#define ZAV_GL_RESET(type, name) name = nullptr;
    ZAV_GL_FUNCS(ZAV_GL_RESET)
#undef ZAV_GL_RESET
    for (bool &r : s_resolved) {
        r = false;
    }
}

}  // namespace zavGL
