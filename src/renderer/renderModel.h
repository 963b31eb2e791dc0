// zavRenderModel: the drawable instance of a model that belongs to one owner
// (an actor of the game). It holds the shared model, one record per model
// node (world matrix, visibility, texture variant, hidden surfaces) and an
// occlusion query for the scene renderer. Each drawn frame UpdateNodeTransforms
// poses the nodes from the owner's animation: key-frame interpolation, the
// blend from the previous animation, root motion, head tracking and per-node
// rotation overrides. zavRenderModelMorph is the variant for morph models,
// whose vertices the model manager animates: only its root matrix is built.
//
//   auto *rm = static_cast<zavRenderModel *>(zavRTTI::CreateObject("zavRenderModel"));
//   rm->SetOwner(&myOwner);                          // what it reads each frame
//   rm->SetModel(zavStr("models/imp.bin"), zavStr("anims/imp.bin"));
//   rm->UpdateNodeTransforms();                      // once per drawn frame
//   const zavMatrix &head = rm->Node(3).matrix;
//   rm->Clear(); delete rm;
//
// The render model never sees the game: everything it reads of its owner goes
// through zavRenderModelOwner, which the game implements for its actors.
// Models come from outside: node indices, variants and surfaces are checked
// before use, and a damaged node tree can neither loop nor recurse without end.
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/object.h"
#include "framework/str.h"
#include "math/mathlib.h"
#include "renderer/modelManager.h"
#include "renderer/refPtr.h"
#include "rhi/rhiOcclusionQuery.h"

// The game's animation file entry; only its pointer is kept here.
struct animBlock_s;

// The owner's head tracking for one frame.
struct zavRenderHeadTrack {
    int minNode = 0;
    int maxNode = -1;
    const uint32_t *nodeFlags = nullptr;  // one HEAD_ word per node from minNode
    int numNodeFlags = 0;
    float bigHeadScale = 1.0f;
    float turn = 0.0f;  // radians
    float tilt = 0.0f;
    float blend = 0.0f;  // 0 no tracking .. 1 full
};

// The owner's animation state for one frame: the current animation's key
// frames and fraction, and, while blending, the previous animation's.
struct zavRenderAnimPose {
    int frame = 0;
    int nextFrame = 0;
    int numFrames = 0;         // of the current animation
    float deltaTime = 0.0f;    // fraction from frame to nextFrame
    bool hasPrevious = false;  // a previous animation exists
    int prevFrame = 0;
    int prevNextFrame = 0;
    float blendFactor = 0.0f;
    uint32_t flags = 0;  // ANIM_ bits
    uint32_t prevFlags = 0;
};

// What a render model reads of the object that owns it.
class zavRenderModelOwner {
public:
    // Bits of Flags(): the owner's own flag word.
    static constexpr uint32_t OWNER_DISABLED = 0x200;
    static constexpr uint32_t OWNER_STATIONARY = 0x10000;
    static constexpr uint32_t OWNER_ALLOWTINYENEMYCHEAT = 0x40000000;
    // Bits of CheatFlags().
    static constexpr uint32_t CHEAT_BIGHEADS = 0x1;
    static constexpr uint32_t CHEAT_TINYENEMIES = 0x2;
    // Bits of the animation state's flags.
    static constexpr uint32_t ANIM_BLEND = 0x1;
    static constexpr uint32_t ANIM_LOOP = 0x2;
    static constexpr uint32_t ANIM_ROOTMOTION = 0x10;
    // Bits of a head-tracking node word.
    static constexpr uint32_t HEAD_REVERSECONCAT = 0x1;
    static constexpr uint32_t HEAD_TURNFLIPDIR = 0x2;
    static constexpr uint32_t HEAD_TURNAXIS_X = 0x4;
    static constexpr uint32_t HEAD_TURNAXIS_Y = 0x8;
    static constexpr uint32_t HEAD_TURNAXIS_Z = 0x10;
    static constexpr uint32_t HEAD_TILTFLIPDIR = 0x20;
    static constexpr uint32_t HEAD_TILTAXIS_X = 0x40;
    static constexpr uint32_t HEAD_TILTAXIS_Y = 0x80;
    static constexpr uint32_t HEAD_TILTAXIS_Z = 0x100;

    virtual ~zavRenderModelOwner() = default;

    // Placement.
    virtual zavQuat Rotation() const = 0;
    virtual zavVec3 Origin() const = 0;
    // The running effect's scale while one is active, else the owner's scale.
    virtual zavVec3 Scale() const = 0;
    virtual uint32_t Flags() const = 0;
    virtual uint32_t CheatFlags() const = 0;
    // The squash-and-stretch value of an owner that has one (t = value / 60);
    // false for an owner that has none.
    virtual bool Deformation(float &value) const = 0;

    // The map placement: whether there is one, its texture variant (a signed
    // byte) and its activation number (an unsigned byte).
    virtual bool HasSpawnRecord() const = 0;
    virtual int SpawnTextureVariant() const = 0;
    virtual int SpawnActivation() const = 0;
    // Which variant of each node's objects is drawn.
    virtual int ModelVariation() const = 0;
    // False when the owner has no head tracking.
    virtual bool HeadTrack(zavRenderHeadTrack &out) const = 0;

