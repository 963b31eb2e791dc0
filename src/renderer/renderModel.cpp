/*
 * Poses a model's node tree for its owner and keeps the per-node state (rotation, texture,
 * visibility, hidden surfaces) that callers set. Setting a model sizes one block of node records
 * and one scratch block for the tree walk; the pose functions then fill each reached record's
 * matrix from the owner's placement, the current animation and the head turn. Node setters only
 * store values, so a new rotation shows in the matrices after the next transform update, and
 * setting a model anew resets them. The morph variant poses a single node and takes no skeletal
 * animation.
 */
#include "renderer/renderModel.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/fatal.h"
#include "framework/memHeap.h"
#include "platform/system.h"
#include "rhi/rhiState.h"

ZAV_LISTED_CLASS_DECLARATION(zavObject, zavRenderModel)
ZAV_LISTED_CLASS_DECLARATION(zavRenderModel, zavRenderModelMorph)

namespace {

using owner_t = zavRenderModelOwner;

// Plain a x b with row vectors: a applies first. (zavMatrix's operator*
// takes its operands the other way round.)
zavMatrix Mul(const zavMatrix &a, const zavMatrix &b) {
    zavMatrix r = a;
    r *= b;
    return r;
}

// The Hamilton product a b. (zavQuat's operator* takes its operands the
// other way round.)
zavQuat Hamilton(const zavQuat &a, const zavQuat &b) { return b * a; }

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
zavVec3 Lerp(const zavVec3 &a, const zavVec3 &b, float t) {
    return zavVec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// A rotation of angle about the axis given by three bits of word (each 1 or 0).
zavQuat AxisTurn(float angle, uint32_t word, uint32_t xBit, uint32_t yBit, uint32_t zBit) {
    // Quaternions hold half the angle: a quarter turn with only the z bit set gives about (0, 0,
    // 0.707, 0.707).
    const float s = std::sin(angle * 0.5f);
    return zavQuat((word & xBit) ? s : 0.0f, (word & yBit) ? s : 0.0f, (word & zBit) ? s : 0.0f,
                   std::cos(angle * 0.5f));
}

// What stays the same for every node of one pose.
struct poseFrame_s {
    // When false, the pose below it is not to be read; blended and hasHead can then only be false
    // too.
    bool animated;
    zavRenderAnimPose pose;
    bool blended;
    uint32_t ownerFlags;
    bool hasHead;
    zavRenderHeadTrack head;
    bool bigHeads;
};

}  // namespace

// ---------------------------------------------------------------------------

zavRenderModel::zavRenderModel() {
    // Without a render state the object still works as a pose holder, it just gets no occlusion
    // query here.
    if (rhiState != nullptr) {
        m_pQuery = rhiState->CreateOcclusionQuery();
    }
}

zavRenderModel::~zavRenderModel() { FreeNodes(); }

// Pointers and count are reset together, so a second call does nothing. The records' destructors
// are not run, so a node member that owns memory or a reference would leak here.
void zavRenderModel::FreeNodes() {
    if (m_pNodes != nullptr) {
        zavFree(m_pNodes);
        m_pNodes = nullptr;
    }
    if (m_pWalk != nullptr) {
        zavFree(m_pWalk);
        m_pWalk = nullptr;
    }
    m_numNodes = 0;
}

// Replaces all records with fresh defaults; a count of zero or less just frees the old ones.
void zavRenderModel::AllocNodes(int count) {
    FreeNodes();
    if (count <= 0) {
        return;
    }
    const size_t n = static_cast<size_t>(count);
    m_pNodes = static_cast<renderNode_s *>(zavMalloc(n * sizeof(renderNode_s), &g_heapStatic));
    // Three words per node: two for a (child, parent) stack entry and one for the taken mark. With
    // 10 nodes, words 0 to 19 are the stack and 20 to 29 the marks.
    m_pWalk = static_cast<int32_t *>(zavMalloc(n * 3 * sizeof(int32_t), &g_heapStatic));
    // Spawn records count texture variants from 1 and nodes from 0, with -1 for no variant: 3 is
    // stored as 2, and 0 or a missing record as -1.
    const int texture = m_pOwner != nullptr && m_pOwner->HasSpawnRecord() ? m_pOwner->SpawnTextureVariant() - 1 : -1;
    for (size_t i = 0; i < n; i++) {
        renderNode_s *node = new (&m_pNodes[i]) renderNode_s;
        node->rotation = zavQuat(0.0f, 0.0f, 0.0f, 1.0f);
        node->matrix.Identity();
        node->visible = true;
        node->textureVariant = texture;
        node->hiddenSurfaces = 0;
    }
    m_numNodes = count;
}

void zavRenderModel::CopyModelBounds() {
    if (m_pModel != nullptr) {
        std::memcpy(m_bounds, m_pModel->Bounds(), sizeof(m_bounds));
    }
}

renderNode_s &zavRenderModel::Node(int n) {
    zavCheck(ValidNode(n));
    return m_pNodes[n];
}

const renderNode_s &zavRenderModel::Node(int n) const {
    zavCheck(ValidNode(n));
    return m_pNodes[n];
}

// The query is created in the constructor and SetModel makes no new one, so after this call the
// object has none even if it gets another model.
void zavRenderModel::Clear() {
    FreeNodes();
    m_pModel = nullptr;
    m_pQuery = nullptr;
}

// A name of at most one character keeps the current model but still resets its node records and
// offset. A failed load drops the model and leaves the old records in place; the transform
// functions return early on the null model.
void zavRenderModel::SetModel(const zavStr &model, const zavStr &anim) {
    if (model.Length() > 1) {
        m_pModel = zavModelManager::Load(model.c_str(), false);
    }
    animBlock_s *file = nullptr;
    if (m_pModel != nullptr && m_pOwner != nullptr) {
        m_offset.Clear();
        // The records must exist before an animation is started below, since this call throws away
        // whatever the old ones held.
        AllocNodes(static_cast<int>(m_pModel->Nodes().Length()));
        CopyModelBounds();
        if (!anim.IsEmpty()) {
            file = m_pOwner->LoadAnimFile(anim);
            int id = 0;
            // A disabled owner, or a file with no first animation, starts nothing, yet the file is
            // still remembered as the initial animation at the end.
            if (file != nullptr && m_pOwner->FirstAnimId(file, id) &&
                (m_pOwner->Flags() & owner_t::OWNER_DISABLED) == 0) {
                uint32_t flags = owner_t::ANIM_LOOP;
                if (id >= 0 && m_pOwner->HasSpawnRecord() && m_pOwner->SpawnActivation() >= 1) {
                    flags |= owner_t::ANIM_ROOTMOTION;
                }
                m_pOwner->StartFirstAnim(file, flags);
            }
        }
    }
    m_pInitialAnim = file;
}

// Builds the root matrix for row vectors: scale, then a half turn about z, then the owner's
// rotation, then the translation. Without an owner the result is the identity.
void zavRenderModel::BuildTransform(zavMatrix &out) const {
    out.Identity();
    if (m_pOwner == nullptr) {
        return;
    }
    const zavMatrix q = m_pOwner->Rotation().ToMatrix();
    const float pi = 3.1415927f;
    const float c = std::cos(pi);
    const float s = std::sin(pi);
    zavMatrix rz;
    rz.m[0] = c;
    rz.m[1] = s;
    rz.m[4] = -s;
    rz.m[5] = c;
    out = Mul(rz, q);

    zavVec3 scale = m_pOwner->Scale();
    const uint32_t flags = m_pOwner->Flags();
    if ((m_pOwner->CheatFlags() & owner_t::CHEAT_TINYENEMIES) && (flags & owner_t::OWNER_ALLOWTINYENEMYCHEAT)) {
        scale.x *= 0.4f;
        scale.y *= 0.4f;
        scale.z *= 0.4f;
    }
    float deform = 0.0f;
    // Squashes along z while widening x and y. A deformation of 30 gives t = 0.5 and t2 = 0.25, so
    // x and y grow by 1.125 and z shrinks to 0.75; at 60 z is flat.
    if (m_pOwner->Deformation(deform)) {
        const float t = deform / 60.0f;
        const float t2 = t * t;
        scale.x *= t2 * 0.5f + 1.0f;
        scale.y *= t2 * 0.5f + 1.0f;
        scale.z *= 1.0f - t2;
    }
    // Scaling the rows rather than the columns applies the scale along the model's own axes,
    // before the rotation.
    const float rowScale[3] = {scale.x, scale.y, scale.z};
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            out.m[row * 4 + col] *= rowScale[row];
        }
        out.m[row * 4 + 3] = 0.0f;
    }
    // Set after the scaling loop so that the position itself is not scaled.
    out.SetTranslation(m_pOwner->Origin() + m_offset);
    out.m[15] = 1.0f;
}

