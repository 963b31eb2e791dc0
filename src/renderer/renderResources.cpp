/*
 * Makes, caches and frees the renderer's textures, and holds its effect targets and program
 * pointers. Each texture links itself into the bucket its name hashes to, so a request by name
 * searches that list first and turns to an image only when the list has no match. The effects'
 * Prepare calls compare the window size in sys with the size their resources were made for, and
 * remake them when it differs. Creation goes through rhiState and rhiShaderManager, so both must
 * be up before Init or any Prepare call. Release belongs before the render interface goes away;
 * the destructor only lets go of its pointers.
 */
#include "renderer/renderResources.h"

#include <cstring>

#include "framework/keyedHash.h"
#include "framework/memHeap.h"
#include "platform/system.h"
#include "renderer/batchedVertices.h"
#include "renderer/decodeAhead.h"
#include "renderer/image.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"

zavRenderResources renderResources;

namespace {

// Built-ins still held when the manager is destroyed at exit.
void *volatile s_keptAtExit[11];

// Alpha of the soft round shadow blob, top row first.
const uint8_t s_shadowAlpha[16][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 7, 17, 21, 21, 17, 7, 0, 0, 0, 0, 0},
    {0, 0, 0, 3, 21, 41, 54, 62, 62, 54, 40, 21, 3, 0, 0, 0},
    {0, 0, 3, 28, 53, 80, 98, 110, 110, 98, 80, 56, 28, 1, 0, 0},
    {0, 0, 23, 56, 88, 121, 145, 159, 158, 146, 121, 89, 54, 23, 0, 0},
    {0, 8, 40, 80, 121, 159, 189, 206, 206, 190, 159, 121, 78, 41, 8, 0},
    {0, 17, 54, 98, 145, 190, 223, 242, 242, 224, 189, 146, 98, 54, 16, 0},
    {0, 23, 62, 110, 159, 206, 242, 255, 255, 243, 206, 159, 109, 62, 21, 0},
    {0, 23, 61, 110, 161, 205, 242, 255, 255, 243, 206, 159, 109, 64, 23, 0},
    {0, 16, 54, 98, 146, 190, 223, 243, 242, 224, 190, 146, 98, 54, 17, 0},
    {0, 7, 40, 80, 121, 159, 189, 207, 206, 190, 159, 120, 78, 41, 7, 0},
    {0, 0, 23, 54, 89, 122, 146, 161, 159, 146, 121, 88, 54, 21, 0, 0},
    {0, 0, 3, 28, 54, 80, 100, 110, 110, 100, 78, 54, 28, 1, 0, 0},
    {0, 0, 0, 3, 21, 40, 54, 62, 61, 54, 40, 21, 3, 0, 0, 0},
    {0, 0, 0, 0, 0, 7, 16, 21, 21, 17, 7, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Writes count * 3 bytes, so out must have room for them: the 16 texels of a 4 x 4 texture take
// 48.
void FillRGB(uint8_t *out, int count, uint8_t r, uint8_t g, uint8_t b) {
    for (int i = 0; i < count; i++) {
        out[i * 3 + 0] = r;
        out[i * 3 + 1] = g;
        out[i * 3 + 2] = b;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// zavTexture

zavTexture::zavTexture(const zavImage &image, int wrap, int filter, zavLinkList<zavResource> &head, const char *name)
    : zavResource(head, name) {
    const int format = image.colorType == IMAGE_RGBA ? RHI_PF_RGBA : RHI_PF_RGB;
    const int internal = image.colorType == IMAGE_RGBA ? RHI_IF_RGBA8 : RHI_IF_RGB8;
    m_rhiTexture = rhiState->CreateTexture(image.pixels, wrap, filter, format, internal, image.width, image.height);
    // The image carries two sizes, its original one and that of the pixels uploaded here. Both are
    // kept, as they can differ.
    m_origWidth = image.origWidth;
    m_origHeight = image.origHeight;
    m_width = image.width;
    m_height = image.height;
    m_bLoaded = true;
}

zavTexture::zavTexture(int width, int height, int pixelFormat, int internalFormat, int wrap, int filter,
                       zavLinkList<zavResource> &head, const char *name)
    : zavResource(head, name) {
    // Null pixels reserve the size only. Whoever creates the texture has to fill it, as
    // MakeGenerated does with Update.
    m_rhiTexture = rhiState->CreateTexture(nullptr, wrap, filter, pixelFormat, internalFormat, width, height);
    m_origWidth = m_width = width;
    m_origHeight = m_height = height;
    m_bLoaded = true;
}

void zavTexture::Remake(int width, int height) {
    // old is a bare pointer into m_rhiTexture, so all four settings are read before that reference
    // is dropped below; afterwards the object may be gone.
    const zavRHITexture *old = m_rhiTexture.Get();
    const int wrap = old != nullptr ? old->Wrap() : RHI_WRAP_CLAMP;
    const int filter = old != nullptr ? old->Filter() : RHI_FILTER_NEAREST;
    const int pixelFormat = old != nullptr ? old->PixelFormat() : RHI_PF_RGBA;
    const int internalFormat = old != nullptr ? old->InternalFormat() : RHI_IF_RGBA8;
    // Dropped before the new one is made, so this object never holds two GPU textures at once.
    m_rhiTexture = nullptr;
    m_rhiTexture = rhiState->CreateTexture(nullptr, wrap, filter, pixelFormat, internalFormat, width, height);
    m_origWidth = m_width = width;
    m_origHeight = m_height = height;
}

zavTexture::~zavTexture() {
    m_rhiTexture = nullptr;
    // zavResource unlinks the node and zavRefCountObject checks the count.
}

void zavTexture::Bind(const zavTexture *texture) {
    // A texture object can exist without a GPU texture. Then, as for null, the call changes
    // nothing and the earlier binding stays in force.
    if (texture != nullptr && texture->m_rhiTexture.Get() != nullptr) {
        rhiState->BindTexture(texture->m_rhiTexture.Get());
    }
}

// ---------------------------------------------------------------------------
// zavRenderResources

zavRenderResources::~zavRenderResources() {
    // At process exit the render interface may already be gone, and the GL
    // objects go with the context anyway: the built-ins are left as they are
    // (kept reachable, so leak checkers do not report them) instead of being
    // released into a dead interface. Release() frees them while it is alive.
    zavRefPtr<zavTexture> *textures[] = {&defaultTexture,           &whiteTexture,       &wireframeTexture,
                                         &wireframeSelectedTexture, &framebufferTexture, &depthbufferTexture,
                                         &refractionTexture,        &shadowTexture};
    // n runs on from the eight textures to the three targets and ends at 11, the size of
    // s_keptAtExit. Another built-in added here needs a larger array.
    int n = 0;
    for (zavRefPtr<zavTexture> *t : textures) {
        s_keptAtExit[n++] = t->Get();
        t->Detach();
    }
    s_keptAtExit[n++] = renderTargetQuarter.Get();
    s_keptAtExit[n++] = renderTargetFull.Get();
    s_keptAtExit[n++] = renderTargetFullOwn.Get();
    renderTargetQuarter.Detach();
    renderTargetFull.Detach();
    renderTargetFullOwn.Detach();
}

// The mask keeps the low 11 bits and acts as a modulo only because TEXTURE_BUCKETS is a power of
// two: a hash of 5000 gives 5000 & 2047 = 904.
int zavRenderResources::Bucket(const char *name) {
    // Names come from packages: keyed, so none can be picked to share a chain.
    return static_cast<int>(zavKeyedHash::Process()(name) & (TEXTURE_BUCKETS - 1));
}

zavTexture *zavRenderResources::FindTexture(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    // The cast relies on these buckets holding zavTexture objects and no other kind of resource.
    return static_cast<zavTexture *>(zavDataResource::Find(textureBuckets[Bucket(name)], name));
}

zavTexture *zavRenderResources::CacheTexture(const zavStr &name, int wrap, int filter) {
    // The two window copies are made or resized before the lookup. PrepareWindowCopy links them
    // under these same names, so FindTexture then finds them and no file is tried.
    if (!name.Compare("_framebuffer")) {
        PrepareFramebufferTexture();
    } else if (!name.Compare("_depthbuffer")) {
        PrepareDepthbufferTexture();
    }
    // A hit keeps the wrap and filter it was first made with; the arguments of this call count
    // only when the texture is loaded now.
    if (zavTexture *found = FindTexture(name.c_str())) {
        return found;
    }
    zavImage image;
    // An image already decoded ahead is used if there is one; otherwise the file is read here,
    // during the call.
    if (!decodeAhead.Take(name.c_str(), image)) {
        image.LoadFromFile(name.c_str());
    }
    // A failure leaves no trace in the cache, so the next call with this name tries the load
    // again.
    if (image.pixels == nullptr) {
        return nullptr;
    }
    zavTexture *pTexture = new zavTexture(image, wrap, filter, textureBuckets[Bucket(name.c_str())], name.c_str());
    zavCheck(pTexture);
    return pTexture;
}

zavTexture *zavRenderResources::CreateTexture(const zavStr &name, int width, int height, int pixelFormat,
                                              int internalFormat, int wrap, int filter) {
    // No lookup comes first, so a second call with the same name puts a second entry in the
    // bucket. PrepareWindowCopy avoids this by checking its slot.
    return new zavTexture(width, height, pixelFormat, internalFormat, wrap, filter,
                          textureBuckets[Bucket(name.c_str())], name.c_str());
}

zavTexture *zavRenderResources::MakeGenerated(const char *name, int width, int height, int format,
                                              const uint8_t *pixels) {
    zavTexture *texture = CreateTexture(name, width, height, format, format, RHI_WRAP_CLAMP, RHI_FILTER_LINEAR);
    // Without a GPU texture the upload is skipped, but the caller still gets a cached texture
    // object.
    if (texture->RHITexture() != nullptr) {
        texture->RHITexture()->Update(pixels, 0, 0, width, height);
    }
    return texture;
}

void zavRenderResources::PrepareWindowCopy(zavRefPtr<zavTexture> &slot, const char *name, int pixelFormat,
                                           int internalFormat) {
    const int w = sys->m_width;
    const int h = sys->m_height;
    if (slot.Get() == nullptr) {
        slot = CreateTexture(name, w, h, pixelFormat, internalFormat, RHI_WRAP_CLAMP, RHI_FILTER_NEAREST);
    } else if (slot->Width() != w || slot->Height() != h) {
        // Resized in place rather than replaced, so a material that already holds this texture
        // sees the new size through the same pointer.
        slot->Remake(w, h);
    }
}

void zavRenderResources::PrepareFramebufferTexture() {
    PrepareWindowCopy(framebufferTexture, "_framebuffer", RHI_PF_RGBA, RHI_IF_RGBA8);
}

void zavRenderResources::PrepareDepthbufferTexture() {
    PrepareWindowCopy(depthbufferTexture, "_depthbuffer", RHI_PF_DEPTH, RHI_IF_DEPTH);
}

bool zavRenderResources::TargetsDue(const zavRHIRenderTarget *target, int madeFor[2]) {
    const int w = sys->m_width;
    const int h = sys->m_height;
    // A null target is due even at an unchanged size, so a creation that gave nothing is tried
    // again. With madeFor at 800 x 600 and a window of 1024 x 768 the answer is true and madeFor
    // becomes 1024 x 768; the caller must then make the targets.
    if (target != nullptr && madeFor[0] == w && madeFor[1] == h) {
        return false;
    }
    madeFor[0] = w;
    madeFor[1] = h;
    return true;
}

void zavRenderResources::PrepareWater() {
    PrepareFramebufferTexture();
    if (!m_bRefractionMapLookedUp) {
        // Looked up once: a missing map must not be read again every frame.
        m_bRefractionMapLookedUp = true;
        // Wrap 2: any code but clamp (1) and mirror (3) repeats.
        refractionTexture = CacheTexture("textures/special/refractionmap.png", 2, RHI_FILTER_LINEAR);
    }
    if (refractionProgram == nullptr) {
        refractionProgram = rhiShaderManager->Compile("progs/refraction");
    }
    // The full target stands for the pair, since both are made together.
    if (TargetsDue(renderTargetFull.Get(), m_waterSize)) {
        const int w = m_waterSize[0];
        const int h = m_waterSize[1];
        // The old pair goes before the new is made: never both in memory.
        renderTargetQuarter = nullptr;
        renderTargetFull = nullptr;
        // The shift divides each side by four and drops the remainder: 1366 x 768 gives 341 x 192.
        renderTargetQuarter = rhiState->CreateRenderTarget(0, w >> 2, h >> 2, true, 1, 1, true);
        renderTargetFull = rhiState->CreateRenderTarget(0, w, h, true, 1, 1, true);
        rhiState->ResetTextureBinding();
    }
}

void zavRenderResources::PrepareLightScatter() {
    if (blackProgram == nullptr) {
        blackProgram = rhiShaderManager->Compile("progs/black");
    }
    // The scatter target has its own size record. Sharing the water's would let whichever effect
    // ran first after a resize mark the other's target as up to date.
    if (TargetsDue(renderTargetFullOwn.Get(), m_scatterSize)) {
        renderTargetFullOwn = nullptr;
        renderTargetFullOwn = rhiState->CreateRenderTarget(0, m_scatterSize[0], m_scatterSize[1], true, 1, 1, false);
        rhiState->ResetTextureBinding();
    }
}

void zavRenderResources::Init() {
    InitFirstFrame();
    InitPrograms();
}

void zavRenderResources::InitFirstFrame() {
    // Scratch contents live in the auto heap, purged after the frame.
    uint8_t *rgb = static_cast<uint8_t *>(zavMalloc(64 * 64 * 3, &g_heapAuto));
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            // Equal answers mean the upper left or lower right quarter: (10, 10) and (40, 40) are
            // cyan, while (40, 10) is white.
            const bool cyan = (y < 32) == (x < 32);
            uint8_t *p = rgb + (y * 64 + x) * 3;
            p[0] = cyan ? 0 : 255;
            p[1] = 255;
            p[2] = 255;
        }
    }
    defaultTexture = MakeGenerated("_default", 64, 64, RHI_PF_RGB, rgb);
    // The same scratch block is refilled for each small texture, so the upload in MakeGenerated
    // must be done with the bytes when it returns.
    FillRGB(rgb, 16, 255, 255, 255);
    whiteTexture = MakeGenerated("_white", 4, 4, RHI_PF_RGB, rgb);
    FillRGB(rgb, 16, 0, 128, 128);
    wireframeTexture = MakeGenerated("_wireframeMesh", 4, 4, RHI_PF_RGB, rgb);
    FillRGB(rgb, 16, 0, 255, 255);
    wireframeSelectedTexture = MakeGenerated("_wireframeMeshSelected", 4, 4, RHI_PF_RGB, rgb);
    zavFree(rgb);

    uint8_t *rgba = static_cast<uint8_t *>(zavMalloc(16 * 16 * 4, &g_heapAuto));
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            uint8_t *p = rgba + (y * 16 + x) * 4;
            // The colour is black throughout; the blob's shape is in the alpha alone.
            p[0] = p[1] = p[2] = 0;
            p[3] = s_shadowAlpha[y][x];
        }
    }
    shadowTexture = MakeGenerated("_simpleShadow", 16, 16, RHI_PF_RGBA, rgba);
    zavFree(rgba);

