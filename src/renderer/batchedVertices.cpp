/*
 * Collects vertices and 16-bit indices from the shape helpers and hands them to rhiState in one
 * indexed draw. Each helper that writes its own indices first reserves room for the whole shape,
 * then takes m_vertexCount as its base, then adds vertices through AddVertexRGBA and indices
 * relative to that base. DrawTriangles and DrawLines both go through Draw, which checks the batch
 * before submitting it and clears it afterwards. All state sits in the single instance behind Get,
 * so shapes from different callers share one numbering until the next draw or Clear.
 */
#include "renderer/batchedVertices.h"

#include "math/mathlib.h"
#include "platform/system.h"
#include "rhi/rhiState.h"

namespace {

const uint8_t s_white[4] = {255, 255, 255, 255};

}  // namespace

zavBatchedVertices::zavBatchedVertices() {
    // Indices start with room for a full page; vertices allocate on first use.
    m_drawIndices.Init(INDEX_STEP);
}

// The instance is built on the first call, so its use does not depend on the order in which static
// objects of other files are constructed.
zavBatchedVertices &zavBatchedVertices::Get() {
    static zavBatchedVertices s_instance;
    return s_instance;
}

bool zavBatchedVertices::HasRoom(int n) {
    // The sum is made in 64 bits so that it cannot wrap. With 65535 vertices held, one more gives
    // 65536 and fits, taking index 65535; a second would give 65537 and is refused.
    return static_cast<int64_t>(Get().m_drawVertices.CurrentLength()) + n <= MAX_VERTICES;
}

// Past 65536 vertices a 16-bit index can no longer name a vertex: the add is
// dropped rather than wrapping onto the wrong vertices.
bool zavBatchedVertices::Reserve(int n) {
    if (HasRoom(n)) {
        return true;
    }
    zavBatchedVertices &b = Get();
    // Warned once only: Clear leaves the flag set, so later overfull batches drop their excess
    // silently until Shutdown resets it.
    if (!b.m_bWarned) {
        b.m_bWarned = true;
        sys->Warning("zavBatchedVertices: more than %i vertices in one batch; the rest is dropped\n", MAX_VERTICES);
    }
    return false;
}

void zavBatchedVertices::AddVertexRGBA(float x, float y, float z, float u, float v, uint8_t r, uint8_t g, uint8_t b,
                                       uint8_t a) {
    if (!Reserve(1)) {
        return;
    }
    zavBatchedVertices &bv = Get();
    zavBatchVertex *out = bv.m_drawVertices.Alloc();
    out->x = x;
    out->y = y;
    out->z = z;
    out->u = u;
    out->v = v;
    out->r = r;
    out->g = g;
    out->b = b;
    out->a = a;
    // Kept in step with the length of m_drawVertices, because the shape helpers read it as the
    // index of their first vertex.
    bv.m_vertexCount++;
}

void zavBatchedVertices::AddVertex(float x, float y, float z, float u, float v, const uint8_t rgba[4]) {
    AddVertexRGBA(x, y, z, u, v, rgba[0], rgba[1], rgba[2], rgba[3]);
}

void zavBatchedVertices::AddVertexPoint(const zavVec3 &point, float u, float v, const uint8_t rgba[4]) {
    AddVertexRGBA(point.x, point.y, point.z, u, v, rgba[0], rgba[1], rgba[2], rgba[3]);
}

void zavBatchedVertices::AddVertexPoint(const zavVec3 &point, float u, float v) {
    AddVertexPoint(point, u, v, s_white);
}

// The index is not checked here; Draw compares it with the vertices held at that time. Callers
// must count from the first vertex since the last draw, not from their own first one.
void zavBatchedVertices::AddIndex(uint16_t index) { Get().m_drawIndices.Push(index); }

void zavBatchedVertices::AddTriangle(uint16_t i0, uint16_t i1, uint16_t i2) {
    zavStack<uint16_t> &idx = Get().m_drawIndices;
    idx.Push(i0);
    idx.Push(i1);
    idx.Push(i2);
}

void zavBatchedVertices::AddLine(float x1, float y1, float z1, float x2, float y2, float z2, uint8_t r, uint8_t g,
                                 uint8_t b, uint8_t a) {
    // Both ends are reserved together so that a line is added whole or not at all. With 65535
    // vertices held, the first end alone would fit, and the index of the second, 65536, would wrap
    // to 0.
    if (!Reserve(2)) {
        return;
    }
    // Read before the vertices are added, since each add raises the count. After the reservation
    // the base is at most 65534, so base + 1 still fits 16 bits.
    const uint16_t base = static_cast<uint16_t>(Get().m_vertexCount);
    AddVertexRGBA(x1, y1, z1, 0, 0, r, g, b, a);
    AddVertexRGBA(x2, y2, z2, 0, 0, r, g, b, a);
    AddIndex(base);
    AddIndex(static_cast<uint16_t>(base + 1));
}

void zavBatchedVertices::AddDebugLine(float x1, float y1, float z1, float x2, float y2, float z2) {
    if (!Reserve(2)) {
        return;
    }
    const uint16_t base = static_cast<uint16_t>(Get().m_vertexCount);
    AddVertexRGBA(x1, y1, z1, 0, 0, 0, 32, 255, 255);
    AddVertexRGBA(x2, y2, z2, 0, 0, 0, 255, 0, 255);
    AddIndex(base);
    AddIndex(static_cast<uint16_t>(base + 1));
}

