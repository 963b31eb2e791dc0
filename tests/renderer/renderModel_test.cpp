// Render models against a fake owner: model and node records, the initial
// animation, the root matrix, posing from animation (interpolation, blend,
// root motion, head tracking, big heads), per-node overrides, the script
// methods, the morph variant and damaged node trees.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakeRHI.h"
#include "framework/memHeap.h"
#include "math/mathlib.h"
#include "renderer/modelManager.h"
#include "renderer/renderModel.h"
#include "rendererFixtures.h"
#include "support/fakeRHIResources.h"
#include "writers/modelWriter.h"

namespace {

using owner_t = zavRenderModelOwner;

// One animation for the fake owner: rotation and translation per frame and node.
struct fakeAnim {
    // Rows may be shorter than the model's node count, and the whole table may be empty. R and T
    // fill the gaps with the identity and the zero vector, so a test lists just the nodes it cares
    // about.
    std::vector<std::vector<zavQuat>> rot;  // [frame][node]
    std::vector<std::vector<zavVec3>> tr;

    zavQuat R(int frame, int node) const {
        if (rot.empty()) {
            return zavQuat();
        }
        // Clamps the frame instead of failing: with one row, frames -1, 0 and 5 all read row 0.
        // The clamp runs after the empty check, because with no rows the upper bound would be -1
        // and the index would wrap to a huge size_t.
        frame = frame < 0 ? 0 : (frame >= static_cast<int>(rot.size()) ? static_cast<int>(rot.size()) - 1 : frame);
        const auto &f = rot[static_cast<size_t>(frame)];
        return node >= 0 && node < static_cast<int>(f.size()) ? f[static_cast<size_t>(node)] : zavQuat();
    }
    zavVec3 T(int frame, int node) const {
        if (tr.empty()) {
            return zavVec3(0, 0, 0);
        }
        // Same clamp as in R. The node index is treated differently: one past the end of the row
        // gives the zero vector, not the last node's value.
        frame = frame < 0 ? 0 : (frame >= static_cast<int>(tr.size()) ? static_cast<int>(tr.size()) - 1 : frame);
        const auto &f = tr[static_cast<size_t>(frame)];
        return node >= 0 && node < static_cast<int>(f.size()) ? f[static_cast<size_t>(node)] : zavVec3(0, 0, 0);
    }
};

// Everything the render model reads, as plain fields.
class FakeOwner : public zavRenderModelOwner {
public:
    zavQuat Rotation() const override { return rotation; }
    zavVec3 Origin() const override { return origin; }
    zavVec3 Scale() const override { return scale; }
    uint32_t Flags() const override { return flags; }
    uint32_t CheatFlags() const override { return cheats; }
    // The value is written even when the answer is false. That lets a test set deformation 30 on a
    // non-AI owner and check that the render model goes by the return value, not by the number.
    bool Deformation(float &value) const override {
        value = deformation;
        return isAI;
    }
    bool HasSpawnRecord() const override { return hasRecord; }
    int SpawnTextureVariant() const override { return recordTexture; }
    int SpawnActivation() const override { return recordActivation; }
    int ModelVariation() const override { return variation; }
    // Copies the scalar fields and then points out.nodeFlags into headFlags. The pointer holds
    // until that vector is next changed, so tests assign headFlags between calls to
    // UpdateNodeTransforms. Any flag pointer set in head itself is overwritten here.
    bool HeadTrack(zavRenderHeadTrack &out) const override {
        if (!hasHead) {
            return false;
        }
        out = head;
        out.nodeFlags = headFlags.data();
        out.numNodeFlags = static_cast<int>(headFlags.size());
        return true;
    }
    // The pose is copied out whether or not there is an animation, so with hasAnim false the
    // caller still receives filled frame numbers and has to heed the result.
    bool AnimPose(zavRenderAnimPose &out) const override {
        out = pose;
        return hasAnim;
    }
    // Logs the node for reads of the current animation only, which keeps blending from disturbing
    // the counts. AnimTranslation logs nothing, so asked holds one entry per rotation read; the
    // loop test counts on that.
    zavQuat AnimRotation(bool previous, int frame, int node) const override {
        if (!previous) {
            asked.push_back(node);
        }
        return (previous ? prev : cur).R(frame, node);
    }
    zavVec3 AnimTranslation(bool previous, int frame, int node) const override {
        return (previous ? prev : cur).T(frame, node);
    }
    // The name is logged before the outcome is decided, so a failed load still shows in
    // loadedNames and can be told apart from a load that was not asked for.
    animBlock_s *LoadAnimFile(const zavStr &name) override {
        loadedNames.push_back(name.c_str());
        return fileLoads ? file : nullptr;
    }
    // Checks that the caller hands back the very token LoadAnimFile gave out. The id is filled in
    // even when the file has no animation, so the return value alone says whether it counts.
    bool FirstAnimId(const animBlock_s *f, int &id) const override {
        EXPECT_EQ(f, file);
        id = firstId;
        return fileHasAnim;
    }
    void StartFirstAnim(const animBlock_s *f, uint32_t animFlags) override {
        EXPECT_EQ(f, file);
        started.push_back(animFlags);
    }
    void AddTrail(const zavStr &name, int node) override {
        trails.push_back(std::string(name.c_str()) + "@" + std::to_string(node));
    }
    int NumAttachedTrails() const override { return static_cast<int>(trails.size()); }
    void RemoveAttachedTrails() override { trails.clear(); }

    zavQuat rotation;
    zavVec3 origin{0, 0, 0};
    zavVec3 scale{1, 1, 1};
    uint32_t flags = 0;
    uint32_t cheats = 0;
    bool isAI = false;
    float deformation = 0;
    bool hasRecord = false;
    int recordTexture = 0;
    int recordActivation = 0;
    int variation = 0;
    bool hasHead = false;
    zavRenderHeadTrack head;
    std::vector<uint32_t> headFlags;
    bool hasAnim = false;
    zavRenderAnimPose pose;
    fakeAnim cur, prev;
    // The animation file: any non-null token serves.
    animBlock_s *file = reinterpret_cast<animBlock_s *>(&fileToken);
    // Its address alone is used, never its contents: file points at it, and casting the address of
    // a member declared later is fine because nothing is read through it.
    int fileToken = 0;
    bool fileLoads = true;
    bool fileHasAnim = true;
    int firstId = 0;
    std::vector<std::string> loadedNames;
    std::vector<uint32_t> started;
    std::vector<std::string> trails;
    // The nodes whose pose was read from the current animation, in order.
    mutable std::vector<int> asked;
};

// A query the fake rendering interface hands out, so that its life shows.
class QueryRHI : public FakeRHI {
public:
    // The query is linked into queries while it lives, so queries.Num() counts live queries: 1
    // after a render model is constructed, 0 after Clear.
    zavRHIOcclusionQuery *CreateOcclusionQuery() override { return new zavFakeRHIOcclusionQuery(queries); }
    zavLinkList<zavRefResource> queries;
};

// Plain row-major a x b (a applies first with row vectors).
zavMatrix MatMul(const zavMatrix &a, const zavMatrix &b) {
    zavMatrix r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float s = 0;
            for (int k = 0; k < 4; k++) {
                // Indices are row * 4 + column, so entry (i, j) is row i of a against column j of
                // b. With row vectors a child's world matrix is therefore MatMul(local, parent),
                // the order used throughout these tests.
                s += a.m[i * 4 + k] * b.m[k * 4 + j];
            }
            r.m[i * 4 + j] = s;
        }
    }
    return r;
}

