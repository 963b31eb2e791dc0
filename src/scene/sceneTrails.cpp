// The trail pass: ribbons between the edge rows of the trails collected by
// the effect and actor passes.
#include "scene/sceneTrails.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/effects/trail.h"
#include "game/effects/trailManager.h"
#include "game/world/worldObject.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderResources.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "scene/renderScene.h"

namespace {

using AttachNode = zavLinkList<zavWorldObject>;

// A trail's node in its owner's attachment list carries no owner, so the
// trails are found by their node through the manager's live list.
std::vector<std::pair<const AttachNode *, const zavTrail *>> s_byNode;

void IndexLiveTrails() {
    s_byNode.clear();
    for (const zavTrail *t = trailManager.ActiveList().Next(); t != nullptr; t = t->m_activeLink.Next()) {
        s_byNode.emplace_back(&t->m_attachLink, t);
    }
    std::sort(s_byNode.begin(), s_byNode.end(),
              [](const auto &a, const auto &b) { return std::less<const AttachNode *>()(a.first, b.first); });
}

const zavTrail *TrailOfNode(const AttachNode *node) {
    auto it = std::lower_bound(s_byNode.begin(), s_byNode.end(), node, [](const auto &entry, const AttachNode *n) {
        return std::less<const AttachNode *>()(entry.first, n);
    });
    return it != s_byNode.end() && it->first == node ? it->second : nullptr;
}

// The record index of an edge within its trail's definition, or -1 when the
// edge holds no record of it (the definitions were shut down under it).
int RecordIndex(const trailInfo_s &def, const zavTrailEdge &edge) {
    const trailEdge_s *rec = edge.EdgeDefinition();
    const unsigned n = def.edges.Length();
    if (rec == nullptr || n == 0) {
        return -1;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(&def.edges[0]);
    const uintptr_t at = reinterpret_cast<uintptr_t>(rec);
    if (at < base || (at - base) % sizeof(trailEdge_s) != 0 || (at - base) / sizeof(trailEdge_s) >= n) {
        return -1;
    }
    return static_cast<int>((at - base) / sizeof(trailEdge_s));
}

// Sorts one run of n edges into record order; false when the run is not one
// whole row or one of its edges has no life left.
bool MakeRow(const trailInfo_s &def, const zavTrailEdge *const *run, int n, const zavTrailEdge **row) {
    for (int i = 0; i < n; i++) {
        row[i] = nullptr;
    }
    for (int i = 0; i < n; i++) {
        const int r = RecordIndex(def, *run[i]);
        if (r < 0 || row[r] != nullptr || run[i]->Life() <= 0.0f) {
            return false;
        }
        row[r] = run[i];
    }
    return true;
}

// 0.5 - 0.5 cos(pi x), the eased 0..1 of a remaining time over its span.
float Ease(float remaining, float span) { return 0.5f - 0.5f * std::cos(zavMath::pi * remaining / span); }

uint8_t ToByte(float v) {
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

float SceneTrails_EndWeight(const zavTrail &trail, const zavTrailEdge &edge) {
    const trailInfo_s *def = trail.Definition();
    if (def == nullptr) {
        return 1.0f;
    }
    // A zero span would divide by zero: such an edge or trail is at its start.
    float f = def->edgeLifeTime > 0.0f ? Ease(edge.Life(), def->edgeLifeTime) : 1.0f;
    if (trail.m_life <= def->fadeOutTime) {
        f *= def->fadeOutTime > 0.0f ? Ease(trail.m_life, def->fadeOutTime) : 0.0f;
    }
    return 1.0f - f;
}

void SceneTrails_AddEdgeVertices(const zavTrail &trail, const zavTrailEdge *const *row, int n) {
    const trailInfo_s *def = trail.Definition();
    if (def == nullptr || static_cast<unsigned>(n) > def->edges.Length()) {
        return;
    }
    for (int i = 0; i < n; i++) {
        const zavTrailEdge &edge = *row[i];
        const trailEdge_s &r = def->edges[static_cast<unsigned>(i)];
        const float k = SceneTrails_EndWeight(trail, edge);
        const zavVec3 local = r.startPos + (r.endPos - r.startPos) * k;
        const zavVec3 p = edge.Transform().TransformPoint(local) + edge.Origin();
        const zavVec3 c = r.startColor + (r.endColor - r.startColor) * k;
        const float a = r.startAlpha + (r.endAlpha - r.startAlpha) * k;
        zavBatchedVertices::AddVertexRGBA(p.x, p.y, p.z, 0.0f, 0.0f, ToByte(c.x), ToByte(c.y), ToByte(c.z), ToByte(a));
    }
}

void SceneTrails_DrawTrail(const zavTrail &trail) {
    const trailInfo_s *def = trail.Definition();
    // A row of one vertex makes no quad; its two rows would only reach the
    // batch as a draw without triangles.
    if (def == nullptr || def->edges.Length() < 2) {
        return;
    }
    const int n = static_cast<int>(def->edges.Length());
    // Two rows must fit one draw of the batch.
    if (2 * n > zavBatchedVertices::MAX_VERTICES) {
        return;
    }
    static std::vector<const zavTrailEdge *> edges;
    edges.clear();
    for (const zavTrailEdge *e = trail.m_edges.Next(); e != nullptr; e = e->m_edgeLink.Next()) {
        edges.push_back(e);
    }
    const int rows = static_cast<int>(edges.size()) / n;
    if (rows < 2) {
        return;
    }
    static std::vector<const zavTrailEdge *> a;
    static std::vector<const zavTrailEdge *> b;
    a.resize(static_cast<size_t>(n));
    b.resize(static_cast<size_t>(n));
    if (!MakeRow(*def, &edges[0], n, a.data())) {
        return;
    }
    for (int row = 1; row < rows; row++) {
        if (!MakeRow(*def, &edges[static_cast<size_t>(row * n)], n, b.data())) {
            break;
        }
        const int base = zavBatchedVertices::VertexCount();
        auto at = [base](int k) { return static_cast<uint16_t>(base + k); };
        SceneTrails_AddEdgeVertices(trail, a.data(), n);
        SceneTrails_AddEdgeVertices(trail, b.data(), n);
        // Row A is 0..n-1, row B n..2n-1.
        for (int i = 0; i + 1 < n; i++) {
            zavBatchedVertices::AddTriangle(at(i), at(i + n), at(i + n + 1));
            zavBatchedVertices::AddTriangle(at(i), at(i + n + 1), at(i + 1));
        }
        if (def->bCloseEdges) {
            zavBatchedVertices::AddTriangle(at(n - 1), at(2 * n - 1), at(n));
            zavBatchedVertices::AddTriangle(at(n - 1), at(n), at(0));
        }
        zavBatchedVertices::DrawTriangles();
        a.swap(b);
    }
}

void SceneTrails_Draw(zavRenderScene &scene, const zavRenderView &view) {
    if (scene.attachedLists.CurrentLength() == 0 || rhiState == nullptr) {
        return;
    }
    rhiState->SetBlend(true);
    rhiState->SetBlendFunc(RHI_BLEND_SRC_ALPHA, RHI_BLEND_ONE_MINUS_SRC_ALPHA);
    rhiState->SetDepthMask(0);
    rhiState->SetCull(false);
    if (rhiShaderManager != nullptr) {
        rhiShaderManager->BindDefaultShader();
    }
    rhiMatrixStack.SetProjectionMatrix(view.projection);
    rhiMatrixStack.SetModelViewMatrix(view.modelView);
    zavTexture::Bind(renderResources.whiteTexture.Get());

    IndexLiveTrails();
    for (unsigned i = 0; i < scene.attachedLists.CurrentLength(); i++) {
        const AttachNode *head = static_cast<const AttachNode *>(scene.attachedLists[i]);
        if (head == nullptr) {
            continue;
        }
        for (const AttachNode *node = head->NextNode(); node != head; node = node->NextNode()) {
            // Attached world objects carry themselves as owner; trails do not.
            if (node->Owner() != nullptr) {
                continue;
            }
            if (const zavTrail *trail = TrailOfNode(node)) {
                SceneTrails_DrawTrail(*trail);
            }
        }
    }

    rhiState->SetCull(true);
    rhiState->SetDepthMask(1);
}