void zavBatchedVertices::AddQuad(float x, float y, float z, float width, float height, float s1, float t1, float s2,
                                 float t2, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Four vertices or none: a quad asked for at 65533 held vertices is dropped completely, with
    // no indices left behind.
    if (!Reserve(4)) {
        return;
    }
    const uint16_t base = static_cast<uint16_t>(Get().m_vertexCount);
    AddVertexRGBA(x, y, z, s1, t1, r, g, b, a);
    AddVertexRGBA(x + width, y, z, s2, t1, r, g, b, a);
    AddVertexRGBA(x, y + height, z, s1, t2, r, g, b, a);
    AddVertexRGBA(x + width, y + height, z, s2, t2, r, g, b, a);
    // With base 8 the triangles are 8, 10, 9 and 9, 10, 11. They share the edge 9-10 and wind the
    // same way round, which matters if faces are culled.
    AddTriangle(base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1));
    AddTriangle(static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3));
}

void zavBatchedVertices::AddQuadColor(float x, float y, float z, float width, float height, uint8_t r, uint8_t g,
                                      uint8_t b, uint8_t a) {
    AddQuad(x, y, z, width, height, 0, 0, 1, 1, r, g, b, a);
}

void zavBatchedVertices::AddQuadColor(float x, float y, float z, float width, float height) {
    AddQuad(x, y, z, width, height, 0, 0, 1, 1, 255, 255, 255, 255);
}

void zavBatchedVertices::AddQuadFullUV(float x, float y, float width, float height, uint8_t r, uint8_t g, uint8_t b,
                                       uint8_t a) {
    AddQuad(x, y, 0, width, height, 0, 0, 1, 1, r, g, b, a);
}

void zavBatchedVertices::AddQuadFlatWhite(float x, float y, float width, float height) {
    AddQuadFullUV(x, y, width, height, 255, 255, 255, 255);
}

// The minimum is the vertex count of one primitive: 2 for lines, 3 for triangles. It is tested
// against the vertices held, not the indices. An empty batch is an ordinary case and returns
// without a warning.
void zavBatchedVertices::Draw(bool bLines, unsigned minimum) {
    zavBatchedVertices &b = Get();
    const unsigned nVertices = b.m_drawVertices.CurrentLength();
    if (nVertices == 0) {
        return;
    }
    if (nVertices < minimum) {
        // A caller fault, not worth stopping the game for: report and start over.
        sys->Warning("zavBatchedVertices: %s\n", bLines ? "m_drawVertices.CurrentLength() >= 2 failed"
                                                        : "m_drawVertices.CurrentLength() >= 3 failed");
        Clear();
        return;
    }
    const unsigned nIndices = b.m_drawIndices.CurrentLength();
    // An index past the held vertices would make the driver read beyond the
    // vertex array.
    const uint16_t *indices = b.m_drawIndices.Data();
    // One bad index drops the whole batch: with 4 vertices held, 0 to 3 pass and 4 does not.
    for (unsigned i = 0; i < nIndices; i++) {
        if (indices[i] >= nVertices) {
            sys->Warning("zavBatchedVertices: index %u names one of only %u vertices; batch dropped\n",
                         static_cast<unsigned>(indices[i]), nVertices);
            Clear();
            return;
        }
    }
    rhiState->DrawElements(bLines, b.m_drawVertices.Data(), indices, static_cast<int>(nVertices),
                           static_cast<int>(nIndices), 3, static_cast<int>(sizeof(zavBatchVertex)), RHI_INDEX_16);
    // Cleared only after the call, which is given pointers into the batch's own storage. The next
    // shape then starts again at base 0.
    Clear();
}

void zavBatchedVertices::DrawTriangles() { Draw(false, 3); }

void zavBatchedVertices::DrawLines() { Draw(true, 2); }

// The stacks and the count are reset together; a count left behind would give the next shape a
// base beyond its own vertices.
void zavBatchedVertices::Clear() {
    zavBatchedVertices &b = Get();
    b.m_drawIndices.Reset();
    b.m_drawVertices.Reset();
    b.m_vertexCount = 0;
}

void zavBatchedVertices::Shutdown() {
    zavBatchedVertices &b = Get();
    // The same call as in the constructor, so the index buffer has its starting room again while
    // the vertices wait for their first add.
    b.m_drawIndices.Init(INDEX_STEP);
    b.m_drawVertices.Empty();
    b.m_vertexCount = 0;
    b.m_bWarned = false;
}

int zavBatchedVertices::IndexCount() { return static_cast<int>(Get().m_drawIndices.CurrentLength()); }
int zavBatchedVertices::VertexCount() { return static_cast<int>(Get().m_drawVertices.CurrentLength()); }
// This pointer and the one from Indices reach into the batch itself, so read them before the next
// draw empties it.
const zavBatchVertex *zavBatchedVertices::Vertices() { return Get().m_drawVertices.Data(); }
const uint16_t *zavBatchedVertices::Indices() { return Get().m_drawIndices.Data(); }
unsigned zavBatchedVertices::IndexCapacity() { return Get().m_drawIndices.Length(); }
unsigned zavBatchedVertices::VertexCapacity() { return Get().m_drawVertices.Length(); }