void zavRenderModel::UpdateNodeTransforms() {
    if (m_pOwner == nullptr || m_pModel == nullptr || m_pModel->Nodes().Length() == 0 || m_numNodes == 0) {
        return;
    }
    // Only nodes reachable from node 0 are posed; others keep the matrix they had.
    zavMatrix root;
    BuildTransform(root);
    ComputeNodeTransform(0, root);
}

// Poses start and everything below it, with parent used as the matrix above start, so a subtree
// can be posed on its own. The walk buffer was sized for m_numNodes, and count never exceeds that,
// so stack and marks fit.
void zavRenderModel::ComputeNodeTransform(int start, const zavMatrix &parent) {
    if (m_pModel == nullptr || !ValidNode(start)) {
        return;
    }
    const zavArray<modelNode_s> &modelNodes = m_pModel->Nodes();
    // Records and model agree unless the model changed under us; pose only
    // the nodes both have.
    const int count =
        m_numNodes < static_cast<int>(modelNodes.Length()) ? m_numNodes : static_cast<int>(modelNodes.Length());
    if (start >= count) {
        return;
    }

    poseFrame_s f{};
    // The owner is asked once per call, not per node. animated implies an owner, which is why the
    // later lines and the pose lambda use m_pOwner without another null test.
    f.animated = m_pOwner != nullptr && m_pOwner->AnimPose(f.pose) && f.pose.frame < f.pose.numFrames;
    f.blended = f.animated && (f.pose.flags & owner_t::ANIM_BLEND) && f.pose.hasPrevious;
    f.ownerFlags = m_pOwner != nullptr ? m_pOwner->Flags() : 0;
    f.hasHead = f.animated && m_pOwner->HeadTrack(f.head);
    f.bigHeads = f.hasHead && (m_pOwner->CheatFlags() & owner_t::CHEAT_BIGHEADS);

    // Writes node n's matrix from its parent's, so the parent must have been posed first. With no
    // animation the node takes the parent's matrix unchanged, and a rotation stored by the node
    // setters has no effect.
    auto pose = [&](int n, const zavMatrix &p) {
        renderNode_s &rec = m_pNodes[n];
        if (!f.animated) {
            rec.matrix = p;
            return;
        }
        const zavRenderAnimPose &s = f.pose;
        const float d = s.deltaTime;
        const zavQuat rf = m_pOwner->AnimRotation(false, s.frame, n);
        const zavQuat rg = m_pOwner->AnimRotation(false, s.nextFrame, n);
        const zavVec3 tf = m_pOwner->AnimTranslation(false, s.frame, n);
        const zavVec3 tg = m_pOwner->AnimTranslation(false, s.nextFrame, n);
        // d is the fraction of the way from frame to nextFrame.
        zavQuat rot = rf.Slerp(rg, d);
        zavVec3 tr = Lerp(tf, tg, d);

        // Fades from the previous animation: b = 0 gives its prevFrame key and b = 1 exactly the
        // current pose. The result is mixed towards the current pose a second time, so it gets
        // there sooner than b alone suggests: with previous keys at 0, current keys at 8 and b =
        // 0.5, the first mix gives 4 and the last 6.
        if (f.blended) {
            const float b = s.blendFactor;
            const zavQuat bRf = m_pOwner->AnimRotation(true, s.prevFrame, n).Slerp(rf, b);
            const zavQuat bRg = m_pOwner->AnimRotation(true, s.prevNextFrame, n).Slerp(rg, b);
            const zavVec3 bTf = Lerp(m_pOwner->AnimTranslation(true, s.prevFrame, n), tf, b);
            const zavVec3 bTg = Lerp(m_pOwner->AnimTranslation(true, s.prevNextFrame, n), tg, b);
            rot = bRf.Slerp(bRg, b).Slerp(rot, b);
            tr = Lerp(Lerp(bTf, bTg, b), tr, b);
        }

        // Root motion takes the horizontal travel out of the root node and keeps its height;
        // stationary owners keep the full translation.
        if (n == 0 && (s.flags & owner_t::ANIM_ROOTMOTION) && (f.ownerFlags & owner_t::OWNER_STATIONARY) == 0) {
            // Coming from an animation without root motion, x and y fade out from the first key
            // instead of jumping to zero: first.x = 10 with d = 0.25 gives 7.5.
            if (f.blended && (s.prevFlags & owner_t::ANIM_ROOTMOTION) == 0) {
                const zavVec3 first = m_pOwner->AnimTranslation(false, 0, 0);
                tr.x = first.x * (1.0f - d);
                tr.y = first.y * (1.0f - d);
            } else {
                tr.x = 0.0f;
                tr.y = 0.0f;
            }
        }

        const bool headNode = f.hasHead && n >= f.head.minNode && n <= f.head.maxNode;
        if (headNode) {
            // 64-bit arithmetic keeps extreme node numbers from overflowing, here and in the node
            // count below.
            const int64_t index = static_cast<int64_t>(n) - f.head.minNode;
            // A definition with fewer node words than head nodes leaves the rest plain.
            const uint32_t k = f.head.nodeFlags != nullptr && index < f.head.numNodeFlags ? f.head.nodeFlags[index] : 0;
            const float m = static_cast<float>(static_cast<int64_t>(f.head.maxNode) - f.head.minNode + 1);
            float turn = f.head.turn;
            float tilt = f.head.tilt;
            if (k & owner_t::HEAD_TURNFLIPDIR) {
                turn = -turn;
            }
            if (k & owner_t::HEAD_TILTFLIPDIR) {
                tilt = -tilt;
            }
            // The angles are shared evenly among the head nodes, both ends of the range included:
            // nodes 3 to 5 with a turn of 0.9 get 0.3 each.
            turn /= m;
            tilt /= m;
            const zavQuat q1 =
                AxisTurn(turn, k, owner_t::HEAD_TURNAXIS_X, owner_t::HEAD_TURNAXIS_Y, owner_t::HEAD_TURNAXIS_Z);
            const zavQuat q2 =
                AxisTurn(tilt, k, owner_t::HEAD_TILTAXIS_X, owner_t::HEAD_TILTAXIS_Y, owner_t::HEAD_TILTAXIS_Z);
            // Turns about different axes do not commute, so the flag decides which of the two
            // orders is used.
            const zavQuat combined = (k & owner_t::HEAD_REVERSECONCAT) ? Hamilton(q1, q2) : Hamilton(q2, q1);
            // Starting from the identity, a blend of 0 leaves the animated rotation alone and 1
            // applies the whole turn and tilt.
            const zavQuat h = zavQuat(0.0f, 0.0f, 0.0f, 1.0f).Slerp(combined, f.head.blend);
            rot = Hamilton(h, rot);
        }

        // The node's own rotation is applied first, then the animated one.
        zavMatrix l = Mul(rec.rotation.ToMatrix(), rot.ToMatrix());
        // Scales before the translation is set, so this node's offset from its parent does not
        // grow by its own factor. Children inherit the scale through the parent matrix.
        if (headNode && f.bigHeads) {
            for (int row = 0; row < 3; row++) {
                for (int col = 0; col < 3; col++) {
                    l.m[row * 4 + col] *= f.head.bigHeadScale;
                }
            }
        }
        l.SetTranslation(tr);
        rec.matrix = Mul(l, p);
    };

    // Walk the tree without recursion: the stack holds (child, parent) pairs,
    // the words after it mark the nodes already taken. Each node is taken
    // once, from the first parent that reaches it, so a damaged tree (a loop,
    // a node its own child) can neither loop nor pose a node over again in
    // place of another, and the stack never holds more than every node.
    int32_t *taken = m_pWalk + static_cast<size_t>(count) * 2;
    // The buffer is reused between calls, so old marks would make nodes be skipped.
    for (int n = 0; n < count; n++) {
        taken[n] = 0;
    }
    pose(start, parent);
    taken[start] = 1;
    int top = 0;
    auto pushChildren = [&](int n) {
        const zavArray<int32_t> &children = modelNodes[static_cast<unsigned>(n)].children;
        for (unsigned i = 0; i < children.Length(); i++) {
            const int32_t child = children[i];
            if (child < 0 || child >= count || taken[child] != 0) {
                continue;
            }
            // Marked when pushed, not when popped; otherwise two parents could both push the same
            // node and the stack could run into the marks behind it.
            taken[child] = 1;
            m_pWalk[top * 2] = child;
            m_pWalk[top * 2 + 1] = n;
            top++;
        }
    };
    pushChildren(start);
    while (top > 0) {
        top--;
        // Both words are copied out first, because pushChildren reuses this slot.
        const int child = m_pWalk[top * 2];
        const int parentNode = m_pWalk[top * 2 + 1];
        pose(child, m_pNodes[parentNode].matrix);
        pushChildren(child);
    }
}

