// Render resources: the texture class and the one global manager that caches
// textures by file name and owns the built-in textures, render targets and
// programs the renderer, HUD, fonts and materials draw with.
//
//   zavRefPtr<zavTexture> wall = renderResources.CacheTexture("textures/wall.tga", 2, 1);
//   if (wall) zavTexture::Bind(wall);
//   zavTexture::Bind(renderResources.whiteTexture);
//
// Textures are counted: a texture leaves the cache when the last zavRefPtr
// holding it lets go; one that nobody ever held stays cached. Names are
// compared byte for byte, so "a.png" and "A.png" are two textures.
// Main thread only.
//
// Lives for the program, longer than any game run of the game above it.
#pragma once

#include <cstdint>

#include "framework/linkList.h"
#include "framework/memHeap.h"
#include "framework/refCount.h"
#include "framework/str.h"
#include "renderer/refPtr.h"
#include "rhi/resource.h"
#include "rhi/rhiRenderTarget.h"
#include "rhi/rhiTexture.h"

class zavImage;
class zavRHIShader;

class zavTexture : public zavResource, public zavRefCountObject, public zavHeapObjectIn<&g_heapRender> {
public:
    // From a decoded image: RGBA images upload as RGBA, others as RGB.
    zavTexture(const zavImage &image, int wrap, int filter, zavLinkList<zavResource> &head, const char *name);
    // An empty texture of that size and those formats.
    zavTexture(int width, int height, int pixelFormat, int internalFormat, int wrap, int filter,
               zavLinkList<zavResource> &head, const char *name);
    ~zavTexture() override;

    // Binds the texture on the current texture unit; null does nothing.
    static void Bind(const zavTexture *texture);

    int OrigWidth() const { return m_origWidth; }
    int OrigHeight() const { return m_origHeight; }
    // Size of the GPU texture.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    zavRHITexture *RHITexture() const { return m_rhiTexture.Get(); }
    // A new GPU texture of that size with the old one's formats, wrap and
    // filter; holders of this texture keep it.
    void Remake(int width, int height);

private:
    int32_t m_origWidth = 0;
    int32_t m_origHeight = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    zavRefPtr<zavRHITexture> m_rhiTexture;
};

class zavRenderResources {
public:
    static const int TEXTURE_BUCKETS = 2048;

    zavRenderResources() = default;
    ~zavRenderResources();

    // InitFirstFrame, then InitPrograms.
    void Init();
    // The generated textures: what the start's first frame needs.
    void InitFirstFrame();
    // The built-in programs no first frame draws with (the sun's and the
    // remaining built-in ones), made once that frame is shown.
    void InitPrograms();
    void Shutdown();
    // The cached texture of that exact name, else one loaded from the file of
    // that name; null when the file gives no pixels (nothing is cached then).
    zavTexture *CacheTexture(const zavStr &name, int wrap, int filter);
    // Always a new texture without pixels, linked into the cache under name.
    zavTexture *CreateTexture(const zavStr &name, int width, int height, int pixelFormat, int internalFormat, int wrap,
                              int filter);
    // The copies of the back buffer's colour and depth; null until an effect
    // or a material that reads them has made them.
    zavTexture *GetFramebufferTexture() { return framebufferTexture.Get(); }
    zavTexture *GetDepthbufferTexture() { return depthbufferTexture.Get(); }

    // The effects' resources are made on first use, never at start-up: a
    // software renderer allocates and clears every pixel of a target. Each
    // call makes what is missing and remakes at the window's size what was
    // made for another (a video mode change). A material naming
    // "_framebuffer" or "_depthbuffer" makes that copy through CacheTexture.
    void PrepareFramebufferTexture();
    void PrepareDepthbufferTexture();
    // Water: the colour copy, the refraction (full) and reflection (quarter)
    // targets, the refraction program and map.
    void PrepareWater();
    // The light scatter's source: its own full target and the black program.
    void PrepareLightScatter();

    // Bucket of a texture name, under the process's hash key (zavKeyedHash).
    static int Bucket(const char *name);
    // The cached texture of exactly that name, or null; loads nothing.
    zavTexture *FindTexture(const char *name);
    // Releases the built-ins and forgets the cache (tests, and before the
    // render interface goes away).
    void Release();

    zavRefPtr<zavTexture> defaultTexture;
    zavRefPtr<zavTexture> whiteTexture;
    zavRefPtr<zavTexture> wireframeTexture;
    zavRefPtr<zavTexture> wireframeSelectedTexture;
    zavRefPtr<zavTexture> framebufferTexture;
    zavRefPtr<zavTexture> depthbufferTexture;
    zavRefPtr<zavTexture> refractionTexture;
    zavRefPtr<zavTexture> shadowTexture;
    zavRefPtr<zavRHIRenderTarget> renderTargetQuarter;
    zavRefPtr<zavRHIRenderTarget> renderTargetFull;
    zavRefPtr<zavRHIRenderTarget> renderTargetFullOwn;
    zavRHIShader *refractionProgram = nullptr;
    zavRHIShader *sunspotProgram = nullptr;
    zavRHIShader *blackProgram = nullptr;
    zavLinkList<zavResource> textureBuckets[TEXTURE_BUCKETS];

private:
    // A generated texture filled from rows of bytes, top row first.
    zavTexture *MakeGenerated(const char *name, int width, int height, int format, const uint8_t *pixels);
    // The window copy named name in *slot, made or remade at the window's size.
    void PrepareWindowCopy(zavRefPtr<zavTexture> &slot, const char *name, int pixelFormat, int internalFormat);

    // Whether targets made for madeFor (the first of them target) are to be
    // made for the window's size, which then becomes madeFor.
    static bool TargetsDue(const zavRHIRenderTarget *target, int madeFor[2]);

    // The window size the effects' targets were made for; 0 while unmade.
    int m_waterSize[2] = {0, 0};
    int m_scatterSize[2] = {0, 0};
    bool m_bRefractionMapLookedUp = false;
};

// The one global manager.
extern zavRenderResources renderResources;
