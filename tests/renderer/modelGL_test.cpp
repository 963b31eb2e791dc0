// Model buffers on a real OpenGL context: sizes of the uploaded buffers, and
// the in-place rewrites of morphing and debug colours read back from the GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/memHeap.h"
#include "glContext.h"
#include "renderer/modelManager.h"
#include "rendererFixtures.h"
#include "writers/modelWriter.h"

namespace {

// p is checked after Unbind, so a failed map still leaves the buffer unbound. The caller then gets
// count value-initialised vertices beside the reported failure.
std::vector<modelVertex_s> ReadBack(zavRHIBuffer *vb, int count) {
    std::vector<modelVertex_s> out(static_cast<size_t>(count));
    vb->Bind();
    // discard is false because the present contents are what is being read.
    const void *p = vb->Map(RHI_MAP_READ_WRITE, false);
    if (p != nullptr) {
        std::memcpy(out.data(), p, out.size() * sizeof(modelVertex_s));
        vb->Unmap();
    }
    vb->Unbind();
    EXPECT_NE(p, nullptr);
    return out;
}

TEST(ModelGL, BuffersHoldTheSurfacesAndTakeInPlaceRewrites) {
    GLWindow gl(64, 64);
    if (!gl.ok) {
        ZAV_SKIP() << "no OpenGL context: " << gl.why;
    }
    writtenModel_s m;
    m.nodes.resize(1);
    for (int k = 0; k < 3; k++) {
        m.nodes[0].objects.push_back(writtenObject_s{{TriangleSurface("models/gl/skin", 10.0f * k)}});
    }
    MountedPak pak({{"models/gl_morph.bin", WriteModel(m)}});
    ASSERT_TRUE(pak.ok);
    zavHalvoModel *model = zavModelManager::Load("models/gl_morph.bin", true);
    ASSERT_NE(model, nullptr);
    modelSurface_s &surf = model->Nodes()[0].objects[0].surfaces[0];
    ASSERT_NE(surf.vertexBuffer.Get(), nullptr);
    ASSERT_TRUE(surf.vertexBuffer->IsAllocated());
    EXPECT_EQ(surf.vertexBuffer->Size(), 3 * 64);
    EXPECT_EQ(surf.indexBuffer->Size(), 3 * 4);
    EXPECT_EQ(surf.indexBuffer->ElementSize(), 4);

    // Frame 1 at time 0.5 blends key frames 1 (x + 10) and 2 (x + 20).
    for (int i = 0; i < 4; i++) {
        // Eight ticks make one frame, so four give time 4 / 8 = 0.5.
        zavModelManager::TickMorphs();
    }
    // UpdateMorphs passes over a model whose m_morphDirty is 0, so the test sets the mark itself.
    model->m_morphDirty = 1;
    zavModelManager::UpdateMorphs();
    std::vector<modelVertex_s> v = ReadBack(surf.vertexBuffer, 3);
    // Vertex 1 has x = 1 before the shift: halfway between 11 and 21 is 16. Its y and t are the
    // same in both key frames and must come through unchanged.
    EXPECT_FLOAT_EQ(v[1].xyz[0], 16.0f);
    EXPECT_FLOAT_EQ(v[2].xyz[1], 1.0f);
    EXPECT_FLOAT_EQ(v[0].st[1], 0.75f);

    // The colour rewrite must keep the blended 16 in the buffer. Uploading the vertices in memory
    // again would bring back x = 1.
    model->SetRandomVertexColors(true);
    v = ReadBack(surf.vertexBuffer, 3);
    EXPECT_EQ(v[0].rgba[3], 255);
    EXPECT_FLOAT_EQ(v[1].xyz[0], 16.0f);  // positions kept
    model->SetRandomVertexColors(false);
    v = ReadBack(surf.vertexBuffer, 3);
    for (const modelVertex_s &x : v) {
        EXPECT_EQ(std::memcmp(x.rgba, "\xff\xff\xff\xff", 4), 0);
    }

    // Nothing here took a reference, so the purge frees the model, and model and surf dangle from
    // here on.
    zavModelManager::PurgeUnused();
    EXPECT_EQ(zavModelManager::NumModels(), 0);
    EXPECT_EQ(zavHeap::Usage(&g_heapModel), 0);
}

}  // namespace