// Rotation matrix of a quaternion, written out (rows as the engine's).
zavMatrix QuatMatrix(const zavQuat &q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Starts as the identity, and the loops below fill only the upper 3x3 block. The last row and
    // column keep their 0, 0, 0, 1, so the result can be multiplied as a full transform.
    zavMatrix r;
    // Uses the form with squares on the diagonal rather than 1 - 2(...), so a quaternion that is
    // not of unit length scales the matrix by its squared length: (0, 0, 0, 2) gives 4 on the
    // diagonal. The two forms agree only at length 1.
    const float rows[3][3] = {{w * w + x * x - y * y - z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y},
                              {2 * x * y + 2 * w * z, w * w - x * x + y * y - z * z, 2 * y * z - 2 * w * x},
                              {2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, w * w - x * x - y * y + z * z}};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            r.m[i * 4 + j] = rows[i][j];
        }
    }
    return r;
}

// Takes the matrix by value and sets its last row, entries 12 to 14, where row vectors keep the
// translation. It replaces what was there and does not add to it, so it suits local matrices that
// have no offset yet.
zavMatrix Translated(zavMatrix m, const zavVec3 &t) {
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

// A turn about z: the quaternion (0, 0, sin(a/2), cos(a/2)).
zavQuat ZTurn(float a) { return zavQuat(0, 0, std::sin(a / 2), std::cos(a / 2)); }
// A turn about x. Mixed with ZTurn it gives pairs that do not commute, which is what makes a wrong
// multiplication order visible in the override and head tests.
zavQuat XTurn(float a) { return zavQuat(std::sin(a / 2), 0, 0, std::cos(a / 2)); }

// The Hamilton product a b, written out.
zavQuat HamiltonProduct(const zavQuat &a, const zavQuat &b) {
    // QuatMatrix of a b equals MatMul(QuatMatrix(a), QuatMatrix(b)), so with row vectors a applies
    // first, as in MatMul. Swapping the arguments changes the result unless both turns share an
    // axis.
    return zavQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                   a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Compares entry by entry and names the entry in the message: 0 to 2, 4 to 6 and 8 to 10 are
// rotation and scale, 12 to 14 translation.
void ExpectMatrixNear(const zavMatrix &got, const zavMatrix &want, float tol = 1e-4f) {
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(got.m[i], want.m[i], tol) << "entry " << i;
    }
}

// Compares components, so q and -q count as different even though they are the same rotation.
// SetNodeRotationWrapsTheAngle depends on this strictness.
void ExpectQuatNear(const zavQuat &got, const zavQuat &want, float tol = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

// Node 0 -> 1 -> 2, node 0 also -> 3; node 0 has three variants and two
// objects (the second with three surfaces).
writtenModel_s ChainModel() {
    // The uneven shape is used by the tests: node 3 hangs from node 0 and not from the end of the
    // chain, variant 7 points past node 0's two objects, and those objects hold one and three
    // surfaces. Changing any of these invalidates the tables in HideSectionFollowsTheShownObject.
    writtenModel_s m;
    m.nodes.resize(4);
    m.nodes[0].children = {1, 3};
    m.nodes[0].variants = {0, 1, 7};
    m.nodes[0].objects = {writtenObject_s{{TriangleSurface("models/rm/a")}},
                          writtenObject_s{{TriangleSurface("models/rm/b"), TriangleSurface("models/rm/c"),
                                           TriangleSurface("models/rm/d")}}};
    m.nodes[1].children = {2};
    m.nodes[1].objects = {writtenObject_s{{TriangleSurface("models/rm/e")}}};
    m.nodes[2].objects = {writtenObject_s{{TriangleSurface("models/rm/f")}}};
    m.nodes[3].objects = {writtenObject_s{{TriangleSurface("models/rm/g")}}};
    return m;
}

// Fixture shared by all tests here. Members are destroyed in reverse order, so the render models
// would go before the paks, the owner they point to and the rendering interface that made their
// queries. Keep models last and rhi first when adding members.
class RenderModel : public ::testing::Test {
protected:
    // The game registers these at its start-up; the renderer's tests do it here.
    RenderModel() {
        zavRTTI::Register(&zavRenderModel::Type);
        zavRTTI::Register(&zavRenderModelMorph::Type);
    }
    ~RenderModel() override {
        // The order matters: each render model holds a reference on its model, so they must go
        // before PurgeUnused can drop the cached models. Their occlusion queries die with them,
        // which the last check confirms for every test, including those that do not look at
        // queries.
        models.clear();
        zavModelManager::PurgeUnused();
        EXPECT_EQ(rhi.queries.Num(), 0);
    }

    // Mounts a model file under a name no other test uses.
    std::string Mount(const std::string &bytes) {
        // Static, so the count runs on across tests in the process: models/rm/test0.bin, then
        // test1.bin and so on. The model manager caches by name, and a reused name could return an
        // earlier test's model instead of the new bytes.
        static int s_count = 0;
        const std::string name = "models/rm/test" + std::to_string(s_count++) + ".bin";
        paks.emplace_back(new MountedPak({{name, bytes}}));
        EXPECT_TRUE(paks.back()->ok);
        return name;
    }

    // Creates by class name, as the engine does, and hands ownership to models. The cast requires
    // cls to name zavRenderModel or a class derived from it. The returned pointer stays good when
    // models grows, since the vector moves only the unique_ptrs.
    zavRenderModel *Make(const char *cls = "zavRenderModel") {
        zavObject *o = zavRTTI::CreateObject(cls);
        EXPECT_NE(o, nullptr);
        models.emplace_back(static_cast<zavRenderModel *>(o));
        return models.back().get();
    }

    // A render model of the chain model owned by owner.
    zavRenderModel *Chain(const char *anim = "") {
        // The owner must be set before SetModel: without one the model is taken but no node
        // records are made, and the node count check below would fail.
        zavRenderModel *rm = Make();
        rm->SetOwner(&owner);
        rm->SetModel(zavStr(Mount(WriteModel(ChainModel())).c_str()), zavStr(anim));
        EXPECT_EQ(rm->NumNodes(), 4);
        return rm;
    }

    // Computes the root afresh from the owner's present fields and the offset. Call it after the
    // last change to the owner, or it will not match the matrices that UpdateNodeTransforms made.
    zavMatrix Root(zavRenderModel *rm) {
        zavMatrix m;
        rm->BuildTransform(m);
        return m;
    }

    QueryRHI rhi;
    FakeOwner owner;
    std::vector<std::unique_ptr<MountedPak>> paks;
    std::vector<std::unique_ptr<zavRenderModel>> models;
};

// ---- classes, construction, SetModel ----

TEST_F(RenderModel, ClassesAreCreatedByName) {
    zavRenderModel *a = Make("zavRenderModel");
    zavRenderModel *b = Make("zavRenderModelMorph");
    EXPECT_STREQ(a->GetClassName(), "zavRenderModel");
    EXPECT_STREQ(b->GetClassName(), "zavRenderModelMorph");
    EXPECT_TRUE(b->InstanceOf(&zavRenderModel::Type));
    EXPECT_FALSE(a->InstanceOf(&zavRenderModelMorph::Type));
    // The downcast is valid because b was created as the morph class, which the name check above
    // has shown. The values read next are the state of a morph that has not yet been given a
    // model.
    auto *morph = static_cast<zavRenderModelMorph *>(b);
    EXPECT_EQ(morph->m_morphTicks, 8);
    EXPECT_EQ(morph->m_morphTime, 0.0f);
    EXPECT_EQ(morph->m_morphFrame, 1);
}

TEST_F(RenderModel, ConstructionHoldsAQueryAndNoModel) {
    zavRenderModel *rm = Make();
    EXPECT_NE(rm->OcclusionQuery(), nullptr);
    EXPECT_EQ(rhi.queries.Num(), 1);
    EXPECT_EQ(rm->Model(), nullptr);
    EXPECT_EQ(rm->NumNodes(), 0);
    // Minimums above maximums: an inverted box that contains no point, so any real bounds merged
    // into it by min and max replace it outright.
    const float want[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(rm->Bounds()[i], want[i]);
    }
    EXPECT_EQ(rm->Offset(), zavVec3(0, 0, 0));
}

TEST_F(RenderModel, ClearReleasesModelQueryAndRecords) {
    zavRenderModel *rm = Chain();
    // Kept as a plain pointer with no reference of its own. It may still be read after Clear
    // because the cache's reference keeps the model alive, which is why the count then is 1 and
    // not 0.
    zavHalvoModel *model = rm->Model();
    EXPECT_EQ(model->RefCount(), 2);  // the cache's and ours
    rm->Clear();
    EXPECT_EQ(model->RefCount(), 1);
    EXPECT_EQ(rm->Model(), nullptr);
    EXPECT_EQ(rm->OcclusionQuery(), nullptr);
    EXPECT_EQ(rhi.queries.Num(), 0);
    EXPECT_EQ(rm->NumNodes(), 0);
    rm->UpdateNodeTransforms();  // nothing to pose, no crash
}

TEST_F(RenderModel, SetModelMakesOneRecordPerNode) {
    owner.hasRecord = true;
    owner.recordTexture = 3;
    zavRenderModel *rm = Make();
    rm->SetOwner(&owner);
    // Set before SetModel so that the zero offset checked at the end shows a reset and not just
    // the starting value. The morph variant behaves differently and keeps its offset.
    rm->Offset() = zavVec3(1, 2, 3);
    rm->SetModel(zavStr(Mount(WriteModel(ChainModel())).c_str()), zavStr(""));
    ASSERT_EQ(rm->NumNodes(), 4);
    for (int n = 0; n < 4; n++) {
        const renderNode_s &r = rm->Node(n);
        EXPECT_EQ(r.rotation, zavQuat(0, 0, 0, 1));
        EXPECT_EQ(r.matrix, zavMatrix());
        EXPECT_TRUE(r.visible);
        EXPECT_EQ(r.textureVariant, 2);
        EXPECT_EQ(r.hiddenSurfaces, 0u);
    }
    const float want[6] = {-1, -2, -3, 4, 5, 6};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(rm->Bounds()[i], want[i]);
    }
    EXPECT_EQ(rm->Offset(), zavVec3(0, 0, 0));
    // An empty animation name asks the owner for no file at all, hence neither a logged name nor
    // an initial animation.
    EXPECT_TRUE(owner.loadedNames.empty());
    EXPECT_EQ(rm->InitialAnim(), nullptr);
}

TEST_F(RenderModel, TextureVariantFromTheSpawnRecord) {
    struct testCase {
        bool hasRecord;
        // Fed to the fake as SpawnTextureVariant. The stored variant is this value minus one, so 3
        // gives 2 and 127 gives 126, while 0 and a missing record both end at -1. Negative values
        // are not clamped: -5 gives -6, unlike SetTexture, which turns -5 into -1.
        int byte137;
        int want;
    };
    const testCase cases[] = {{false, 9, -1}, {true, 0, -1},  {true, 1, 0},
                              {true, 3, 2},   {true, -5, -6}, {true, 127, 126}};
    const std::string name = Mount(WriteModel(ChainModel()));
    for (const testCase &c : cases) {
        owner.hasRecord = c.hasRecord;
        owner.recordTexture = c.byte137;
        zavRenderModel *rm = Make();
        rm->SetOwner(&owner);
        rm->SetModel(zavStr(name.c_str()), zavStr(""));
        ASSERT_EQ(rm->NumNodes(), 4);
        EXPECT_EQ(rm->Node(3).textureVariant, c.want) << c.hasRecord << " " << c.byte137;
    }
}

TEST_F(RenderModel, ShortNamesKeepThePreviousModel) {
    zavRenderModel *rm = Chain();
    zavHalvoModel *model = rm->Model();
    rm->SetNodeQuaternion(1, ZTurn(1));
    // Names of zero or one character are not looked up, so the model pointer stays. SetModel still
    // goes on to rebuild the records, which loses the turn given to node 1 above.
    for (const char *name : {"", "x"}) {
        rm->SetModel(zavStr(name), zavStr(""));
        EXPECT_EQ(rm->Model(), model);
        // The records are made anew all the same.
        EXPECT_EQ(rm->Node(1).rotation, zavQuat(0, 0, 0, 1));
    }
}

TEST_F(RenderModel, MissingModelHoldsNothingAndKeepsTheRecords) {
    zavRenderModel *rm = Chain();
    rm->SetNodeQuaternion(2, ZTurn(1));
    // A failed load drops the old model but returns before the records are touched and before the
    // animation is asked for. The records then outlast their model, so NumNodes() being 4 does not
    // mean that Model() is non-null.
    rm->SetModel(zavStr("models/rm/missing.bin"), zavStr("anims/x.bin"));
    EXPECT_EQ(rm->Model(), nullptr);
    EXPECT_EQ(rm->NumNodes(), 4);
    EXPECT_EQ(rm->Node(2).rotation, ZTurn(1));
    EXPECT_TRUE(owner.loadedNames.empty());
    rm->UpdateNodeTransforms();  // no model: nothing posed
    // Still the identity, since no pose was made before the model went away. The check would catch
    // a pass that walked the leftover records without a model.
    EXPECT_EQ(rm->Node(0).matrix, zavMatrix());

    // The second request gets the empty cached model: no nodes, no records.
    rm->SetModel(zavStr("models/rm/missing.bin"), zavStr(""));
    ASSERT_NE(rm->Model(), nullptr);
    EXPECT_EQ(rm->NumNodes(), 0);
    rm->UpdateNodeTransforms();
}

TEST_F(RenderModel, WithoutAnOwnerNoRecordsAreMade) {
    zavRenderModel *rm = Make();
    // With no owner the model is still taken, but everything that needs one is skipped: records,
    // bounds and the initial animation. The bounds keep their inverted starting box.
    rm->SetModel(zavStr(Mount(WriteModel(ChainModel())).c_str()), zavStr("anims/a.bin"));
    EXPECT_NE(rm->Model(), nullptr);
    EXPECT_EQ(rm->NumNodes(), 0);
    const float want[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    EXPECT_EQ(rm->Bounds()[0], want[0]);
    rm->UpdateNodeTransforms();
    // With neither records nor an owner, calls that take a node or ask about trails must return
    // quietly, and the trail count falls back to 0.
    rm->HideSection(0, 0, true);
    EXPECT_EQ(rm->GetNumAttachedTrails(), 0);
}

TEST_F(RenderModel, InitialAnimationStart) {
    // Looping is requested for every animation that starts. Root motion is added only when there
    // is a spawn record, its activation is not zero and the first animation's id is not negative:
    // activation 1 or 255 with id 0 or 3 adds it, activation 2 with id -1 does not.
    constexpr uint32_t LOOP = owner_t::ANIM_LOOP;
    constexpr uint32_t ROOT = owner_t::ANIM_LOOP | owner_t::ANIM_ROOTMOTION;
    struct testCase {
        const char *what;
        bool loads, hasAnim, disabled;
        int firstId;
        bool hasRecord;
        int activation;
        std::vector<uint32_t> started;
        // Whether InitialAnim() returns the file afterwards. A file that loads is kept even if
        // nothing starts, be it that it has no first animation or that the owner is disabled; only
        // a failed load leaves null.
        bool keepsFile;
    };
    const testCase cases[] = {
        {"plain loop", true, true, false, 0, false, 0, {LOOP}, true},
        {"record, activation 0", true, true, false, 5, true, 0, {LOOP}, true},
        {"record, activation 1", true, true, false, 0, true, 1, {ROOT}, true},
        {"record, activation 255", true, true, false, 3, true, 255, {ROOT}, true},
        {"negative id", true, true, false, -1, true, 2, {LOOP}, true},
        {"disabled owner", true, true, true, 0, true, 1, {}, true},
        {"file not loaded", true, false, false, 0, false, 0, {}, true},
        {"file missing", false, true, false, 0, false, 0, {}, false},
    };
    const std::string name = Mount(WriteModel(ChainModel()));
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        owner.fileLoads = c.loads;
        owner.fileHasAnim = c.hasAnim;
        owner.flags = c.disabled ? owner_t::OWNER_DISABLED : 0;
        owner.firstId = c.firstId;
        owner.hasRecord = c.hasRecord;
        owner.recordActivation = c.activation;
        // One owner serves all the cases, so both logs are emptied before each. Without this the
        // second case would compare against two entries.
        owner.started.clear();
        owner.loadedNames.clear();
        zavRenderModel *rm = Make();
        rm->SetOwner(&owner);
        rm->SetModel(zavStr(name.c_str()), zavStr("anims/walker.bin"));
        EXPECT_EQ(owner.loadedNames, std::vector<std::string>{"anims/walker.bin"});
        EXPECT_EQ(owner.started, c.started);
        EXPECT_EQ(rm->InitialAnim(), c.keepsFile ? owner.file : nullptr);
    }
}

// ---- root matrix ----

TEST_F(RenderModel, BuildTransformTurnsScalesAndPlaces) {
    zavRenderModel *rm = Chain();
    const float yaw = 0.7f;
    owner.rotation = ZTurn(yaw);
    owner.scale = zavVec3(1, 2, 3);
    owner.origin = zavVec3(10, 20, 30);
    rm->Offset() = zavVec3(1, 1, -1);
    const zavMatrix m = Root(rm);

    // The same float value of pi is used for both functions, and its sine is tiny but not exactly
    // zero. Building the half turn from these results, not from -1 and 0, keeps the expected
    // matrix within the tight 1e-6 tolerance.
    const float c = std::cos(3.1415927f), s = std::sin(3.1415927f);
    zavMatrix rz;
    rz.m[0] = c;
    rz.m[1] = s;
    rz.m[4] = -s;
    rz.m[5] = c;
    zavMatrix want = MatMul(rz, QuatMatrix(owner.rotation));
    const float sc[3] = {1, 2, 3};
    for (int r = 0; r < 3; r++) {
        for (int k = 0; k < 3; k++) {
            // Scales whole rows: row r is the image of the model's axis r, so the scale acts in
            // model space before the turn. Scaling columns instead would stretch along world axes
            // and differ for any yaw that is not a multiple of a right angle.
            want.m[r * 4 + k] *= sc[r];
        }
    }
    // The offset is added to the origin without being turned or scaled: (10, 20, 30) + (1, 1, -1)
    // = (11, 21, 29).
    want = Translated(want, zavVec3(11, 21, 29));
    ExpectMatrixNear(m, want, 1e-6f);
    // A half turn about z on top of the owner's turn.
    EXPECT_NEAR(m.m[0], -std::cos(yaw), 1e-5f);
    EXPECT_NEAR(m.m[1], std::sin(yaw), 1e-5f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST_F(RenderModel, RotationIsNotNormalised) {
    zavRenderModel *rm = Chain();
    owner.rotation = zavQuat(0, 0, 0, 2);  // length 2: scales by 4
    const zavMatrix m = Root(rm);
    // The squared length 4 appears on both entries; the minus sign here comes from the half turn
    // about z, which leaves entry 10 positive.
    EXPECT_NEAR(m.m[0], -4.0f, 1e-5f);
    EXPECT_NEAR(m.m[10], 4.0f, 1e-5f);
}

TEST_F(RenderModel, TinyEnemiesAndDeformationScale) {
    struct testCase {
        const char *what;
        uint32_t cheats, flags;
        bool ai;
        float deformation;
        // The wanted values follow t = deformation / 60, with x and y multiplied by 1 + t * t / 2
        // and z by 1 - t * t. For 30, t = 0.5 gives factors 1.125 and 0.75, so (1, 2, 4) becomes
        // (1.125, 2.25, 3). Tiny multiplies by 0.4 first: z goes 4, 1.6, 1.2.
        zavVec3 wantScale;  // applied to a scale of (1, 2, 4)
    };
    // Both bits are needed, the global cheat and the owner's permission; the table tries each
    // alone to show that neither shrinks the model by itself.
    const uint32_t tiny = owner_t::CHEAT_TINYENEMIES, allow = owner_t::OWNER_ALLOWTINYENEMYCHEAT;
    const testCase cases[] = {
        {"none", 0, 0, false, 0, {1, 2, 4}},
        {"cheat, actor not allowed", tiny, 0, false, 0, {1, 2, 4}},
        {"allowed, cheat off", 0, allow, false, 0, {1, 2, 4}},
        {"tiny", tiny, allow, false, 0, {0.4f, 0.8f, 1.6f}},
        {"bigheads does not shrink", owner_t::CHEAT_BIGHEADS, allow, false, 0, {1, 2, 4}},
        {"deformation 30 (t = 0.5)", 0, 0, true, 30, {1.125f, 2.25f, 3.0f}},
        {"deformation -60 (t = -1)", 0, 0, true, -60, {1.5f, 3.0f, 0.0f}},
        {"non-AI deformation ignored", 0, 0, false, 30, {1, 2, 4}},
        {"tiny then deformation", tiny, allow, true, 30, {0.45f, 0.9f, 1.2f}},
    };
    zavRenderModel *rm = Chain();
    owner.scale = zavVec3(1, 2, 4);
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        owner.cheats = c.cheats;
        owner.flags = c.flags;
        owner.isAI = c.ai;
        owner.deformation = c.deformation;
        const zavMatrix m = Root(rm);
        // Identity rotation turned a half turn: diagonal (-1, -1, 1) times the scale.
        EXPECT_NEAR(m.m[0], -c.wantScale.x, 1e-5f);
        EXPECT_NEAR(m.m[5], -c.wantScale.y, 1e-5f);
        EXPECT_NEAR(m.m[10], c.wantScale.z, 1e-5f);
    }
}

// ---- posing ----

TEST_F(RenderModel, NoAnimationGivesEveryNodeTheRoot) {
    zavRenderModel *rm = Chain();
    owner.rotation = ZTurn(0.3f);
    owner.origin = zavVec3(5, 6, 7);
    rm->SetNodeQuaternion(1, XTurn(1.0f));  // overrides need an animation
    // An animation counts only while frame < numFrames. Frame 10 of 10 and frame 0 of 0 are both
    // out of range and are handled just like having no animation.
    struct testCase {
        const char *what;
        bool hasAnim;
        int frame, numFrames;
    };
    const testCase cases[] = {
        {"no animation", false, 0, 10}, {"frame at the end", true, 10, 10}, {"no frames", true, 0, 0}};
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        owner.hasAnim = c.hasAnim;
        owner.pose.frame = c.frame;
        owner.pose.numFrames = c.numFrames;
        rm->UpdateNodeTransforms();
        // The comparison below is exact, with no tolerance: without an animation each node carries
        // the root matrix itself, and neither the parent chain nor the override on node 1 is
        // multiplied in.
        const zavMatrix root = Root(rm);
        for (int n = 0; n < 4; n++) {
            EXPECT_EQ(rm->Node(n).matrix, root) << "node " << n;
        }
    }
}

TEST_F(RenderModel, InterpolatesBetweenKeyFramesDownTheTree) {
    zavRenderModel *rm = Chain();
    owner.hasAnim = true;
    owner.pose.frame = 1;
    owner.pose.nextFrame = 2;
    owner.pose.numFrames = 3;
    // A quarter of the way from frame 1 to frame 2. Node 0 moves from (0, 0, 8) to (4, 4, 12) and
    // lands on (1, 1, 9); node 1 goes from x = 10 to 20 and lands on 12.5.
    owner.pose.deltaTime = 0.25f;
    owner.origin = zavVec3(100, 0, 0);
    owner.cur.rot = {{zavQuat(), zavQuat(), zavQuat(), zavQuat()},
                     {ZTurn(0.0f), ZTurn(0.4f), ZTurn(1.0f), zavQuat()},
                     {ZTurn(0.8f), ZTurn(0.8f), ZTurn(1.0f), zavQuat()}};
    owner.cur.tr = {{},
                    {zavVec3(0, 0, 8), zavVec3(10, 0, 0), zavVec3(0, 5, 0), zavVec3(1, 1, 1)},
                    {zavVec3(4, 4, 12), zavVec3(20, 0, 0), zavVec3(0, 5, 0), zavVec3(1, 1, 1)}};
    rm->UpdateNodeTransforms();

    const zavMatrix root = Root(rm);
    // Rotations follow the math library's slerp.
    const zavMatrix l0 = Translated(QuatMatrix(ZTurn(0.0f).Slerp(ZTurn(0.8f), 0.25f)), zavVec3(1, 1, 9));
    // Each world matrix is the node's local one times its parent's world matrix, so the origin of
    // 100 enters once, through the root. Node 3 is checked against w0 because its parent is node
    // 0, although it comes after node 2 in the array.
    const zavMatrix w0 = MatMul(l0, root);
    ExpectMatrixNear(rm->Node(0).matrix, w0);
    const zavMatrix l1 = Translated(QuatMatrix(ZTurn(0.4f).Slerp(ZTurn(0.8f), 0.25f)), zavVec3(12.5f, 0, 0));
    const zavMatrix w1 = MatMul(l1, w0);
    ExpectMatrixNear(rm->Node(1).matrix, w1);
    const zavMatrix w2 = MatMul(Translated(QuatMatrix(ZTurn(1.0f)), zavVec3(0, 5, 0)), w1);
    ExpectMatrixNear(rm->Node(2).matrix, w2);
    ExpectMatrixNear(rm->Node(3).matrix, MatMul(Translated(zavMatrix(), zavVec3(1, 1, 1)), w0));
}

TEST_F(RenderModel, NodeOverrideAppliesBeforeTheAnimation) {
    zavRenderModel *rm = Chain();
    owner.hasAnim = true;
    owner.pose.numFrames = 2;
    owner.pose.nextFrame = 1;
    owner.cur.rot = {{zavQuat(), ZTurn(0.5f)}, {zavQuat(), ZTurn(0.5f)}};
    // The override multiplies the animated turn and does not replace it. The x turn stands on the
    // left in the expected product, so with row vectors it acts first; the two turns are about
    // different axes, so the reverse order would fail.
    rm->SetNodeQuaternion(1, XTurn(0.9f));
    rm->UpdateNodeTransforms();
    const zavMatrix w0 = Root(rm);
    ExpectMatrixNear(rm->Node(1).matrix, MatMul(MatMul(QuatMatrix(XTurn(0.9f)), QuatMatrix(ZTurn(0.5f))), w0));
}

TEST_F(RenderModel, BlendFactorRunsFromPreviousToCurrent) {
    zavRenderModel *rm = Chain();
    owner.hasAnim = true;
    owner.pose.frame = 0;
    owner.pose.nextFrame = 1;
    owner.pose.numFrames = 2;
    owner.pose.deltaTime = 0.5f;
    owner.pose.flags = owner_t::ANIM_BLEND;
    owner.pose.hasPrevious = true;
    // The previous animation has frame numbers of its own. Its rows 0 and 1 are left empty, so
    // reading it with the current frames 0 and 1 would give the identity and zero instead of the x
    // turns and the y offsets.
    owner.pose.prevFrame = 2;
    owner.pose.prevNextFrame = 3;
    owner.cur.rot = {{ZTurn(0.2f), ZTurn(0.2f)}, {ZTurn(0.6f), ZTurn(0.6f)}};
    owner.cur.tr = {{zavVec3(0, 0, 0), zavVec3(2, 0, 0)}, {zavVec3(0, 0, 0), zavVec3(4, 0, 0)}};
    owner.prev.rot = {{}, {}, {zavQuat(), XTurn(1.2f)}, {zavQuat(), XTurn(2.0f)}};
    owner.prev.tr = {{}, {}, {zavVec3(0, 0, 0), zavVec3(0, 7, 0)}, {zavVec3(0, 0, 0), zavVec3(0, 9, 0)}};

    struct testCase {
        // At 0 the result is frame 2 of the previous animation alone, y = 7, not a mix of its
        // frames 2 and 3. Interpolating those two by deltaTime would give y = 8, so this case
        // shows that the blend factor drives that step as well.
        float blend;
        zavQuat wantRot;
        zavVec3 wantTr;
    };
    const testCase cases[] = {
        {0.0f, XTurn(1.2f), zavVec3(0, 7, 0)},                           // the previous animation's frame pf
        {1.0f, ZTurn(0.2f).Slerp(ZTurn(0.6f), 0.5f), zavVec3(3, 0, 0)},  // the current interpolated pose
    };
    for (const testCase &c : cases) {
        owner.pose.blendFactor = c.blend;
        rm->UpdateNodeTransforms();
        const zavMatrix w0 = rm->Node(0).matrix;
        ExpectMatrixNear(rm->Node(1).matrix, MatMul(Translated(QuatMatrix(c.wantRot), c.wantTr), w0));
    }

    // Half way: the three-step blend, spelled out.
    const float b = 0.5f;
    owner.pose.blendFactor = b;
    rm->UpdateNodeTransforms();
    const zavQuat rot = ZTurn(0.2f).Slerp(ZTurn(0.6f), 0.5f);
    const zavQuat rf = XTurn(1.2f).Slerp(ZTurn(0.2f), b);
    const zavQuat rg = XTurn(2.0f).Slerp(ZTurn(0.6f), b);
    // Three steps, all with b: blend previous into current at the frame, do the same at the next
    // frame, mix these two, then move toward the plainly interpolated current pose. For
    // translation (1, 3.5, 0) and (2, 4.5, 0) give (1.5, 4, 0), and half way to (3, 0, 0) that
    // makes (2.25, 2, 0).
    const zavQuat wantRot = rf.Slerp(rg, b).Slerp(rot, b);
    const zavVec3 tf(1, 3.5f, 0), tg(2, 4.5f, 0), tr(3, 0, 0);
    const zavVec3 mid = tf + (tg - tf) * b;
    const zavVec3 wantTr = mid + (tr - mid) * b;
    ExpectMatrixNear(rm->Node(1).matrix, MatMul(Translated(QuatMatrix(wantRot), wantTr), rm->Node(0).matrix));

    // Without a previous animation the blend flag changes nothing.
    owner.pose.hasPrevious = false;
    rm->UpdateNodeTransforms();
    ExpectMatrixNear(rm->Node(1).matrix, MatMul(Translated(QuatMatrix(rot), zavVec3(3, 0, 0)), rm->Node(0).matrix));
}

TEST_F(RenderModel, RootMotionKeepsOnlyTheHeightOfNodeZero) {
    zavRenderModel *rm = Chain();
    owner.hasAnim = true;
    owner.pose.frame = 1;
    owner.pose.nextFrame = 2;
    owner.pose.numFrames = 3;
    owner.pose.deltaTime = 0.5f;
    // At deltaTime 0.5, frames 1 and 2 put node 0 at (20, 30, 3). Frame 0's (6, 8, 1) matters only
    // while root motion blends in from an animation without it, where its x and y show up halved
    // as (3, 4).
    owner.cur.tr = {{zavVec3(6, 8, 1)}, {zavVec3(10, 20, 2), zavVec3(3, 3, 3)}, {zavVec3(30, 40, 4), zavVec3(3, 3, 3)}};
    // Values far from the rest, so any share of the previous animation would stand out. The
    // blending cases use a factor of 1, at which none of it may remain.
    owner.prev.tr = {{zavVec3(100, 100, 100)}, {zavVec3(100, 100, 100)}};
    const uint32_t RM = owner_t::ANIM_ROOTMOTION, BL = owner_t::ANIM_BLEND;
    struct testCase {
        const char *what;
        uint32_t flags, prevFlags, ownerFlags;
        bool hasPrevious;
        float blend;
        // Root motion removes x and y from node 0 and keeps z, which is the interpolated 3. A
        // stationary owner keeps the full translation, since the flag on the owner overrides the
        // one on the animation.
        zavVec3 want;
    };
    const testCase cases[] = {
        {"no root motion", 0, 0, 0, false, 0, {20, 30, 3}},
        {"root motion", RM, 0, 0, false, 0, {0, 0, 3}},
        {"stationary owner", RM, 0, owner_t::OWNER_STATIONARY, false, 0, {20, 30, 3}},
        // Blending in from an animation without root motion: frame 0 fades out.
        {"blend from plain", RM | BL, 0, 0, true, 1, {3, 4, 3}},
        {"blend from root motion", RM | BL, RM, 0, true, 1, {0, 0, 3}},
        {"blend flag, no previous", RM | BL, 0, 0, false, 1, {0, 0, 3}},
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        owner.pose.flags = c.flags;
        owner.pose.prevFlags = c.prevFlags;
        owner.flags = c.ownerFlags;
        owner.pose.hasPrevious = c.hasPrevious;
        owner.pose.blendFactor = c.blend;
        rm->UpdateNodeTransforms();
        const zavMatrix root = Root(rm);
        ExpectMatrixNear(rm->Node(0).matrix, MatMul(Translated(zavMatrix(), c.want), root));
        // Other nodes keep their translation.
        ExpectMatrixNear(rm->Node(1).matrix, MatMul(Translated(zavMatrix(), zavVec3(3, 3, 3)), rm->Node(0).matrix));
    }
}

TEST_F(RenderModel, HeadTrackingTurnsTheHeadNodes) {
    zavRenderModel *rm = Chain();
    owner.hasAnim = true;
    owner.pose.numFrames = 1;
    owner.cur.rot = {{zavQuat(), XTurn(0.3f), XTurn(0.3f), XTurn(0.3f)}};
    owner.hasHead = true;
    // The range includes both ends, so nodes 1 and 2 make two head nodes. Node 2 is a child of
    // node 1, and the shares add up along the chain: 0.4 of turn at each gives the full 0.8 at
    // node 2.
    owner.head.minNode = 1;
    owner.head.maxNode = 2;
    owner.head.turn = 0.8f;
    owner.head.tilt = -0.6f;
    owner.head.blend = 1.0f;
    using o = zavRenderModelOwner;
    // m = 2 head nodes: each angle is halved. An axis left out still has
    // cos(angle / 2) in w, which the slerp from the identity normalises away.
    const zavQuat turnZ = ZTurn(0.4f), tiltX = XTurn(-0.3f);
    // ZTurn(0.4) has cos(0.2) in w and XTurn(-0.3) has cos(-0.15), so these are the same
    // quaternions with the axis part left at zero. They are shorter than length 1 and turn nothing
    // once normalised.
    const zavQuat noTurn(0, 0, 0, std::cos(0.2f)), noTilt(0, 0, 0, std::cos(-0.15f));
    struct testCase {
        const char *what;
        uint32_t k;
        zavQuat q1, q2;  // turn, tilt
    };
    const testCase cases[] = {
        {"no axes", 0, noTurn, noTilt},
        {"turn about z", o::HEAD_TURNAXIS_Z, turnZ, noTilt},
        {"turn flipped", o::HEAD_TURNAXIS_Z | o::HEAD_TURNFLIPDIR, ZTurn(-0.4f), noTilt},
        {"tilt about x", o::HEAD_TILTAXIS_X, noTurn, tiltX},
        {"tilt flipped", o::HEAD_TILTAXIS_X | o::HEAD_TILTFLIPDIR, noTurn, XTurn(0.3f)},
        {"both", o::HEAD_TURNAXIS_Z | o::HEAD_TILTAXIS_X, turnZ, tiltX},
        {"both reversed", o::HEAD_TURNAXIS_Z | o::HEAD_TILTAXIS_X | o::HEAD_REVERSECONCAT, turnZ, tiltX},
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        // One word per head node, counted from minNode: entry 0 belongs to node 1 and entry 1 to
        // node 2. Assigning the vector may move its storage, which is fine because HeadTrack reads
        // the pointer again on each update.
        owner.headFlags = {c.k, c.k};
        rm->UpdateNodeTransforms();
        // By default the tilt is the left factor and acts first; HEAD_REVERSECONCAT puts the turn
        // first. The order shows only in the cases that use both axes, since otherwise one factor
        // is a plain number.
        const zavQuat combined =
            (c.k & o::HEAD_REVERSECONCAT) ? HamiltonProduct(c.q1, c.q2) : HamiltonProduct(c.q2, c.q1);
        const zavQuat h = zavQuat().Slerp(combined, 1.0f);
        const zavMatrix w0 = rm->Node(0).matrix;
        // The head turn is the left factor, so it acts before the animated rotation, in the same
        // place as a node override.
        const zavQuat rot = HamiltonProduct(h, XTurn(0.3f));
        const zavMatrix w1 = MatMul(QuatMatrix(rot), w0);
        ExpectMatrixNear(rm->Node(1).matrix, w1);
        ExpectMatrixNear(rm->Node(2).matrix, MatMul(QuatMatrix(rot), w1));
        // Node 3 is outside the head nodes.
        ExpectMatrixNear(rm->Node(3).matrix, MatMul(QuatMatrix(XTurn(0.3f)), w0));
    }
    // Reversed order really differs here.
    EXPECT_NE(HamiltonProduct(turnZ, tiltX), HamiltonProduct(tiltX, turnZ));

    // Half blend: slerp from the identity.
    owner.headFlags = {o::HEAD_TURNAXIS_Z, o::HEAD_TURNAXIS_Z};
    owner.head.blend = 0.5f;
    rm->UpdateNodeTransforms();
    // The blend scales the tracking as a whole: the slerp starts at the identity, so half blend
    // applies half of the combined turn and leaves the animated rotation at full strength.
    const zavQuat h = zavQuat().Slerp(HamiltonProduct(noTilt, turnZ), 0.5f);
    ExpectMatrixNear(rm->Node(1).matrix, MatMul(QuatMatrix(HamiltonProduct(h, XTurn(0.3f))), rm->Node(0).matrix));

    // Fewer node words than head nodes: the missing ones turn nothing.
    owner.head.blend = 1.0f;
    owner.headFlags = {o::HEAD_TURNAXIS_Z};
    rm->UpdateNodeTransforms();
    ExpectMatrixNear(rm->Node(2).matrix, MatMul(QuatMatrix(XTurn(0.3f)), rm->Node(1).matrix));
}

TEST_F(RenderModel, BigHeadsScalesTheHeadNodes) {
    zavRenderModel *rm = Chain();
    owner.hasAnim = true;
    owner.pose.numFrames = 1;
    owner.cur.tr = {{zavVec3(), zavVec3(0, 0, 5), zavVec3(0, 0, 2)}};
    owner.hasHead = true;
    owner.head.minNode = 1;
    owner.head.maxNode = 1;
    owner.head.bigHeadScale = 3.0f;
    // No axis flags, so head tracking adds no turn and the scale is the only difference between
    // the two passes. The head record is still needed, as it names the nodes that grow.
    owner.headFlags = {0};
    for (bool on : {false, true}) {
        owner.cheats = on ? owner_t::CHEAT_BIGHEADS : 0;
        rm->UpdateNodeTransforms();
        const float s = on ? 3.0f : 1.0f;
        zavMatrix l1;
        // The scale sits in the node's 3x3 part, so it affects whatever is multiplied after it.
        // With the cheat on, node 2 ends at 5 + 3 * 2 = 11 along node 0's z axis; with it off, at
        // 5 + 2 = 7.
        l1.m[0] = l1.m[5] = l1.m[10] = s;
        l1 = Translated(l1, zavVec3(0, 0, 5));  // the translation is not scaled
        const zavMatrix w1 = MatMul(l1, rm->Node(0).matrix);
        ExpectMatrixNear(rm->Node(1).matrix, w1);
        // The child below inherits the scale through its parent.
        ExpectMatrixNear(rm->Node(2).matrix, MatMul(Translated(zavMatrix(), zavVec3(0, 0, 2)), w1));
    }
}

// ---- overrides and script methods ----

TEST_F(RenderModel, SetNodeRotationWrapsTheAngle) {
    // The angle is brought into the range from -pi to pi before it is halved: 7 becomes about
    // 0.717 and 20 becomes about 1.15. Wrapping changes the sign of the quaternion after an odd
    // number of turns: cos(3.5) is about -0.94 but cos(0.358) is about 0.94, which the component
    // comparison would notice.
    zavRenderModel *rm = Chain();
    struct testCase {
        float angle;
        float want;  // the angle actually used
    };
    const float twoPi = 6.2831855f;
    const testCase cases[] = {
        {0.5f, 0.5f}, {7.0f, 7.0f - twoPi}, {-7.0f, -7.0f + twoPi}, {3.0f, 3.0f}, {20.0f, 20.0f - 3 * twoPi}};
    for (const testCase &c : cases) {
        rm->SetNodeRotation(1, c.angle, 0, 0, 2);  // the axis is not normalised
        ExpectQuatNear(rm->Node(1).rotation, zavQuat(0, 0, 2 * std::sin(c.want / 2), std::cos(c.want / 2)));
    }
    // Huge and infinite angles come back without hanging.
    rm->SetNodeRotation(1, 1e30f, 1, 0, 0);
    rm->SetNodeRotation(1, std::numeric_limits<float>::infinity(), 1, 0, 0);
    rm->SetNodeRotation(1, std::numeric_limits<float>::quiet_NaN(), 1, 0, 0);
}

TEST_F(RenderModel, NodeIndicesOutsideTheModelAreIgnored) {
    zavRenderModel *rm = Chain();
    // One below the range, the first index past the end, and one far outside. Every setter has to
    // test both ends before it touches a record.
    for (int node : {-1, 4, 1000}) {
        rm->SetNodeQuaternion(node, ZTurn(1));
        rm->SetNodeRotation(node, 1, 0, 0, 1);
        rm->SetTexture(node, 5);
        rm->SetVisibility(node, false);
        rm->HideSection(node, 0, true);
    }
    for (int n = 0; n < 4; n++) {
        EXPECT_EQ(rm->Node(n).rotation, zavQuat(0, 0, 0, 1));
        // The default of an owner with no spawn record. Had a stray SetTexture(node, 5) reached
        // any of these records, it would read 4.
        EXPECT_EQ(rm->Node(n).textureVariant, -1);
        EXPECT_TRUE(rm->Node(n).visible);
        EXPECT_EQ(rm->Node(n).hiddenSurfaces, 0u);
    }
}

TEST_F(RenderModel, SetTextureAndVisibility) {
    zavRenderModel *rm = Chain();
    struct testCase {
        int texture, want;
    };
    // Script values count from one: t > 0 stores t - 1, and zero or less stores -1. Node 2 has no
    // variants of its own, and 3 is stored as 2 all the same, so the setter does not check the
    // number against the model.
    const testCase cases[] = {{0, -1}, {-5, -1}, {1, 0}, {3, 2}, {-1, -1}};
    for (const testCase &c : cases) {
        rm->SetTexture(2, c.texture);
        EXPECT_EQ(rm->Node(2).textureVariant, c.want) << c.texture;
    }
    rm->SetVisibility(3, false);
    EXPECT_FALSE(rm->Node(3).visible);
    rm->SetVisibility(3, true);
    EXPECT_TRUE(rm->Node(3).visible);
}

TEST_F(RenderModel, HideSectionFollowsTheShownObject) {
    zavRenderModel *rm = Chain();
    struct testCase {
        const char *what;
        int variation, surface;
        bool hide;
        uint32_t start, want;
    };
    // Node 0: variants {0, 1, 7}; object 0 has one surface, object 1 three.
    const testCase cases[] = {
        {"variation 0, surface 0", 0, 0, true, 0, 0x1},
        {"variation 0, surface 1 beyond object 0", 0, 1, true, 0, 0},
        {"variation 1, surface 2", 1, 2, true, 0, 0x4},
        {"variation 1, show again", 1, 2, false, 0x5, 0x1},
        {"variant 7 past the objects: object 0", 2, 1, true, 0, 0},
        {"variation past the variants: object 0", 9, 0, true, 0, 0x1},
        {"negative variation: object 0", -1, 2, true, 0, 0},
        {"surface 32", 1, 32, true, 0, 0},
        {"negative surface", 1, -1, true, 0, 0},
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        owner.variation = c.variation;
        // Written straight into the record so each case starts from a known mask. The show-again
        // case needs two bits set: clearing bit 2 of 0x5 must leave 0x1.
        rm->Node(0).hiddenSurfaces = c.start;
        rm->HideSection(0, c.surface, c.hide);
        EXPECT_EQ(rm->Node(0).hiddenSurfaces, c.want);
    }
}

TEST_F(RenderModel, TrailsGoToTheOwner) {
    zavRenderModel *rm = Chain();
    // The render model keeps no list of trails. Adding, counting and removing are passed to the
    // owner, so what the owner logged is the whole effect.
    rm->AddTrailEffect(zavStr("trails/sword"), 2);
    rm->AddTrailEffect(zavStr("trails/tail"), 3);
    EXPECT_EQ(owner.trails, (std::vector<std::string>{"trails/sword@2", "trails/tail@3"}));
    EXPECT_EQ(rm->GetNumAttachedTrails(), 2);
    rm->RemoveTrailEffect();
    EXPECT_EQ(rm->GetNumAttachedTrails(), 0);
}

// ---- damaged trees ----

// Links back to a node already posed (a loop, a node its own child) and
// links out of the model are passed over: every node of the tree is posed
// once, from its parent in the tree, and none is left out.
TEST_F(RenderModel, ALoopInTheNodeTreeIsWalkedOnce) {
    zavRenderModel *rm = Chain();
    owner.hasAnim = true;
    owner.pose.numFrames = 1;
    owner.cur.rot = {{ZTurn(0.1f), ZTurn(0.2f), ZTurn(0.3f), ZTurn(0.4f)}};
    // The offsets differ by powers of ten and each node has its own turn, so a node posed from the
    // wrong parent, or twice, lands clearly elsewhere.
    owner.cur.tr = {{zavVec3(1, 0, 0), zavVec3(0, 10, 0), zavVec3(0, 0, 100), zavVec3(1000, 0, 0)}};
    // The loader refuses such trees; a model changed in memory must not hang.
    zavArray<modelNode_s> &nodes = rm->Model()->Nodes();
    // Nodes() gives the shared model's own array, so these edits change the cached model itself.
    // Node 2 now links back to both of its ancestors, node 3 to itself, and -4 and 400 lie outside
    // the four nodes.
    nodes[2].children.Push(0);
    nodes[2].children.Push(1);
    nodes[3].children.Push(3);
    nodes[3].children.Push(-4);
    nodes[3].children.Push(400);
    owner.asked.clear();
    rm->UpdateNodeTransforms();
    // Restores the tree before any check runs: nodes 2 and 3 had no children in ChainModel, so
    // emptying their lists is enough. The poses already computed are not affected.
    nodes[2].children.Reset();
    nodes[3].children.Reset();

    std::map<int, int> reads;  // node: current-animation reads (frame and next frame)
    for (int n : owner.asked) {
        reads[n]++;
    }
    // Two reads per node are one visit, one for the frame and one for the next frame. A count of 4
    // would mean a node was posed twice, and a missing key that it was left out.
    EXPECT_EQ(reads, (std::map<int, int>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}))
        << "nodes read in walk order: " << testing::PrintToString(owner.asked);
    auto local = [](float turn, const zavVec3 &t) { return Translated(QuatMatrix(ZTurn(turn)), t); };
    const zavMatrix w0 = MatMul(local(0.1f, zavVec3(1, 0, 0)), Root(rm));
    const zavMatrix w1 = MatMul(local(0.2f, zavVec3(0, 10, 0)), w0);
    const struct {
        int node;
        zavMatrix want;
    } poses[] = {
        {0, w0},
        {1, w1},
        {2, MatMul(local(0.3f, zavVec3(0, 0, 100)), w1)},
        {3, MatMul(local(0.4f, zavVec3(1000, 0, 0)), w0)},
    };
    for (const auto &p : poses) {
        SCOPED_TRACE("node " + std::to_string(p.node));
        ExpectMatrixNear(rm->Node(p.node).matrix, p.want);
    }
}

