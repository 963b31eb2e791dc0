/*
 * Loads ".bin" models, keeps them cached by name in hash buckets and animates those loaded for
 * morphing. Load finds or creates a zavHalvoModel and has it Read its file; ReadBuffer decodes the
 * bytes through a bounded cursor, and ReadSurface fills the arrays in memory plus, when there is a
 * render interface, the vertex and index buffers. The cache holds one reference to each model,
 * which PurgeUnused gives up when it is the last. TickMorphs moves the frame clock, and
 * UpdateMorphs then blends two key frames into the vertex buffers of object 0, for models whose
 * m_morphDirty is set.
 */
#include "renderer/modelManager.h"

#include <cstring>
#include <vector>

#include "framework/cmd.h"
#include "framework/keyedHash.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "math/mathlib.h"
#include "platform/system.h"
#include "renderer/material.h"
#include "renderer/materialManager.h"
#include "renderer/modelFile.h"
#include "rhi/rhiBuffer.h"
#include "rhi/rhiState.h"

zavModelManager modelManager;

namespace {

// Serial number of surfaces, process-wide; the first surface gets 1.
int32_t s_surfaceId = 0;

void Cmd_PurgeModels_f() { zavModelManager::PurgeUnused(); }

ZAV_COMMAND(s_cmdPurgeModels, "purgemodels", Cmd_PurgeModels_f, "frees the models nothing uses");

// Bounded little-endian cursor over a whole file image. Every read says
// whether the bytes were there; nothing is read past the end.
class zavModelReader {
public:
    // Only borrows the bytes, which have to stay allocated until decoding is over.
    zavModelReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    // Cannot wrap below zero: each read checks the length before it moves m_pos, so m_pos stays at
    // or below m_size.
    size_t Remaining() const { return m_size - m_pos; }
    // Whether count items of itemSize bytes are still in the file; counts
    // come from the file, so the product is formed without overflow.
    bool Holds(int64_t count, int64_t itemSize) const {
        // Divides instead of multiplying. With 100 bytes left and 32-byte vertices, 100 / 32
        // allows a count of up to 3. itemSize must be above 0.
        return count >= 0 && count <= static_cast<int64_t>(Remaining()) / itemSize;
    }

    bool Int32(int32_t &out) {
        uint32_t v;
        if (!U32(v)) {
            return false;
        }
        out = static_cast<int32_t>(v);
        return true;
    }
    bool Float(float &out) {
        uint32_t v;
        if (!U32(v)) {
            return false;
        }
        // Copies the bit pattern; a value cast would convert the integer to a different number.
        std::memcpy(&out, &v, sizeof(out));
        return true;
    }
    bool Int16(int32_t &out) {
        if (Remaining() < 2) {
            return false;
        }
        // Bytes FE FF form 0xFFFE, and the int16_t cast below makes that -2 before it is widened
        // to 32 bits.
        const uint16_t v = static_cast<uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        out = static_cast<int16_t>(v);
        return true;
    }
    bool Skip(size_t n) {
        if (Remaining() < n) {
            return false;
        }
        m_pos += n;
        return true;
    }
    // A 0-terminated string; false when the file ends before the 0 byte.
    bool String(zavStr &out) {
        // The search is limited to the remaining bytes, so a name without its 0 byte is reported
        // rather than followed past the end of the image.
        const void *end = std::memchr(m_data + m_pos, 0, Remaining());
        if (end == nullptr) {
            return false;
        }
        const size_t length = static_cast<const uint8_t *>(end) - (m_data + m_pos);
        out.Assign(reinterpret_cast<const char *>(m_data + m_pos), static_cast<int>(length));
        // Steps over the 0 byte as well; an empty name therefore still takes one byte.
        m_pos += length + 1;
        return true;
    }