// q is stored as given and should be of unit length, or the node's matrix would not be a pure
// rotation.
void zavRenderModel::SetNodeQuaternion(int node, const zavQuat &q) {
    if (!ValidNode(node)) {
        return;
    }
    m_pNodes[node].rotation = q;
}

void zavRenderModel::SetNodeRotation(int node, float angle, float x, float y, float z) {
    if (!ValidNode(node)) {
        return;
    }
    // Whole turns, as many as it takes (bounded for huge angles).
    const float a = zavAngle::Wrap(angle);
    // (x, y, z) is not normalised here, so callers must pass a unit axis.
    const float s = std::sin(a * 0.5f);
    m_pNodes[node].rotation = zavQuat(x * s, y * s, z * s, std::cos(a * 0.5f));
}

// Maps the owner's variation through the node's variant table to an object, falling back to object
// 0 when either index is out of range. With variants {0, 2}, variation 1 shows object 2, or object
// 0 if the node has only two objects. The pointer leads into the model and lasts no longer than
// its node data.
const modelObject_s *zavRenderModel::ShownObject(int node) const {
    if (m_pModel == nullptr || node < 0 || static_cast<unsigned>(node) >= m_pModel->Nodes().Length()) {
        return nullptr;
    }
    const modelNode_s &n = m_pModel->Nodes()[static_cast<unsigned>(node)];
    if (n.objects.Length() == 0) {
        return nullptr;
    }
    int object = 0;
    const int variation = m_pOwner != nullptr ? m_pOwner->ModelVariation() : 0;
    if (variation >= 0 && static_cast<unsigned>(variation) < n.variants.Length()) {
        object = n.variants[static_cast<unsigned>(variation)];
    }
    if (object < 0 || static_cast<unsigned>(object) >= n.objects.Length()) {
        object = 0;
    }
    return &n.objects[static_cast<unsigned>(object)];
}

