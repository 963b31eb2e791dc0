// zavMaterialManager: the one keeper of materials. It turns material names
// into zavMaterial objects, loading a material from its .zmat file on first
// request; it owns the built-in materials every renderer can fall back on
// (_default, _white, _whiteAlpha) and the texture-set definitions of
// "defs/textureSetInfo.txt".
//
// A name is a path whose last '/' splits file from block: "a/b/c" is the
// block named c (letter case ignored) in the file "a/b.zmat". Cache names
// compare exactly, so "a/b/c" and "a/b/C" are two materials.
//
//   zavRefPtr<zavMaterial> mat;
//   if (!materialManager.Find("models/crate/wood", mat)) { /* mat is the default material */ }
//   zavMaterial *sky = materialManager.CreateFromText(text, "sky");
//   materialManager.whiteAlphaMaterial->Bind(-1);
//
// Materials are counted: one leaves the cache when its last reference goes.
// Main thread only.
#pragma once

#include "framework/array.h"
#include "framework/declManager.h"
#include "framework/linkList.h"
#include "framework/str.h"
#include "renderer/material.h"
#include "renderer/refPtr.h"
#include "rhi/resource.h"

class zavMaterialManager {
public:
    static const int MATERIAL_BUCKETS = 2048;

    zavMaterialManager() = default;
    ~zavMaterialManager();
    zavMaterialManager(const zavMaterialManager &) = delete;
    zavMaterialManager &operator=(const zavMaterialManager &) = delete;

    // True with the cached or loaded material in out; false with the default
    // material in out when the name is too short, has no file part or its
    // file is missing (nothing is cached then).
    bool Find(const zavStr &name, zavRefPtr<zavMaterial> &out);
    // A new cached material named name from the block of that name in text.
    zavMaterial *CreateFromText(const zavStr &text, const char *name);
    // Texture sets first, then the built-ins (whose samplers consult them).
    void Init();
    // Releases the three built-ins.
    void Shutdown();
    zavDefManager &GetTextureSets() { return m_textureSets; }

    // Bucket of a name, under the process's hash key (zavKeyedHash).
    static int Bucket(const char *name);
    // The cached material of exactly that name, or null; loads nothing.
    zavMaterial *FindCached(const char *name);
    // Materials in the cache.
    int NumCached() const;
    // Releases the built-ins, deletes every unreferenced cached material,
    // unlinks the rest and empties the texture sets (tests, and before the
    // render interface goes away).
    void Release();

    // True the first time a name is given since the start (or Release): a
    // missing texture or material is reported once, not at every use.
    bool FirstReport(const char *name);

    zavRefPtr<zavMaterial> defaultMaterial;
    zavRefPtr<zavMaterial> whiteMaterial;
    zavRefPtr<zavMaterial> whiteAlphaMaterial;

private:
    // Scans the current lexer for "material <blockName>" and parses the first
    // match into mat; false when there is none.
    static bool ParseBlockNamed(zavLexer *lexer, zavMaterial *mat, const char *blockName);

    zavDefManager m_textureSets;
    zavLinkList<zavResource> m_buckets[MATERIAL_BUCKETS];
    zavArray<zavStr> m_reported;
};

// The one global manager.
extern zavMaterialManager materialManager;