    // After the first failed read the && chain skips the others, leaving the remaining fields
    // unset, so the caller must not use h when this returns false.
    bool Header(modelFileHeader_s &h) {
        bool ok = Int32(h.version);
        for (float &b : h.bounds) {
            ok = ok && Float(b);
        }
        return ok && Int32(h.numNodes);
    }
    bool Node(modelFileNode_s &n) { return Int32(n.numChildren) && Int32(n.numVariant) && Int32(n.numObjects); }
    bool Vertex(modelFileVertex_s &v) {
        bool ok = true;
        for (float &f : v.xyz) {
            ok = ok && Float(f);
        }
        for (float &f : v.st) {
            ok = ok && Float(f);
        }
        for (float &f : v.normal) {
            ok = ok && Float(f);
        }
        return ok;
    }

private:
    bool U32(uint32_t &out) {
        if (Remaining() < 4) {
            return false;
        }
        const uint8_t *p = m_data + m_pos;
        // Each byte is widened to unsigned before its shift, since p[3] << 24 as a signed int
        // could run into the sign bit. Assembling by shifts gives the same value on a host of
        // either byte order.
        out = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
              (static_cast<uint32_t>(p[3]) << 24);
        m_pos += 4;
        return true;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Smallest bytes a surface can take: an empty name, numTris and numVert.
constexpr int64_t MIN_SURFACE_BYTES = 1 + 4 + 4;

// An inside-out box, minimum above maximum, so the first vertex replaces both ends: x = 5 is below
// 1e30 and above -1e30, and both become 5. A box left this way has taken in no vertex.
void ClearBounds(float *b) {
    b[0] = b[1] = b[2] = 1e30f;
    b[3] = b[4] = b[5] = -1e30f;
}

// Reads one surface; null on success, else what is wrong with the file.
const char *ReadSurface(zavModelReader &r, modelSurface_s &surf) {
    zavStr materialName;
    if (!r.String(materialName)) {
        return "truncated material name";
    }
    // The result can be ignored because Find puts a material in its second argument either way; an
    // empty or unknown name gets the default one.
    materialManager.Find(materialName, surf.material);
    // A number is used up even when the rest of the surface turns out damaged, so ids may have
    // gaps.
    surf.id = ++s_surfaceId;
    ClearBounds(surf.bounds);

    int32_t numTris;
    if (!r.Int32(numTris)) {
        return "truncated surface";
    }
    if (numTris < 0) {
        return "negative triangle count";
    }
    // Two bytes per index; this also keeps 3 * numTris inside 32 bits.
    if (!r.Holds(static_cast<int64_t>(numTris) * 3, 2)) {
        return "triangle count beyond the end of the file";
    }
    const int32_t numIndices = numTris * 3;
    if (numIndices > 0) {
        // Stored in the surface at once, so that the Clear in ReadBuffer frees the block if a
        // later check fails. The indices are widened here from 16 to 32 bits.
        surf.indices =
            static_cast<int32_t *>(zavCalloc(static_cast<size_t>(numIndices) * sizeof(int32_t), &g_heapModel));
        for (int32_t i = 0; i < numIndices; i++) {
            // The result needs no test, as Holds has already shown that all the indices are there.
            r.Int16(surf.indices[i]);
        }
    }

    int32_t numVert;
    if (!r.Int32(numVert)) {
        return "truncated surface";
    }
    if (numVert < 0) {
        return "negative vertex count";
    }
    if (!r.Holds(numVert, sizeof(modelFileVertex_s))) {
        return "vertex count beyond the end of the file";
    }
    // The converter writes the vertices of every surface; a surface without
    // triangles is never drawn, so its vertices are passed over.
    if (numTris == 0) {
        // Still needed to bring the cursor to the next surface; without it the vertex bytes would
        // be read as a material name.
        r.Skip(static_cast<size_t>(numVert) * sizeof(modelFileVertex_s));
        return nullptr;
    }
    // Leaves before the index check, which no index could pass with zero vertices, so such a
    // surface does not count as damage. The counts below stay unset and the index block waits for
    // Clear.
    if (numVert == 0) {
        return nullptr;
    }
    // The draw reads vertices by these indices without any check.
    for (int32_t i = 0; i < numIndices; i++) {
        // File indices are signed 16-bit, so a stored 40000 arrives as -25536 and is caught by the
        // first test. The highest vertex a surface can refer to is 32767.
        if (surf.indices[i] < 0 || surf.indices[i] >= numVert) {
            return "vertex index out of range";
        }
    }

    surf.vertices =
        static_cast<modelVertex_s *>(zavCalloc(static_cast<size_t>(numVert) * sizeof(modelVertex_s), &g_heapModel));
    for (int32_t i = 0; i < numVert; i++) {
        modelFileVertex_s fv{};
        r.Vertex(fv);
        modelVertex_s &v = surf.vertices[i];
        std::memcpy(v.xyz, fv.xyz, sizeof(v.xyz));
        v.st[0] = fv.st[0];
        // Flips the second texture coordinate: 0.25 in the file becomes 0.75.
        v.st[1] = 1.0f - fv.st[1];
        std::memcpy(v.normal, fv.normal, sizeof(v.normal));
        // The file has no vertex colours, so they start as opaque white, the same values
        // SetRandomVertexColors restores when switched off.
        v.rgba[0] = v.rgba[1] = v.rgba[2] = v.rgba[3] = 255;
        for (int k = 0; k < 3; k++) {
            if (v.xyz[k] < surf.bounds[k]) {
                surf.bounds[k] = v.xyz[k];
            }
            if (v.xyz[k] > surf.bounds[3 + k]) {
                surf.bounds[3 + k] = v.xyz[k];
            }
        }
    }
    // Set only after all checks have passed and the arrays are filled, so the counts never
    // describe a block that is not there.
    surf.numIndices = numIndices;
    surf.numVerts = numVert;
    // Without a render interface the model still loads, with its arrays in memory only; code that
    // touches the buffers has to expect null.
    if (rhiState != nullptr) {
        surf.vertexBuffer = rhiState->CreateVertexBuffer(surf.vertices, numVert, sizeof(modelVertex_s), 0);
        surf.indexBuffer = rhiState->CreateIndexBuffer(surf.indices, numIndices, sizeof(int32_t), 0);
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// modelSurface_s: the material and buffers are counted references; the
// vertex and index blocks belong to the model, which frees them.

modelSurface_s::modelSurface_s() = default;
modelSurface_s::~modelSurface_s() = default;
// A copy shares the raw vertex and index blocks with its source. Only one of the two may reach
// Clear with these pointers set, or the blocks would be freed twice.
modelSurface_s::modelSurface_s(const modelSurface_s &other) = default;
modelSurface_s &modelSurface_s::operator=(const modelSurface_s &other) = default;

// ---------------------------------------------------------------------------

zavHalvoModel::zavHalvoModel(const char *name) : m_name(name != nullptr ? name : "") {
    // Sets the owner only; Load does the linking. A model made directly is in no list and is not
    // part of the manager's count.
    m_hashLink.SetOwner(this);
    m_morphLink.SetOwner(this);
}

zavHalvoModel::~zavHalvoModel() {
    Clear();
    // Tested before Remove, because afterwards nothing tells a cached model from one made outside
    // Load, which was never added to m_numModels.
    if (m_hashLink.InList()) {
        modelManager.m_numModels--;
    }
    m_hashLink.Remove();
    m_morphLink.Remove();
}

// Drops the geometry but keeps the name, bounds, list links and morph state, so a cached model can
// be read again in place. It also serves to undo a half-finished read, where pointers may still be
// null.
void zavHalvoModel::Clear() {
    for (modelNode_s &node : m_nodes) {
        for (modelObject_s &object : node.objects) {
            for (modelSurface_s &surf : object.surfaces) {
                surf.indexBuffer = nullptr;
                surf.vertexBuffer = nullptr;
                if (surf.indices != nullptr) {
                    zavFree(surf.indices);
                    surf.indices = nullptr;
                }
                if (surf.vertices != nullptr) {
                    zavFree(surf.vertices);
                    surf.vertices = nullptr;
                }
                surf.numVerts = 0;
                surf.numIndices = 0;
            }
        }
    }
    m_nodes.Reset();
}

bool zavHalvoModel::Read() {
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenFile(m_name, &data, &g_heapStatic);
    if (size <= 0 || data == nullptr) {
        // A buffer may come back even with a size of 0 or less, and it is freed here as well.
        if (data != nullptr) {
            zavFree(data);
        }
        return false;
    }
    const bool ok = ReadBuffer(data, size);
    // The decoder copies what it keeps into the model's own blocks, so the file image can go
    // whether or not the read succeeded.
    zavFree(data);
    return ok;
}

// Replaces whatever the model held. The first problem found is kept as text in error, which stops
// each of the nested loops; the end of the method then warns once and clears everything, so a
// damaged file never leaves a partly filled model.
bool zavHalvoModel::ReadBuffer(const uint8_t *data, int size) {
    Clear();
    if (data == nullptr || size <= 0) {
        return false;
    }
    zavModelReader r(data, static_cast<size_t>(size));
    const char *error = nullptr;
    // Arrays are at most twice the file's bytes; this keeps their byte sizes
    // inside the heap's int.
    if (size > zavPakFile::MAX_FILE_SIZE) {
        sys->Warning("zavHalvoModel::Read: %s is too large\n", m_name.c_str());
        return false;
    }

    modelFileHeader_s header;
    if (!r.Header(header)) {
        error = "truncated header";
    } else {
        // The model's box is taken from the file as it stands; only the surface boxes are computed
        // from vertices.
        std::memcpy(m_bounds, header.bounds, sizeof(m_bounds));
        const int32_t numNodes = header.numNodes;
        if (numNodes <= 0) {
            error = "no nodes";
        } else if (!r.Holds(numNodes, sizeof(modelFileNode_s))) {
            error = "node count beyond the end of the file";
        } else {
            // Allocated only after the count was checked against the file: with 120 bytes left, at
            // most 10 nodes of 12 bytes pass, so a false count cannot cause a huge allocation.
            m_nodes.Resize(static_cast<unsigned>(numNodes));
            // Each node may be the child of one parent only and node 0 of none,
            // so walking the tree from node 0 ends and visits each node once.
            std::vector<uint8_t> parented(static_cast<size_t>(numNodes), 0);
            parented[0] = 1;
            for (int32_t n = 0; n < numNodes && error == nullptr; n++) {
                modelNode_s &node = m_nodes[n];
                modelFileNode_s fn;
                if (!r.Node(fn)) {
                    error = "truncated node";
                    break;
                }
                const int32_t numChildren = fn.numChildren;
                const int32_t numVariant = fn.numVariant;
                const int32_t numObjects = fn.numObjects;
                if (numChildren < 0) {
                    error = "negative child count";
                    break;
                }
                if (numVariant <= 0) {
                    error = "no variants";
                    break;
                }
                if (numObjects < 0) {
                    error = "negative object count";
                    break;
                }
                // Size of the two 16-bit lists plus the 4-byte surface count that each object has
                // at the least. Two children, one variant and three objects need (2 + 1) * 2 + 3 *
                // 4 = 18 bytes. The sum is done in 64 bits because the counts may be any 32-bit
                // value.
                const int64_t need =
                    (static_cast<int64_t>(numChildren) + numVariant) * 2 + static_cast<int64_t>(numObjects) * 4;
                if (!r.Holds(need, 1)) {
                    error = "node arrays beyond the end of the file";
                    break;
                }
                node.children.Resize(static_cast<unsigned>(numChildren));
                for (int32_t c = 0; c < numChildren; c++) {
                    int32_t child = 0;
                    r.Int16(child);
                    // A child may be listed before or after its own record. If nodes 1 and 2 both
                    // name node 3, the second finds parented[3] set and the file is refused.
                    if (child <= 0 || child >= numNodes || parented[child] != 0) {
                        error = "bad child node index";
                        break;
                    }
                    parented[child] = 1;
                    node.children[c] = child;
                }
                if (error != nullptr) {
                    break;
                }
                node.variants.Resize(static_cast<unsigned>(numVariant));
                for (int32_t v = 0; v < numVariant; v++) {
                    r.Int16(node.variants[v]);
                }
                node.objects.Resize(static_cast<unsigned>(numObjects));
                for (int32_t o = 0; o < numObjects && error == nullptr; o++) {
                    int32_t numSurfaces;
                    if (!r.Int32(numSurfaces)) {
                        error = "truncated object";
                        break;
                    }
                    if (numSurfaces < 0) {
                        error = "negative surface count";
                        break;
                    }
                    if (!r.Holds(numSurfaces, MIN_SURFACE_BYTES)) {
                        error = "surface count beyond the end of the file";
                        break;
                    }
                    zavArray<modelSurface_s> &surfaces = node.objects[o].surfaces;
                    // Sized before any surface is read, so ReadSurface fills the elements in place
                    // and Clear can find their blocks after an error.
                    surfaces.Resize(static_cast<unsigned>(numSurfaces));
                    for (int32_t s = 0; s < numSurfaces && error == nullptr; s++) {
                        error = ReadSurface(r, surfaces[s]);
                    }
                }
            }
        }
    }

    if (error != nullptr) {
        sys->Warning("zavHalvoModel::Read: %s is damaged (%s)\n", m_name.c_str(), error);
        Clear();
        // Discards the box copied from the header, since no geometry is left for it to enclose.
        ClearBounds(m_bounds);
        return false;
    }
    return true;
}

// Changes only the colours in the vertex buffers; the vertices in memory stay white. The flag
// makes a repeated call with the same value do nothing, so the random colours hold until they are
// switched off.
void zavHalvoModel::SetRandomVertexColors(bool on) {
    if (on == m_bRandomColors) {
        return;
    }
    m_bRandomColors = on;
    for (modelNode_s &node : m_nodes) {
        for (modelObject_s &object : node.objects) {
            for (modelSurface_s &surf : object.surfaces) {
                zavRHIBuffer *vb = surf.vertexBuffer;
                if (vb == nullptr) {
                    continue;
                }
                vb->Bind();
                // Mapped for reading and writing because just the colour bytes are replaced;
                // positions, texture coordinates and normals must keep their contents.
                auto *verts = static_cast<modelVertex_s *>(vb->Map(RHI_MAP_READ_WRITE, false));
                if (verts != nullptr) {
                    for (int32_t i = 0; i < surf.numVerts; i++) {
                        uint8_t *c = verts[i].rgba;
                        if (on) {
                            c[0] = zavMath::RandByte();
                            c[1] = zavMath::RandByte();
                            c[2] = zavMath::RandByte();
                        } else {
                            c[0] = c[1] = c[2] = 255;
                        }
                        c[3] = 255;
                    }
                    vb->Unmap();
                }
                vb->Unbind();
            }
        }
    }
}

// Copies positions from the surface's array in memory to its buffer, so the caller changes
// surface.vertices first. Only xyz is written, which leaves random colours in place.
void zavHalvoModel::UploadPositions(modelSurface_s &surface) {
    zavRHIBuffer *vb = surface.vertexBuffer;
    if (vb == nullptr || surface.vertices == nullptr) {
        return;
    }
    vb->Bind();
    auto *verts = static_cast<modelVertex_s *>(vb->Map(RHI_MAP_READ_WRITE, false));
    if (verts != nullptr) {
        for (int32_t i = 0; i < surface.numVerts; i++) {
            std::memcpy(verts[i].xyz, surface.vertices[i].xyz, sizeof(verts[i].xyz));
        }
        vb->Unmap();
    }
    vb->Unbind();
}

// ---------------------------------------------------------------------------

zavHalvoModel *zavModelManager::Load(const char *name, bool morph) {
    if (name == nullptr) {
        return nullptr;
    }
    zavLinkList<zavHalvoModel> &bucket = modelManager.m_buckets[zavKeyedHash::Process()(name) & (NUM_BUCKETS - 1)];
    // A hit returns the model as it is, so morph matters only on the call that creates it.
    for (zavHalvoModel *m = bucket.Next(); m != nullptr; m = m->m_hashLink.Next()) {
        if (std::strcmp(m->Name(), name) == 0) {
            return m;
        }
    }

    zavHalvoModel *model = new zavHalvoModel(name);
    model->m_hashLink.AddToFront(bucket);
    // This is the cache's own reference. The returned pointer carries none for the caller, who
    // must add one to keep the model through PurgeUnused.
    model->AddRef();
    modelManager.m_numModels++;
    if (morph) {
        model->m_morphLink.AddToFront(modelManager.m_morphs);
    }
    if (std::strstr(name, ".bin") == nullptr) {
        sys->Warning("zavModelManager::Load(%s) - Unknown file format\n", name);
        return nullptr;
    }
    return model->Read() ? model : nullptr;
}

void zavModelManager::PurgeUnused() {
    for (zavLinkList<zavHalvoModel> &bucket : modelManager.m_buckets) {
        for (zavHalvoModel *m = bucket.Next(); m != nullptr;) {
            // Fetched before Release, which may delete m and take its link out of the bucket.
            zavHalvoModel *next = m->m_hashLink.Next();
            // A count of 1 is the cache's reference alone; from 2 up somebody else holds the
            // model.
            if (m->RefCount() < 2) {
                m->Release();
            }
            m = next;
        }
    }
}

// Counted from the buckets: the start-up clears m_numModels, and this must
// stay right even if a model was loaded before that.
int zavModelManager::NumModels() {
    int count = 0;
    for (const zavLinkList<zavHalvoModel> &bucket : modelManager.m_buckets) {
        count += bucket.Num();
    }
    return count;
}

// Each call adds an eighth, so a key frame lasts eight calls: the time runs from 0.125 to 1.0, and
// the next call moves to the following frame and starts again at 0.125. Eighths are exact in
// binary, so 1.0 is reached without rounding.
void zavModelManager::TickMorphs() {
    for (zavHalvoModel *m = modelManager.m_morphs.Next(); m != nullptr; m = m->m_morphLink.Next()) {
        const int32_t numFrames = m->Nodes().Length() > 0 ? static_cast<int32_t>(m->Nodes()[0].objects.Length()) : 0;
        if (m->m_morphTime >= 1.0f) {
            m->m_morphFrame++;
            m->m_morphTime = 0.0f;
            if (m->m_morphFrame >= numFrames) {
                // Restarts at key frame 2, so frame 1 is only a lead-in. With 5 objects the order
                // is 1, 2, 3, 4, 2, 3, 4. UpdateMorphs blends the last frame towards 2 as well,
                // which keeps the restart free of a jump.
                m->m_morphFrame = 2;
            }
        }
        m->m_morphTime += 0.125f;
    }
}

void zavModelManager::UpdateMorphs() {
    for (zavHalvoModel *m = modelManager.m_morphs.Next(); m != nullptr; m = m->m_morphLink.Next()) {
        if (m->m_morphDirty == 0) {
            continue;
        }
        // Cleared before the checks, so a model that cannot be blended is passed over until the
        // flag is set again.
        m->m_morphDirty = 0;
        if (m->Nodes().Length() == 0) {
            continue;
        }
        zavArray<modelObject_s> &objects = m->Nodes()[0].objects;
        const int32_t numFrames = static_cast<int32_t>(objects.Length());
        // Object 0 is drawn, objects 1 and up are key frames: without two key
        // frames there is nothing to blend.
        if (numFrames < 3) {
            continue;
        }
        // Brings the frame into the range of key frames. With 5 objects, frame 4 blends from 4 to
        // 2, because 5 is out of range; frame 0 uses key frame 1 for both ends and so stands
        // still.
        int32_t current = m->m_morphFrame;
        if (current < 1 || current >= numFrames) {
            current = 1;
        }
        int32_t next = m->m_morphFrame + 1;
        if (next < 1 || next >= numFrames) {
            next = 2;
        }
        const float t = m->m_morphTime;
        zavArray<modelSurface_s> &drawn = objects[0].surfaces;
        const zavArray<modelSurface_s> &from = objects[current].surfaces;
        const zavArray<modelSurface_s> &to = objects[next].surfaces;
        for (unsigned s = 0; s < from.Length(); s++) {
            // Key frames that do not match the drawn mesh are left out.
            if (s >= drawn.Length() || s >= to.Length()) {
                break;
            }
            modelSurface_s &out = drawn[s];
            const int32_t n = out.numVerts;
            zavRHIBuffer *vb = out.vertexBuffer;
            // The drawn surface sets the vertex count. Key frames may have more vertices than that
            // but not fewer, as the loop below reads n from both.
            if (vb == nullptr || n <= 0 || from[s].numVerts < n || to[s].numVerts < n || from[s].vertices == nullptr ||
                to[s].vertices == nullptr) {
                continue;
            }
            vb->Bind();
            auto *verts = static_cast<modelVertex_s *>(vb->Map(RHI_MAP_READ_WRITE, false));
            if (verts != nullptr) {
                for (int32_t i = 0; i < n; i++) {
                    const float *a = from[s].vertices[i].xyz;
                    const float *b = to[s].vertices[i].xyz;
                    for (int k = 0; k < 3; k++) {
                        // Linear blend: from 2 to 6 at t = 0.25 gives 3. The result goes to the
                        // buffer only, so the key frames and object 0's array in memory stay as
                        // loaded and no error builds up.
                        verts[i].xyz[k] = a[k] + (b[k] - a[k]) * t;
                    }
                }
                vb->Unmap();
            }
            vb->Unbind();
        }
    }
}