// ---- morph ----

writtenModel_s RootMorphModel(int frames) {
    // All frames are objects of a single node, so RootMorphModel(3) has one node with three
    // objects of one surface each. With frames = 0 the node has no object at all.
    writtenModel_s m;
    m.nodes.resize(1);
    for (int i = 0; i < frames; i++) {
        m.nodes[0].objects.push_back(writtenObject_s{{TriangleSurface("models/rm/morph", static_cast<float>(i))}});
    }
    return m;
}

TEST_F(RenderModel, MorphHoldsOneRecordAndPosesOnlyTheRoot) {
    owner.hasRecord = true;
    owner.recordTexture = 4;
    zavRenderModel *rm = Make("zavRenderModelMorph");
    rm->SetOwner(&owner);
    rm->Offset() = zavVec3(0, 0, 5);
    const std::string name = Mount(WriteModel(RootMorphModel(3)));
    rm->SetModel(zavStr(name.c_str()), zavStr("anims/ignored.bin"));
    ASSERT_NE(rm->Model(), nullptr);
    // The morph variant makes a single record, the root's, and ignores the animation name it is
    // given.
    EXPECT_EQ(rm->NumNodes(), 1);
    EXPECT_EQ(rm->Node(0).textureVariant, 3);
    EXPECT_EQ(rm->Offset(), zavVec3(0, 0, 5));  // kept
    EXPECT_TRUE(owner.loadedNames.empty());
    EXPECT_EQ(rm->Bounds()[3], 4.0f);
    // Loaded as a morph model.
    EXPECT_TRUE(rm->Model()->m_morphLink.InList());

    owner.origin = zavVec3(1, 2, 3);
    owner.hasAnim = true;
    owner.pose.numFrames = 5;
    // Would move the node by (9, 9, 9) if the animation were applied. The exact match with the
    // root below shows that the morph variant skips it even when the owner reports a valid pose.
    owner.cur.tr = {{zavVec3(9, 9, 9)}};
    rm->UpdateNodeTransforms();
    EXPECT_EQ(rm->Node(0).matrix, Root(rm));

    // Setting it again keeps the one record.
    rm->SetNodeQuaternion(0, ZTurn(1));
    // Unlike the base class, which rebuilds its records on each SetModel, the morph variant leaves
    // an existing record alone, so the override set just before survives.
    rm->SetModel(zavStr(name.c_str()), zavStr(""));
    EXPECT_EQ(rm->NumNodes(), 1);
    EXPECT_EQ(rm->Node(0).rotation, ZTurn(1));
}