    rhiState->ResetTextureBinding();
}

void zavRenderResources::InitPrograms() {
    // The sun is drawn whenever an area shows it; what only the water and
    // the light scatter use waits for them (PrepareWater, PrepareLightScatter).
    sunspotProgram = rhiShaderManager->Compile("progs/sunspot");
    rhiShaderManager->CompileRemaining();
    // The window's context made its programs: the compiler's set-up is its
    // own now, and what made it ahead can go.
    sys->EndGLWarmUp();
}

// Textures, targets and programs are untouched here; they stay until Release.
void zavRenderResources::Shutdown() { zavBatchedVertices::Shutdown(); }

void zavRenderResources::Release() {
    // These are plain pointers, so clearing them frees no program. It makes the next Prepare call
    // ask the shader manager again.
    refractionProgram = sunspotProgram = blackProgram = nullptr;
    m_waterSize[0] = m_waterSize[1] = 0;
    m_scatterSize[0] = m_scatterSize[1] = 0;
    // Allows the map to be looked up again if the manager is used after this.
    m_bRefractionMapLookedUp = false;
    renderTargetFullOwn = nullptr;
    renderTargetFull = nullptr;
    renderTargetQuarter = nullptr;
    shadowTexture = nullptr;
    refractionTexture = nullptr;
    depthbufferTexture = nullptr;
    framebufferTexture = nullptr;
    wireframeSelectedTexture = nullptr;
    wireframeTexture = nullptr;
    whiteTexture = nullptr;
    defaultTexture = nullptr;
    // Textures nobody holds stay in the cache until here.
    for (int i = 0; i < TEXTURE_BUCKETS; i++) {
        zavLinkList<zavResource> &head = textureBuckets[i];
        // Each pass takes the first entry out of the list, by deleting or by unlinking it, which
        // is what ends the loop.
        while (!head.IsEmpty()) {
            zavTexture *t = static_cast<zavTexture *>(head.Next());
            if (t->RefCount() == 0) {
                delete t;
            } else {
                // Someone still holds this texture, so deleting it would leave that holder with a
                // dead pointer. It is only unlinked: lookups no longer find it, and its last
                // holder frees it.
                t->m_node.Remove();
            }
        }
    }
}
