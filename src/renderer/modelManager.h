// zavModelManager: loads ".bin" meshes into zavHalvoModel objects, caches them
// by file name and animates "morph" models (vertex key frames) by rewriting
// their vertex buffers.
//
// A model is a tree of nodes; each node holds objects (one per variation or,
// for morph models, per key frame), each object a list of surfaces with a
// material, vertices, indices and their GPU buffers. Models are counted: the
// cache holds one reference, every user takes its own.
//
//   zavHalvoModel *m = zavModelManager::Load("models/crate.bin", false);
//   if (m != nullptr) { m->AddRef(); ... m->Release(); }
//   zavModelManager::PurgeUnused();          // drops models only the cache holds
//
// Files come from packages and mods, so every count, size and index is checked
// against the file before it is used; a damaged file gives a warning and a
// failed load (an empty model stays cached under its name).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/array.h"
#include "framework/linkList.h"
#include "framework/memHeap.h"
#include "framework/refCount.h"
#include "framework/str.h"
#include "renderer/refPtr.h"
#include "rhi/rhiBuffer.h"

class zavMaterial;

// One vertex as the GPU buffers hold it (stride 64).
struct modelVertex_s {
    float xyz[3];
    float st[2];
    uint8_t rgba[4];
    float normal[3];
    uint8_t unused[28];
};
static_assert(sizeof(modelVertex_s) == 64, "model vertex stride is 64 bytes");
static_assert(offsetof(modelVertex_s, rgba) == 20 && offsetof(modelVertex_s, normal) == 24, "model vertex layout");

// Copies share the vertex and index blocks (the model frees them once), so
// surface arrays are sized once, before they are filled.
struct modelSurface_s {
    modelSurface_s();
    ~modelSurface_s();
    modelSurface_s(const modelSurface_s &other);
    modelSurface_s &operator=(const modelSurface_s &other);

    zavRefPtr<zavMaterial> material;
    int32_t numVerts = 0;
    int32_t numIndices = 0;
    float bounds[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    modelVertex_s *vertices = nullptr;  // "model" heap, freed by the model
    int32_t *indices = nullptr;         // "model" heap, freed by the model
    int32_t id = 0;
    zavRefPtr<zavRHIBuffer> vertexBuffer;
    zavRefPtr<zavRHIBuffer> indexBuffer;
};

struct modelObject_s {
    zavArray<modelSurface_s> surfaces;
};

struct modelNode_s {
    zavArray<int32_t> children;
    zavArray<int32_t> variants;
    zavArray<modelObject_s> objects;
};

// Model objects are blocks of the "model" heap, beside their data.
class zavHalvoModel : public zavRefCountObject, public zavHeapObjectIn<&g_heapModel> {
public:
    explicit zavHalvoModel(const char *name);
    ~zavHalvoModel() override;

    // Reads the ".bin" file of the model's name; false (the model left empty)
    // when it is missing, empty or damaged.
    bool Read();
    // Reads a ".bin" image already in memory; the same checks as Read.
    bool ReadBuffer(const uint8_t *data, int size);

    // Random colours (true) or white (false) in the GPU vertices; nothing
    // when the state does not change.
    void SetRandomVertexColors(bool on);
    // Writes the surface's vertex positions, as they now stand in its
    // vertices, to its GPU buffer (a floor moved in play); colours and the
    // rest stay as the buffer holds them.
    static void UploadPositions(modelSurface_s &surface);

    zavArray<modelNode_s> &Nodes() { return m_nodes; }
    const zavArray<modelNode_s> &Nodes() const { return m_nodes; }
    const zavStr &Name() const { return m_name; }
    const float *Bounds() const { return m_bounds; }
    bool RandomColors() const { return m_bRandomColors; }

    // Frees every surface's data and buffers and empties the node array.
    void Clear();

    zavLinkList<zavHalvoModel> m_hashLink;
    zavArray<modelNode_s> m_nodes;
    float m_bounds[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    zavStr m_name;
    zavLinkList<zavHalvoModel> m_morphLink;
    int32_t m_morphDirty = 0;
    float m_morphTime = 0.0f;
    int32_t m_morphFrame = 1;
    bool m_bRandomColors = false;
};

class zavModelManager {
public:
    static constexpr unsigned NUM_BUCKETS = 2048;

    // The cached model of that exact name (no reference taken), else a new
    // cached model read from the file; null when reading failed or the name
    // has no ".bin". A failed name stays cached as an empty model.
    static zavHalvoModel *Load(const char *name, bool morph);
    // Destroys every cached model nobody else holds.
    static void PurgeUnused();
    static int NumModels();
    // Once per play tick: advances the morph models' key frames.
    static void TickMorphs();
    // Once per scene draw: rewrites the vertex buffers of drawn morph models.
    static void UpdateMorphs();

    // Models entered into the cache minus those destroyed (kept for the
    // start-up, which clears it); NumModels counts the buckets.
    int32_t m_numModels = 0;
    zavLinkList<zavHalvoModel> m_buckets[NUM_BUCKETS];
    zavLinkList<zavHalvoModel> m_morphs;
};

extern zavModelManager modelManager;