    // The animation state; false when there is no current animation.
    virtual bool AnimPose(zavRenderAnimPose &out) const = 0;
    // A node's key-frame pose in the current (previous = false) or previous animation.
    virtual zavQuat AnimRotation(bool previous, int frame, int node) const = 0;
    virtual zavVec3 AnimTranslation(bool previous, int frame, int node) const = 0;

    // The animation file of that name, or null when it does not load.
    virtual animBlock_s *LoadAnimFile(const zavStr &name) = 0;
    // The id of the file's first animation; false when the file is not
    // loaded or has no animation.
    virtual bool FirstAnimId(const animBlock_s *file, int &id) const = 0;
    // Starts the file's first animation at the owner's animation speed.
    virtual void StartFirstAnim(const animBlock_s *file, uint32_t animFlags) = 0;

    // Trails attached to the owner.
    virtual void AddTrail(const zavStr &name, int node) = 0;
    virtual int NumAttachedTrails() const = 0;
    virtual void RemoveAttachedTrails() = 0;
};

struct renderNode_s {
    zavQuat rotation;  // per-node override, identity by default
    zavMatrix matrix;  // world matrix after UpdateNodeTransforms
    bool visible;
    int32_t textureVariant;   // -1 for the default
    uint32_t hiddenSurfaces;  // bit s hides surface s of the shown object
};

class zavRenderModel : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavRenderModel);

public:
    static constexpr int MAX_HIDDEN_SURFACES = 32;

    // Creates the occlusion query.
    zavRenderModel();
    // Frees the node records; releases the model and the query.
    ~zavRenderModel() override;

    // Poses every node from the owner (nothing without an owner or a model
    // with nodes). Once per drawn frame.
    virtual void UpdateNodeTransforms();
    // Frees the node records, releases the model and the query (before deletion).
    virtual void Clear();
    // The root matrix from the owner: rotation turned a half turn about z,
    // scaled, at origin + offset.
    virtual void BuildTransform(zavMatrix &out) const;
    // Loads the model (a name of one character or less keeps the previous
    // one), makes its node records and starts the animation file's first
    // animation on the owner.
    virtual void SetModel(const zavStr &model, const zavStr &anim);
    // Per-node rotation overrides; a node outside the model is ignored.
    virtual void SetNodeQuaternion(int node, const zavQuat &q);
    // angle in radians about (x, y, z) as given (not normalised).
    virtual void SetNodeRotation(int node, float angle, float x, float y, float z);

    // Node n's matrix from parent, then its children's; called for node 0.
    void ComputeNodeTransform(int node, const zavMatrix &parent);

    // Script methods (zRenderModel); out-of-range nodes or surfaces do nothing.
    void SetTexture(int node, int texture);
    void SetVisibility(int node, bool visible);
    void HideSection(int node, int surface, bool hide);
    void AddTrailEffect(const zavStr &name, int node);
    int GetNumAttachedTrails() const;
    void RemoveTrailEffect();

    void SetOwner(zavRenderModelOwner *owner) { m_pOwner = owner; }
    zavRenderModelOwner *Owner() const { return m_pOwner; }
    zavHalvoModel *Model() const { return m_pModel; }
    zavRHIOcclusionQuery *OcclusionQuery() const { return m_pQuery; }
    animBlock_s *InitialAnim() const { return m_pInitialAnim; }
    const float *Bounds() const { return m_bounds; }
    zavVec3 &Offset() { return m_offset; }
    int NumNodes() const { return m_numNodes; }
    renderNode_s &Node(int n);
    const renderNode_s &Node(int n) const;
    // The object node n shows for the owner's model variation; null when
    // there is none.
    const modelObject_s *ShownObject(int node) const;

protected:
    // Frees and remakes count records with their first values.
    void AllocNodes(int count);
    void FreeNodes();
    void CopyModelBounds();
    bool ValidNode(int node) const { return node >= 0 && node < m_numNodes; }

    zavRenderModelOwner *m_pOwner = nullptr;
    float m_bounds[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    zavRefPtr<zavRHIOcclusionQuery> m_pQuery;
    zavRefPtr<zavHalvoModel> m_pModel;
    renderNode_s *m_pNodes = nullptr;  // "static" heap
    int m_numNodes = 0;
    int32_t *m_pWalk = nullptr;  // node walk: a stack of two words per node, then a mark per node
    animBlock_s *m_pInitialAnim = nullptr;
    zavVec3 m_offset;
};

class zavRenderModelMorph : public zavRenderModel {
    ZAV_CLASS_PROTOTYPE(zavRenderModelMorph);

public:
    zavRenderModelMorph();

    // Only node record 0, with the root matrix.
    void UpdateNodeTransforms() override;
    // Loads the model as a morph model; the animation name is not used. A
    // model without node 0, object 0 or surface 0 is refused (a warning) and
    // nothing is held.
    void SetModel(const zavStr &model, const zavStr &anim) override;

    // Kept for the scene renderer; nothing here reads them.
    int32_t m_morphTicks = 8;
    float m_morphTime = 0.0f;
    int32_t m_morphFrame = 1;
};