TEST_F(RenderModel, MorphRefusesModelsWithoutAFirstSurface) {
    writtenModel_s noObjects;
    noObjects.nodes.resize(1);
    writtenModel_s noSurfaces;
    noSurfaces.nodes.resize(1);
    // An object with an empty surface list. It gets past a check for objects alone, so the morph
    // loader has to look at the first object's surfaces too.
    noSurfaces.nodes[0].objects = {writtenObject_s{}};
    struct testCase {
        const char *what;
        std::string name;
    };
    const testCase cases[] = {
        {"missing file", "models/rm/nomorph.bin"},
        {"no objects", Mount(WriteModel(noObjects))},
        {"no surfaces", Mount(WriteModel(noSurfaces))},
    };
    for (const testCase &c : cases) {
        SCOPED_TRACE(c.what);
        zavRenderModel *rm = Make("zavRenderModelMorph");
        rm->SetOwner(&owner);
        // A good model is loaded first, so the null checked later shows that the refusal dropped
        // it. This differs from a name that is too short, which keeps the previous model.
        rm->SetModel(zavStr(Mount(WriteModel(RootMorphModel(3))).c_str()), zavStr(""));
        ASSERT_NE(rm->Model(), nullptr);
        // Created after the good load, so what it catches comes from the refused one.
        PrintLog log;
        rm->SetModel(zavStr(c.name.c_str()), zavStr(""));
        EXPECT_EQ(rm->Model(), nullptr);
        EXPECT_TRUE(log.Contains("is not a usable morph model")) << log.All();
        rm->UpdateNodeTransforms();
    }
}

TEST_F(RenderModel, MorphIgnoresShortNames) {
    zavRenderModel *rm = Make("zavRenderModelMorph");
    rm->SetOwner(&owner);
    // One character is below the shortest name accepted, so there is neither a model nor a record,
    // and the update that follows has nothing to pose.
    rm->SetModel(zavStr("m"), zavStr(""));
    EXPECT_EQ(rm->Model(), nullptr);
    EXPECT_EQ(rm->NumNodes(), 0);
    rm->UpdateNodeTransforms();
}

}  // namespace