void zavRenderModel::SetTexture(int node, int texture) {
    if (!ValidNode(node)) {
        return;
    }
    // Callers count from 1: 3 is stored as 2, while 0 and negative values all become -1.
    m_pNodes[node].textureVariant = texture < 0 ? -1 : texture - 1;
}

void zavRenderModel::SetVisibility(int node, bool visible) {
    if (!ValidNode(node)) {
        return;
    }
    m_pNodes[node].visible = visible;
}

void zavRenderModel::HideSection(int node, int surface, bool hide) {
    if (m_pOwner == nullptr || !ValidNode(node) || surface < 0 || surface >= MAX_HIDDEN_SURFACES) {
        return;
    }
    // The surface is checked against the object shown now, but the bit belongs to the node, so it
    // stays set if the owner's variation changes later.
    const modelObject_s *object = ShownObject(node);
    if (object == nullptr || static_cast<unsigned>(surface) >= object->surfaces.Length()) {
        return;
    }
    // One bit per surface, so surface 3 is bit value 8; MAX_HIDDEN_SURFACES must not exceed 32 or
    // the shift would be undefined.
    const uint32_t bit = 1u << surface;
    if (hide) {
        m_pNodes[node].hiddenSurfaces |= bit;
    } else {
        m_pNodes[node].hiddenSurfaces &= ~bit;
    }
}

