// The batched vertices on a recording render state: what the add operations
// store, the indices they write, growth, and what reaches the draw call.
#include <gtest/gtest.h>

#include "fakeRHI.h"
#include "math/mathlib.h"
#include "renderer/batchedVertices.h"

namespace {

using BV = zavBatchedVertices;

// Copies the indices out, so a test can compare the whole list with a literal in one EXPECT_EQ.
// The range is IndexCount() long, not the capacity, which is larger.
std::vector<uint16_t> HeldIndices() { return std::vector<uint16_t>(BV::Indices(), BV::Indices() + BV::IndexCount()); }

// The parameter t is the vertex's v coordinate, since v already names the vertex. The checks are
// EXPECTs, so one wrong vertex reports each field that differs instead of stopping at the first.
void ExpectVertex(const zavBatchVertex &v, float x, float y, float z, float u, float t, uint8_t r, uint8_t g, uint8_t b,
                  uint8_t a) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.u, u);
    EXPECT_FLOAT_EQ(v.v, t);
    EXPECT_EQ(v.r, r);
    EXPECT_EQ(v.g, g);
    EXPECT_EQ(v.b, b);
    EXPECT_EQ(v.a, a);
}

// The batch lives for the program: each case starts from the program's own.
class BatchedVertices : public ::testing::Test {
protected:
    // Resetting before as well as after keeps a case independent of whatever used the batch
    // earlier in the same process. The capacity checks rely on it, as a draw alone keeps grown
    // buffers.
    void SetUp() override { BV::Shutdown(); }
    void TearDown() override { BV::Shutdown(); }
};

TEST_F(BatchedVertices, StartsWithIndexRoomAndNoVertexBuffer) {
    EXPECT_EQ(BV::IndexCapacity(), 1024u);
    EXPECT_EQ(BV::VertexCapacity(), 0u);
    EXPECT_EQ(BV::IndexCount(), 0);
}

TEST_F(BatchedVertices, EmptyDrawDoesNothing) {
    FakeRHI rhi;
    BV::DrawTriangles();
    BV::DrawLines();
    EXPECT_TRUE(rhi.draws.empty());
    EXPECT_EQ(BV::VertexCount(), 0);
}

