// zavBatchedVertices: the engine's immediate-mode geometry collector.
//
// One global batch into which menus, the HUD, fonts, debug drawing and the
// like append coloured, textured vertices and 16-bit indices; a draw call
// sends everything held in one indexed draw, as triangles or lines, with the
// program and textures bound at that moment, and empties the batch. The batch
// owns no render state: bind first, then add, then draw.
//
//   rhiShaderManager->BindDefaultShader();
//   rhiState->BindTexture(white);
//   zavBatchedVertices::AddQuadColor(0, 0, 0, 64, 16, 255, 0, 0, 255);
//   zavBatchedVertices::DrawTriangles();
//
// The add operations that write indices use the vertices added since the last
// draw as their base. A batch holds at most MAX_VERTICES vertices (the range
// of a 16-bit index); adds beyond that are dropped with a warning, and a draw
// whose indices name vertices that were never added is dropped too.
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/stack.h"

class zavVec3;

// The vertex layout handed to the render state (24 bytes).
struct zavBatchVertex {
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(zavBatchVertex) == 24, "batched vertex must be 24 bytes");

class zavBatchedVertices {
public:
    static constexpr int MAX_VERTICES = 65536;
    static constexpr unsigned INDEX_STEP = 1024;
    static constexpr unsigned VERTEX_STEP = 128;

    static void AddVertex(float x, float y, float z, float u, float v, const uint8_t rgba[4]);
    static void AddVertexRGBA(float x, float y, float z, float u, float v, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    static void AddVertexPoint(const zavVec3 &point, float u, float v, const uint8_t rgba[4]);
    static void AddVertexPoint(const zavVec3 &point, float u, float v);
    static void AddTriangle(uint16_t i0, uint16_t i1, uint16_t i2);
    // Pushes one index as it is (callers that count their own vertices).
    static void AddIndex(uint16_t index);
    static void AddLine(float x1, float y1, float z1, float x2, float y2, float z2, uint8_t r, uint8_t g, uint8_t b,
                        uint8_t a);
    // A line from a blue start to a green end.
    static void AddDebugLine(float x1, float y1, float z1, float x2, float y2, float z2);
    // Corners (x, y), (x + w, y), (x, y + h), (x + w, y + h); indices 0 2 1, 1 2 3.
    static void AddQuad(float x, float y, float z, float width, float height, float s1, float t1, float s2, float t2,
                        uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    static void AddQuadColor(float x, float y, float z, float width, float height, uint8_t r, uint8_t g, uint8_t b,
                             uint8_t a);
    static void AddQuadColor(float x, float y, float z, float width, float height);
    static void AddQuadFullUV(float x, float y, float width, float height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    static void AddQuadFlatWhite(float x, float y, float width, float height);

    static void DrawTriangles();
    static void DrawLines();
    static void Clear();
    // Gives back both buffers and forgets the warning: the batch as the
    // program starts with it. The batch lives for the program; the render
    // resources' shutdown calls this, and so does a test that needs a fresh one.
    static void Shutdown();

    static int IndexCount();
    static int VertexCount();
    // The held geometry, for tests and tools.
    static const zavBatchVertex *Vertices();
    static const uint16_t *Indices();
    // Allocated sizes of the two buffers.
    static unsigned IndexCapacity();
    static unsigned VertexCapacity();
    // Whether n more vertices fit in the batch.
    static bool HasRoom(int n);

private:
    zavBatchedVertices();
    ~zavBatchedVertices() = default;

    static zavBatchedVertices &Get();
    static void Draw(bool bLines, unsigned minimum);
    static bool Reserve(int n);

    zavStack<uint16_t> m_drawIndices;
    zavStack<zavBatchVertex> m_drawVertices;
    uint32_t m_vertexCount = 0;
    bool m_bWarned = false;
};