void zavRenderModel::AddTrailEffect(const zavStr &name, int node) {
    if (m_pOwner != nullptr) {
        m_pOwner->AddTrail(name, node);
    }
}

int zavRenderModel::GetNumAttachedTrails() const { return m_pOwner != nullptr ? m_pOwner->NumAttachedTrails() : 0; }

void zavRenderModel::RemoveTrailEffect() {
    if (m_pOwner != nullptr) {
        m_pOwner->RemoveAttachedTrails();
    }
}

// ---------------------------------------------------------------------------

zavRenderModelMorph::zavRenderModelMorph() = default;

// Only node 0 gets a matrix, straight from the owner's placement, as the key frames change the
// vertices and not the nodes.
void zavRenderModelMorph::UpdateNodeTransforms() {
    if (m_pOwner == nullptr || m_pModel == nullptr || m_pModel->Nodes().Length() == 0 || m_numNodes == 0) {
        return;
    }
    BuildTransform(m_pNodes[0].matrix);
}

// Too short a name leaves everything as it was, whereas an unusable model drops the current one.
// The animation name is ignored.
void zavRenderModelMorph::SetModel(const zavStr &model, const zavStr & /*anim*/) {
    if (model.Length() <= 1) {
        return;
    }
    zavHalvoModel *m = zavModelManager::Load(model.c_str(), true);
    // Node 0 holds the key frames: object 0 is drawn, so it must have a surface.
    const bool usable = m != nullptr && m->Nodes().Length() != 0 && m->Nodes()[0].objects.Length() != 0 &&
                        m->Nodes()[0].objects[0].surfaces.Length() != 0;
    if (!usable) {
        sys->Warning("zavRenderModelMorph::SetModel: %s is not a usable morph model\n", model.c_str());
        m_pModel = nullptr;
        return;
    }
    m_pModel = m;
    CopyModelBounds();
    // An existing record is kept, so texture, visibility and hidden surfaces survive a change of
    // morph model, unlike in the base class.
    if (m_numNodes == 0) {
        AllocNodes(1);
    }
}