TEST_F(BatchedVertices, QuadCornersAndIndices) {
    FakeRHI rhi;
    // The arguments run x, y, z, width, height, then two texture corners, then the colour. The far
    // corner is therefore 10 + 30 = 40 and 20 + 40 = 60.
    BV::AddQuad(10, 20, 0.5f, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4);
    BV::AddQuad(0, 0, 0, 1, 1, 0, 0, 1, 1, 9, 9, 9, 9);
    ASSERT_EQ(BV::VertexCount(), 8);
    const zavBatchVertex *v = BV::Vertices();
    ExpectVertex(v[0], 10, 20, 0.5f, 0.1f, 0.2f, 1, 2, 3, 4);
    ExpectVertex(v[1], 40, 20, 0.5f, 0.3f, 0.2f, 1, 2, 3, 4);
    ExpectVertex(v[2], 10, 60, 0.5f, 0.1f, 0.4f, 1, 2, 3, 4);
    ExpectVertex(v[3], 40, 60, 0.5f, 0.3f, 0.4f, 1, 2, 3, 4);
    // Each quad is two triangles sharing the edge between its corners 1 and 2. The second quad's
    // indices are the first's plus 4, the vertices already held.
    EXPECT_EQ(HeldIndices(), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
}

TEST_F(BatchedVertices, LineAfterQuadContinuesTheIndices) {
    FakeRHI rhi;
    BV::AddQuadFlatWhite(0, 0, 1, 1);
    BV::AddLine(1, 2, 3, 4, 5, 6, 10, 20, 30, 40);
    // Six indices from the quad and two from the line. The quad used vertices 0 to 3, so the
    // line's ends are 4 and 5.
    ASSERT_EQ(BV::IndexCount(), 8);
    EXPECT_EQ(BV::Indices()[6], 4);
    EXPECT_EQ(BV::Indices()[7], 5);
    ExpectVertex(BV::Vertices()[4], 1, 2, 3, 0, 0, 10, 20, 30, 40);
    ExpectVertex(BV::Vertices()[5], 4, 5, 6, 0, 0, 10, 20, 30, 40);
}

TEST_F(BatchedVertices, ConvenienceFormsTable) {
    // Only a row's first and last vertices are compared. For a quad the last is the opposite
    // corner, (1 + 4, 2 + 5) = (5, 7); a single point is both first and last. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    struct Case {
        const char *label;
        void (*add)();
        zavBatchVertex first, last;
    };
    const Case cases[] = {
        {"AddQuadColor",
         [] { BV::AddQuadColor(1, 2, 3, 4, 5, 6, 7, 8, 9); },
         {1, 2, 3, 0, 0, 6, 7, 8, 9},
         {5, 7, 3, 1, 1, 6, 7, 8, 9}},
        {"AddQuadColor white",
         [] { BV::AddQuadColor(1, 2, 3, 4, 5); },
         {1, 2, 3, 0, 0, 255, 255, 255, 255},
         {5, 7, 3, 1, 1, 255, 255, 255, 255}},
        {"AddQuadFullUV",
         [] { BV::AddQuadFullUV(1, 2, 4, 5, 6, 7, 8, 9); },
         {1, 2, 0, 0, 0, 6, 7, 8, 9},
         {5, 7, 0, 1, 1, 6, 7, 8, 9}},
        {"AddQuadFlatWhite",
         [] { BV::AddQuadFlatWhite(1, 2, 4, 5); },
         {1, 2, 0, 0, 0, 255, 255, 255, 255},
         {5, 7, 0, 1, 1, 255, 255, 255, 255}},
        {"AddDebugLine",
         [] { BV::AddDebugLine(1, 2, 3, 4, 5, 6); },
         {1, 2, 3, 0, 0, 0, 32, 255, 255},
         {4, 5, 6, 0, 0, 0, 255, 0, 255}},
        {"AddVertexPoint white",
         [] { BV::AddVertexPoint(zavVec3(1, 2, 3), 0.5f, 0.25f); },
         {1, 2, 3, 0.5f, 0.25f, 255, 255, 255, 255},
         {1, 2, 3, 0.5f, 0.25f, 255, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeRHI rhi;
        c.add();
        const int n = BV::VertexCount();
        ASSERT_GT(n, 0);
        const zavBatchVertex &f = c.first;
        const zavBatchVertex &l = c.last;
        // Vertex 0 is taken to be this row's own, so the check holds only if nothing is left in
        // the batch from the row before.
        ExpectVertex(BV::Vertices()[0], f.x, f.y, f.z, f.u, f.v, f.r, f.g, f.b, f.a);
        ExpectVertex(BV::Vertices()[n - 1], l.x, l.y, l.z, l.u, l.v, l.r, l.g, l.b, l.a);
    }
}

TEST_F(BatchedVertices, SingleVertexFormsWriteNoIndices) {
    FakeRHI rhi;
    const uint8_t rgba[4] = {1, 2, 3, 4};
    BV::AddVertex(1, 2, 3, 4, 5, rgba);
    BV::AddVertexRGBA(1, 2, 3, 4, 5, 6, 7, 8, 9);
    BV::AddVertexPoint(zavVec3(1, 2, 3), 0, 0, rgba);
    EXPECT_EQ(BV::VertexCount(), 3);
    EXPECT_EQ(BV::IndexCount(), 0);
    // Indices given by the caller are stored as they are, in their order, with no offset for the
    // three vertices already held.
    BV::AddTriangle(2, 0, 1);
    EXPECT_EQ(HeldIndices(), (std::vector<uint16_t>{2, 0, 1}));
}

TEST_F(BatchedVertices, DrawSendsEverythingOnceAndEmpties) {
    FakeRHI rhi;
    BV::AddQuadFlatWhite(0, 0, 8, 8);
    BV::DrawTriangles();
    ASSERT_EQ(rhi.draws.size(), 1u);
    const FakeDraw &d = rhi.draws[0];
    EXPECT_FALSE(d.bLines);
    EXPECT_EQ(d.nVertices, 4);
    EXPECT_EQ(d.nIndices, 6);
    EXPECT_EQ(d.components, 3);
    // Five floats (x, y, z, u, v) take 20 bytes and the four colour bytes make it 24.
    EXPECT_EQ(d.stride, 24);
    EXPECT_EQ(d.indexSize, 2);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(BV::VertexCount(), 0);
    EXPECT_EQ(BV::IndexCount(), 0);

    // The next batch starts its indices at 0 again.
    BV::AddLine(0, 0, 0, 1, 1, 1, 255, 255, 255, 255);
    BV::DrawLines();
    ASSERT_EQ(rhi.draws.size(), 2u);
    EXPECT_TRUE(rhi.draws[1].bLines);
    EXPECT_EQ(rhi.draws[1].indices, (std::vector<uint16_t>{0, 1}));
}

TEST_F(BatchedVertices, TooFewVerticesWarnsAndEmpties) {
    struct Case {
        const char *label;
        int vertices;
        bool lines;
        const char *message;
    };
    // Each row is one vertex short of the smallest primitive: 1 of 2 for a line, 2 of 3 for a
    // triangle. The message holds the text of the failed condition, so rewording that condition
    // breaks the row.
    const Case cases[] = {
        {"one vertex as lines", 1, true, "m_drawVertices.CurrentLength() >= 2"},
        {"two vertices as triangles", 2, false, "m_drawVertices.CurrentLength() >= 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeRHI rhi;
        PrintLog log;
        for (int i = 0; i < c.vertices; i++) {
            BV::AddVertexRGBA(0, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        // Gives the batch an index as well, so the final count of 0 shows that the refused draw
        // cleared the indices too.
        BV::AddIndex(0);
        c.lines ? BV::DrawLines() : BV::DrawTriangles();
        EXPECT_TRUE(rhi.draws.empty());
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        EXPECT_EQ(BV::VertexCount(), 0);
        EXPECT_EQ(BV::IndexCount(), 0);
    }
}

TEST_F(BatchedVertices, BuffersGrowInStepsAndAreKept) {
    FakeRHI rhi;
    for (int i = 0; i < 128; i++) {
        BV::AddVertexRGBA(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    EXPECT_EQ(BV::VertexCapacity(), 128u);
    // The first 128 vertices fit exactly; it is the 129th that makes the buffer grow.
    BV::AddVertexRGBA(0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(BV::VertexCapacity(), 256u);
    for (int i = 0; i < 1024; i++) {
        BV::AddIndex(0);
    }
    EXPECT_EQ(BV::IndexCapacity(), 1024u);
    BV::AddIndex(0);
    EXPECT_EQ(BV::IndexCapacity(), 2048u);
    // The draw empties the counts but keeps both buffers at their grown size, so a later batch as
    // large need not grow them again.
    BV::DrawTriangles();
    EXPECT_EQ(rhi.draws.size(), 1u);
    EXPECT_EQ(BV::VertexCapacity(), 256u);
    EXPECT_EQ(BV::IndexCapacity(), 2048u);
}

TEST_F(BatchedVertices, IndexBeyondTheVerticesDropsTheBatch) {
    FakeRHI rhi;
    PrintLog log;
    BV::AddVertexRGBA(0, 0, 0, 0, 0, 0, 0, 0, 0);
    BV::AddVertexRGBA(1, 0, 0, 0, 0, 0, 0, 0, 0);
    BV::AddVertexRGBA(0, 1, 0, 0, 0, 0, 0, 0, 0);
    // Three vertices make 0 to 2 the valid indices, so 3 is the first one out of range. One bad
    // index costs the whole batch, not just its triangle.
    BV::AddTriangle(0, 1, 3);
    BV::DrawTriangles();
    EXPECT_TRUE(rhi.draws.empty());
    EXPECT_TRUE(log.Contains("batch dropped")) << log.All();
    EXPECT_EQ(BV::VertexCount(), 0);
}

TEST_F(BatchedVertices, FullBatchRefusesMoreVerticesInsteadOfWrapping) {
    FakeRHI rhi;
    PrintLog log;
    for (int i = 0; i < BV::MAX_VERTICES / 4; i++) {
        BV::AddQuadFlatWhite(0, 0, 1, 1);
    }
    EXPECT_EQ(BV::VertexCount(), BV::MAX_VERTICES);
    EXPECT_FALSE(BV::HasRoom(1));
    // With the batch full, a refused quad or line must leave its indices out too. Otherwise they
    // would refer to vertices that were never stored, and the index count below would exceed six
    // per stored quad.
    BV::AddQuadFlatWhite(0, 0, 1, 1);
    BV::AddLine(0, 0, 0, 1, 1, 1, 0, 0, 0, 0);
    BV::AddVertexRGBA(0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(BV::VertexCount(), BV::MAX_VERTICES);
    EXPECT_EQ(BV::IndexCount(), BV::MAX_VERTICES / 4 * 6);
    EXPECT_TRUE(log.Contains("more than 65536 vertices")) << log.All();
    BV::DrawTriangles();
    ASSERT_EQ(rhi.draws.size(), 1u);
    // The last quad starts at vertex 65532 and its sixth index is that plus 3, 65535, the largest
    // value 16 bits hold. One more vertex would wrap round to index 0.
    EXPECT_EQ(rhi.draws[0].indices.back(), BV::MAX_VERTICES - 1);
}

}  // namespace
