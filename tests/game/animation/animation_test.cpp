// Animation files: reading and expanding tracks, the cache by file name,
// lookup by id, the frame accessors, the writer, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "framework/zipFixture.h"
#include "game/animation/animation.h"
#include "renderer/rendererFixtures.h"
#include "writers/animWriter.h"

namespace {

// Fixture that feeds hand-built animation files to zavAnimManager. A test either mounts bytes as a
// package and goes through the name cache with Load, or hands them straight to ReadBuffer with an
// entry of its own. In both cases the tracks are charged to g_heapAnimation, so a heap usage of
// zero is the common measure of whether anything was left behind. The cache outlives a single
// test, which is why names must not be shared between tests.
class Animation : public ::testing::Test {
protected:
    // Runs after the test's local entries have gone out of scope, so anything still counted here
    // was leaked by them or survived Shutdown. The packages are members and are unmounted only
    // after this body.
    ~Animation() override {
        zavAnimManager::Shutdown();
        EXPECT_EQ(zavHeap::Usage(&g_heapAnimation), 0);
    }

    // Mounts the bytes under a name no other test uses and loads them.
    animBlock_s *LoadBytes(const std::string &name, const std::string &bytes) {
        // A name used before would not be read: Shutdown empties the cached entries but keeps
        // them, and Load would hand back the old, empty one.
        Mount({{name, bytes}});
        return zavAnimManager::Load(name.c_str());
    }
    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, so
    // the caller still goes on to its Load.
    void Mount(const std::vector<zipItem> &items) {
        paks.emplace_back(new MountedPak(items));
        ASSERT_TRUE(paks.back()->ok);
    }

    // Keeps the packages mounted until the end of the test. When two hold the same file name, the
    // one mounted later wins.
    std::vector<std::unique_ptr<MountedPak>> paks;
};

// Reads bytes into an entry outside the cache.
bool ReadBytes(animBlock_s &entry, const std::string &bytes) {
    // The warnings quote this name, and the damaged file tests compare the whole text with
    // "test.bin" in it.
    entry.name = "test.bin";
    return zavAnimManager::ReadBuffer(&entry, reinterpret_cast<const uint8_t *>(bytes.data()),
                                      static_cast<int>(bytes.size()));
}

// Compares exactly, without a tolerance. Expected values must therefore be computed in float the
// same way as the written ones, such as 0.1f * f rather than a rounded literal.
void ExpectVec(const zavVec3 &v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

void ExpectQuat(const zavQuat &q, float x, float y, float z, float w) {
    EXPECT_EQ(q.x, x);
    EXPECT_EQ(q.y, y);
    EXPECT_EQ(q.z, z);
    EXPECT_EQ(q.w, w);
}

// Two animations: id 3 (4 frames, 3 nodes, restart at frame 2) and id 8,
// whose node 1 has a translation table of its own and node 2 a rotation table.
writtenAnimFile_s TwoAnimFile() {
    // RootMotionAnim(id, frames, nodes) gives node 0 a moving track and lets node n rest at (n, 0,
    // 0). At frame f the root stands at (f, 2f, 3f + id), so id 3 at frame 2 gives (2, 4, 9), and
    // the id in z shows which animation a row came from.
    writtenAnimFile_s file;
    writtenAnimBlock_s a = RootMotionAnim(3, 4, 3);
    a.hasRestart = 1;
    a.restartExtra = -7;
    a.restartFrame = 2;
    writtenAnimBlock_s b = RootMotionAnim(8, 2, 3);
    // One pair per node: translation table, then rotation table, with -1 for a channel that keeps
    // its base pose. Node 0 uses rotation table 1 and node 2 table 0, so a reader that matched
    // tables to nodes by order would fail.
    b.indices = {{0, 1}, {1, -1}, {-1, 0}};
    // The base rotation differs from what rotation table 0 holds, so a test can tell whether node
    // 2 got its rotation from the table or from here.
    b.basePose[2] = testAnimPose{2, 0, 0, 0.5f, 0, 0, 0.5f};
    // A table needs one row per frame, here two. RootMotionAnim already supplied table 0, so this
    // one becomes table 1.
    b.translations.push_back({testAnimT{10, 11, 12}, testAnimT{13, 14, 15}});
    b.rotations.push_back({testAnimR{1, 0, 0, 0}, testAnimR{0, 1, 0, 0}});
    // The written action starts with type and then frame: type 7 at frame 1. The loaded
    // animAction_s has them the other way round.
    b.actions.push_back(writtenAnimAction_s{7, 1, {-1, -2, -3, -4}});
    file.anims = {a, b};
    return file;
}

TEST_F(Animation, ReadsFramesTracksRootYawAndActions) {
    animBlock_s *entry = LoadBytes("anims/two.bin", WriteAnimFile(TwoAnimFile()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->loaded, 1);
    EXPECT_STREQ(entry->name.c_str(), "anims/two.bin");
    ASSERT_EQ(entry->numAnimations, 2);
    EXPECT_EQ(entry->ids[0], 3);
    EXPECT_EQ(entry->ids[1], 8);

    const zavAnimation &a = entry->animations[0];
    EXPECT_EQ(a.id, 3);
    EXPECT_EQ(a.numFrames, 4u);
    EXPECT_EQ(a.numNodes, 3u);
    EXPECT_EQ(a.indexCount, 3u);
    EXPECT_EQ(a.numTranslationTables, 1u);
    EXPECT_EQ(a.numRotationTables, 1u);
    EXPECT_EQ(a.restartFrame, 2);
    EXPECT_EQ(a.restartExtra, -7);
    // Node 0 has to follow its tables while nodes 1 and 2, both at -1, repeat their base pose in
    // each frame. At f = 2 the root rotation has z = 0.2 and the yaw is 0.5.
    for (int f = 0; f < 4; f++) {
        const float ff = static_cast<float>(f);
        ExpectVec(a.GetFrameTranslation(f, 0), ff, 2 * ff, 3 * ff + 3);
        ExpectQuat(a.GetFrameRotation(f, 0), 0, 0, 0.1f * ff, 1);
        ExpectVec(a.GetFrameTranslation(f, 1), 1, 0, 0);
        ExpectVec(a.GetFrameTranslation(f, 2), 2, 0, 0);
        ExpectQuat(a.GetFrameRotation(f, 2), 0, 0, 0, 1);
        EXPECT_EQ(a.GetRootYaw(f), 0.25f * ff);
    }
    ASSERT_EQ(a.numActions, 1u);
    EXPECT_EQ(a.actions[0].type, 5);
    EXPECT_EQ(a.actions[0].frame, 2);
    EXPECT_EQ(a.actions[0].args[3], 4.0f);

    const zavAnimation &b = entry->animations[1];
    // No hasRestart was set for this one, so both values read as zero and do not carry over from
    // the animation before it.
    EXPECT_EQ(b.restartFrame, 0);
    EXPECT_EQ(b.restartExtra, 0);
    // Node 0 takes translation table 0 and rotation table 1.
    ExpectVec(b.GetFrameTranslation(1, 0), 1, 2, 11);
    ExpectQuat(b.GetFrameRotation(0, 0), 1, 0, 0, 0);
    ExpectQuat(b.GetFrameRotation(1, 0), 0, 1, 0, 0);
    // Node 1 moves through table 1 and keeps its base rotation.
    ExpectVec(b.GetFrameTranslation(0, 1), 10, 11, 12);
    ExpectVec(b.GetFrameTranslation(1, 1), 13, 14, 15);
    ExpectQuat(b.GetFrameRotation(1, 1), 0, 0, 0, 1);
    // Node 2 turns through table 0 and keeps its base translation.
    ExpectVec(b.GetFrameTranslation(1, 2), 2, 0, 0);
    ExpectQuat(b.GetFrameRotation(1, 2), 0, 0, 0.1f, 1);
    ASSERT_EQ(b.numActions, 2u);
    EXPECT_EQ(b.actions[1].type, 7);
    EXPECT_EQ(b.actions[1].frame, 1);
    EXPECT_EQ(b.actions[1].args[0], -1.0f);

    // The data lives in the animation heap.
    EXPECT_GT(zavHeap::Usage(&g_heapAnimation), 0);
}

// The reader expands tables into tracks but leaves basePose as stored. Node 2 turns through a
// table, yet its base rotation is still the (0.5, 0, 0, 0.5) from the file.
TEST_F(Animation, BasePoseIsKeptBesideTheTracks) {
    animBlock_s entry;
    writtenAnimFile_s file = TwoAnimFile();
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(file)));
    const zavAnimation &b = entry.animations[1];
    ExpectVec(b.basePose[2].translation, 2, 0, 0);
    ExpectQuat(b.basePose[2].rotation, 0.5f, 0, 0, 0.5f);
    // Track gives a node's run of frames, indexed by frame. Valid nodes here are 0 to 2; a number
    // on either side of that gives null rather than a neighbour's data.
    ASSERT_NE(b.Track(1), nullptr);
    ExpectVec(b.Track(1)[1].translation, 13, 14, 15);
    EXPECT_EQ(b.Track(3), nullptr);
    EXPECT_EQ(b.Track(-1), nullptr);
}

TEST_F(Animation, LoadingTheSameNameTwiceReturnsTheEntryWithoutReadingAgain) {
    writtenAnimFile_s first;
    first.anims = {RootMotionAnim(1, 2, 1)};
    animBlock_s *entry = LoadBytes("anims/once.bin", WriteAnimFile(first));
    ASSERT_NE(entry, nullptr);
    // A later package hides the file with another one of the same name.
    writtenAnimFile_s second;
    second.anims = {RootMotionAnim(2, 2, 1)};
    Mount({{"anims/once.bin", WriteAnimFile(second)}});
    // Id 1 in the entry proves that the cache answered: the package mounted last holds id 2 under
    // this name.
    EXPECT_EQ(zavAnimManager::Load("anims/once.bin"), entry);
    EXPECT_EQ(entry->ids[0], 1);
    EXPECT_EQ(zavAnimManager::Find("anims/once.bin"), entry);
}

// The first failing Load returns null, but later ones return the cached entry. A non-null result
// is therefore no proof of data; callers have to look at loaded or numAnimations.
TEST_F(Animation, MissingFileLeavesAnEmptyEntryThatLaterLoadsReturn) {
    zavPrintCapture prints;
    EXPECT_EQ(zavAnimManager::Load("anims/missing_file.bin"), nullptr);
    // A missing file is silent, unlike an unknown format or a damaged file, which both print a
    // warning.
    EXPECT_EQ(prints.Text(), "");
    animBlock_s *entry = zavAnimManager::Find("anims/missing_file.bin");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->loaded, 0);
    EXPECT_EQ(entry->numAnimations, 0);
    // Not tried again: the empty entry, not null.
    EXPECT_EQ(zavAnimManager::Load("anims/missing_file.bin"), entry);
}

// The bytes are a valid animation file, so the refusal rests on the name alone.
TEST_F(Animation, NameWithoutBinIsAnUnknownFormat) {
    Mount({{"anims/walk.txt", WriteAnimFile(TwoAnimFile())}});
    zavPrintCapture prints;
    EXPECT_EQ(zavAnimManager::Load("anims/walk.txt"), nullptr);
    EXPECT_EQ(prints.Text(), "zavAnimManager::Load(anims/walk.txt) - Unknown file format\n");
    animBlock_s *entry = zavAnimManager::Find("anims/walk.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->loaded, 0);
    EXPECT_EQ(zavAnimManager::Load("anims/walk.txt"), entry);
    // Still the single line from the first attempt: the second Load found the cached entry and did
    // not check the name again.
    EXPECT_EQ(prints.Text(), "zavAnimManager::Load(anims/walk.txt) - Unknown file format\n");
}

TEST_F(Animation, BinAnywhereInTheNameIsReadAsAnAnimation) {
    animBlock_s *entry = LoadBytes("anims/walk.bin.old", WriteAnimFile(TwoAnimFile()));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->numAnimations, 2);
}

TEST_F(Animation, DamagedFileIsRefusedAndStaysCachedEmpty) {
    std::string bytes = WriteAnimFile(TwoAnimFile());
    // Actions are the last section of the file, so losing one byte cuts the last action of the
    // second animation. The intact first animation is dropped too.
    bytes.resize(bytes.size() - 1);
    Mount({{"anims/cut.bin", bytes}});
    zavPrintCapture prints;
    EXPECT_EQ(zavAnimManager::Load("anims/cut.bin"), nullptr);
    EXPECT_EQ(prints.Text(),
              "zavAnimManager::ReadBinary: anims/cut.bin is damaged (actions beyond the end of the file)\n");
    animBlock_s *entry = zavAnimManager::Find("anims/cut.bin");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->numAnimations, 0);
    EXPECT_EQ(entry->animations, nullptr);
    EXPECT_EQ(zavAnimManager::Load("anims/cut.bin"), entry);
    EXPECT_EQ(zavHeap::Usage(&g_heapAnimation), 0);
}

// A file of zero length takes the silent path of a missing one and does not reach the reader,
// which would have printed a damage warning.
TEST_F(Animation, EmptyPackageEntryIsAMissingFile) {
    Mount({{"anims/empty.bin", ""}});
    zavPrintCapture prints;
    EXPECT_EQ(zavAnimManager::Load("anims/empty.bin"), nullptr);
    EXPECT_EQ(prints.Text(), "");
}

TEST_F(Animation, InitLoadsEveryFileUnderAnims) {
    writtenAnimFile_s file;
    file.anims = {RootMotionAnim(4, 3, 2)};
    const std::string bytes = WriteAnimFile(file);
    // Init goes by folder, not by extension. It descends into subfolders and tries the text file
    // as well, which leaves a warning and an empty cached entry, while the valid file under models
    // is not cached at all.
    Mount({{"anims/init_a.bin", bytes},
           {"anims/sub/init_b.bin.bak", bytes},
           {"anims/init_notes.txt", "text"},
           {"models/init_c.bin", bytes}});
    zavPrintCapture prints;
    zavAnimManager::Init();
    ASSERT_NE(zavAnimManager::Find("anims/init_a.bin"), nullptr);
    EXPECT_EQ(zavAnimManager::Find("anims/init_a.bin")->loaded, 1);
    ASSERT_NE(zavAnimManager::Find("anims/sub/init_b.bin.bak"), nullptr);
    EXPECT_EQ(zavAnimManager::Find("anims/sub/init_b.bin.bak")->loaded, 1);
    ASSERT_NE(zavAnimManager::Find("anims/init_notes.txt"), nullptr);
    EXPECT_EQ(zavAnimManager::Find("anims/init_notes.txt")->loaded, 0);
    EXPECT_TRUE(prints.Contains("zavAnimManager::Load(anims/init_notes.txt) - Unknown file format\n"));
    EXPECT_EQ(zavAnimManager::Find("models/init_c.bin"), nullptr);
}

// Pointers to cache entries stay valid across Shutdown; only what they hold is freed. A Load
// afterwards returns the same entry without reading the file again, so the animations do not come
// back.
TEST_F(Animation, ShutdownFreesTheAnimationsAndKeepsEmptyEntries) {
    animBlock_s *entry = LoadBytes("anims/shutdown.bin", WriteAnimFile(TwoAnimFile()));
    ASSERT_NE(entry, nullptr);
    EXPECT_GT(zavHeap::Usage(&g_heapAnimation), 0);
    zavAnimManager::Shutdown();
    EXPECT_EQ(zavHeap::Usage(&g_heapAnimation), 0);
    EXPECT_EQ(zavAnimManager::Find("anims/shutdown.bin"), entry);
    EXPECT_EQ(entry->loaded, 0);
    EXPECT_EQ(entry->numAnimations, 0);
    EXPECT_EQ(entry->animations, nullptr);
    EXPECT_EQ(entry->ids, nullptr);
    EXPECT_EQ(entry->FindAnim(3), nullptr);
    EXPECT_EQ(zavAnimManager::Load("anims/shutdown.bin"), entry);
}

// --- Lookup by id ------------------------------------------------------------

TEST_F(Animation, LookupByIdFindsOnlyStoredIds) {
    writtenAnimFile_s file;
    // The ids are in ascending order with 4 stored twice, and the gaps at 0, 3, 5 and 10 let the
    // misses fall before, between and after the stored ones.
    for (uint32_t id : {2u, 4u, 4u, 9u}) {
        file.anims.push_back(RootMotionAnim(id, 1, 1));
    }
    // Makes the second record with id 4 two frames long, so the two can be told apart by
    // numFrames. Yaw, translation and rotation hold one row per frame and must each grow with it.
    file.anims[2].numFrames = 2;
    file.anims[2].rootYaw = {0, 0};
    file.anims[2].translations[0].push_back(testAnimT{});
    file.anims[2].rotations[0].push_back(testAnimR{0, 0, 0, 1});
    animBlock_s entry;
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(file)));
    const struct {
        int id;
        int index;  // -1: not found
    } cases[] = {{2, 0}, {4, 1}, {9, 3}, {0, -1}, {3, -1}, {5, -1}, {10, -1}, {-1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const zavAnimation *found = entry.FindAnim(c.id);
        if (c.index < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // Compares addresses, because two records share an id and a comparison by id could not
            // tell which was returned.
            EXPECT_EQ(found, &entry.animations[c.index]);
        }
    }
    // Of two records with one id the first is found.
    EXPECT_EQ(entry.FindAnim(4)->numFrames, 1u);

    // An entry that was never read has no arrays, and the lookup has to give null without touching
    // them.
    animBlock_s empty;
    EXPECT_EQ(empty.FindAnim(0), nullptr);
}

// Each seed must be a file the reader accepts, so that a fuzzing run starts from input that gets
// through all the checks.
TEST_F(Animation, FuzzSeedsRead) {
    for (const auto &seed : AnimSeeds()) {
        SCOPED_TRACE(seed.first);
        animBlock_s entry;
        EXPECT_TRUE(ReadBytes(entry, seed.second));
        EXPECT_EQ(entry.loaded, 1);
    }
}

// Zero animations is a valid file. It is loaded = 1 that tells this entry from a refused one,
// which also has numAnimations 0.
TEST_F(Animation, FileWithoutAnimationsLoads) {
    writtenAnimFile_s file;
    animBlock_s entry;
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(file)));
    EXPECT_EQ(entry.loaded, 1);
    EXPECT_EQ(entry.numAnimations, 0);
    EXPECT_EQ(entry.FindAnim(0), nullptr);
}

// --- Frame accessors -----------------------------------------------------------

TEST_F(Animation, FrameAccessorsStayInsideTheTracks) {
    writtenAnimFile_s file;
    file.anims = {RootMotionAnim(0, 4, 2)};
    animBlock_s entry;
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(file)));
    const zavAnimation &a = entry.animations[0];
    // Translation and rotation clamp the frame to the range 0 to 3, while the root yaw falls to 0
    // outside it: frame 4 gives the position (3, 6, 9) of frame 3 but yaw 0, not 0.75. An unknown
    // node gives zero translation and the identity rotation, and has no effect on the yaw. With id
    // 0 the root's z is simply 3f.
    const struct {
        int frame, node;
        float x, y, z, qz, qw, yaw;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1, 0},       {3, 0, 3, 6, 9, 0.3f, 1, 0.75f},
        {4, 0, 3, 6, 9, 0.3f, 1, 0},                                  // past the last frame: the last
        {1000, 0, 3, 6, 9, 0.3f, 1, 0}, {-1, 0, 0, 0, 0, 0, 1, 0},    // negative: the first
        {2, 1, 1, 0, 0, 0, 1, 0.5f},    {2, 2, 0, 0, 0, 0, 1, 0.5f},  // no such node: rest pose
        {2, -1, 0, 0, 0, 0, 1, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " node " << c.node);
        ExpectVec(a.GetFrameTranslation(c.frame, c.node), c.x, c.y, c.z);
        const zavQuat q = a.GetFrameRotation(c.frame, c.node);
        EXPECT_EQ(q.z, c.qz);
        EXPECT_EQ(q.w, c.qw);
        EXPECT_EQ(a.GetRootYaw(c.frame), c.yaw);
    }
}

// With no frames there is nothing to clamp to, so the accessors fall back to basePose for whatever
// frame is asked, here 0 and 3. Track gives null, so code that indexes it directly must check
// numFrames first.
TEST_F(Animation, AnimationWithoutFramesGivesTheBasePose) {
    writtenAnimFile_s file;
    writtenAnimBlock_s a = RootMotionAnim(1, 0, 2);
    a.basePose[0] = testAnimPose{5, 6, 7, 0, 1, 0, 0};
    file.anims = {a};
    animBlock_s entry;
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(file)));
    const zavAnimation &anim = entry.animations[0];
    EXPECT_EQ(anim.numFrames, 0u);
    ExpectVec(anim.GetFrameTranslation(0, 0), 5, 6, 7);
    ExpectQuat(anim.GetFrameRotation(3, 0), 0, 1, 0, 0);
    EXPECT_EQ(anim.GetRootYaw(0), 0.0f);
    EXPECT_EQ(anim.Track(0), nullptr);
}

// --- Restart frames --------------------------------------------------------------

TEST_F(Animation, OnlyHasRestartOneReadsTheRestartValues) {
    // The flag is compared with exactly 1. With 2 or 0xFFFFFFFF the animation counts as having no
    // restart and both values read as 0.
    const struct {
        uint32_t hasRestart;
        int extra, frame;
    } cases[] = {{1, 5, -3}, {0, 0, 0}, {2, 0, 0}, {0xFFFFFFFFu, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hasRestart);
        writtenAnimFile_s file;
        writtenAnimBlock_s a = RootMotionAnim(1, 3, 2);
        a.hasRestart = c.hasRestart;
        a.restartExtra = 5;
        a.restartFrame = -3;
        // The second animation is there to show a misplaced read: if the restart took the wrong
        // number of bytes, all that follows would shift. At frame 2 the roots have z = 6 + 1 = 7
        // and 6 + 2 = 8.
        file.anims = {a, RootMotionAnim(2, 3, 2)};
        animBlock_s entry;
        ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(file)));
        EXPECT_EQ(entry.animations[0].restartExtra, c.extra);
        EXPECT_EQ(entry.animations[0].restartFrame, c.frame);
        // The rows after it are where they should be.
        ExpectVec(entry.animations[0].GetFrameTranslation(2, 0), 2, 4, 7);
        ExpectVec(entry.animations[1].GetFrameTranslation(2, 0), 2, 4, 8);
    }
}

// Table numbers are checked for the nodes in use only. The third pair names table 7, which does
// not exist, but with two nodes it is skipped; the reader must still step over it to find the base
// pose.
TEST_F(Animation, IndexTableLongerThanTheNodesIsRead) {
    writtenAnimFile_s file;
    writtenAnimBlock_s a = RootMotionAnim(1, 2, 2);
    a.indices.push_back({7, 7});  // past the node count, never used
    file.anims = {a};
    animBlock_s entry;
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(file)));
    EXPECT_EQ(entry.animations[0].indexCount, 3u);
    EXPECT_EQ(entry.animations[0].numNodes, 2u);
    ExpectVec(entry.animations[0].GetFrameTranslation(1, 0), 1, 2, 4);
    ExpectVec(entry.animations[0].GetFrameTranslation(1, 1), 1, 0, 0);
}

// --- Damaged files -------------------------------------------------------------

struct DamagedCase {
    const char *name;
    // A function rather than a string, so that each file is built when its case runs and not
    // during static initialisation.
    std::function<std::string()> bytes;
    // The text expected between the brackets of the warning. It pins down which check refused the
    // file, not just that one did.
    const char *reason;
};

// Builds a file with one animation of 4 frames and 3 nodes after change has altered it. Setting a
// count field there enlarges what the header claims without adding data. A count of -1 keeps the
// real number of animations; being 64 bits wide, the parameter can still carry 0xFFFFFFFF as a
// value of its own, which the reader then sees as a negative count.
std::string WithAnim(const std::function<void(writtenAnimBlock_s &)> &change, int64_t count = -1) {
    writtenAnimFile_s file;
    file.anims = {RootMotionAnim(1, 4, 3)};
    change(file.anims[0]);
    file.count = count;
    return WriteAnimFile(file);
}

// The callers keep less than the full size. A larger value would pad the file with zero bytes
// instead of cutting it.
std::string Cut(std::string bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// The reason is that of the first check to fail, so the order of checks matters: a million nodes
// is reported as a base pose beyond the file, although the index table is then too short as well.
// In "restart cut", 8 bytes of file header and 32 of animation header are kept, plus 2 bytes of
// the restart values.
const DamagedCase DAMAGED[] = {
    {"four bytes", [] { return std::string("\1\0\0\0", 4); }, "truncated header"},
    {"negative count", [] { return WithAnim([](writtenAnimBlock_s &) {}, 0xFFFFFFFF); }, "negative animation count"},
    {"count past the file", [] { return WithAnim([](writtenAnimBlock_s &) {}, 1000000); },
     "animation count beyond the end of the file"},
    {"second header missing", [] { return WithAnim([](writtenAnimBlock_s &) {}, 2); }, "truncated animation header"},
    {"restart cut", [] { return Cut(WithAnim([](writtenAnimBlock_s &a) { a.hasRestart = 1; }), 8 + 32 + 2); },
     "truncated restart frame"},
    {"index table past the file", [] { return WithAnim([](writtenAnimBlock_s &a) { a.indexCount = 0x10000000; }); },
     "node index table beyond the end of the file"},
    {"base pose past the file", [] { return WithAnim([](writtenAnimBlock_s &a) { a.numNodes = 1000000; }); },
     "base pose beyond the end of the file"},
    {"root yaw past the file", [] { return WithAnim([](writtenAnimBlock_s &a) { a.numFrames = 0xFFFFFFFF; }); },
     "root yaw beyond the end of the file"},
    {"translation tables past the file",
     [] { return WithAnim([](writtenAnimBlock_s &a) { a.numTranslationTables = 0xFFFFFFFF; }); },
     "translation tables beyond the end of the file"},
    {"rotation tables past the file",
     [] { return WithAnim([](writtenAnimBlock_s &a) { a.numRotationTables = 1000; }); },
     "rotation tables beyond the end of the file"},
    {"actions past the file", [] { return WithAnim([](writtenAnimBlock_s &a) { a.numActions = 1000; }); },
     "actions beyond the end of the file"},
    {"actions cut",
     [] {
         // An otherwise good file, short of the last byte of its only action.
         std::string b = WithAnim([](writtenAnimBlock_s &) {});
         return Cut(b, b.size() - 1);
     },
     "actions beyond the end of the file"},
    {"index table shorter than the nodes", [] { return WithAnim([](writtenAnimBlock_s &a) { a.indexCount = 2; }); },
     "node index table shorter than the node count"},
    {"translation index past the tables",
     [] { return WithAnim([](writtenAnimBlock_s &a) {
              // There is one translation table, so 0 and -1 are the valid numbers and 1 is the
              // first one past the end.
              a.indices[1] = {1, -1};
          }); },
     "translation table index out of range"},
    {"rotation index past the tables", [] { return WithAnim([](writtenAnimBlock_s &a) {
                                                a.indices[2] = {-1, 1};
                                            }); },
     "rotation table index out of range"},
    {"translation index below -1", [] { return WithAnim([](writtenAnimBlock_s &a) {
                                            // Only -1 stands for "no table"; other negative
                                            // numbers are refused, not treated alike.
                                            a.indices[0] = {-2, 0};
                                        }); },
     "translation table index out of range"},
    {"rotation index 32768 reads as negative",
     [] { return WithAnim([](writtenAnimBlock_s &a) {
              // The number is stored in 16 bits, where 32768 becomes -32768. It must be refused as
              // out of range and not end up as an index.
              a.indices[0] = {0, 32768};
          }); },
     "rotation table index out of range"},
    // 2000 constant nodes over 10000 frames: a 100 KB file that would expand
    // to over 500 MB.
    {"expands past the memory limit",
     [] {
         // Each node gets a sample of seven floats per frame once expanded: 2000 * 10000 * 28
         // bytes is 560 MB. The file itself needs just 8000 bytes of indices, 56000 of base poses
         // and 40000 of yaw, so checks against the file size cannot catch it.
         writtenAnimFile_s file;
         writtenAnimBlock_s a;
         a.numFrames = 10000;
         a.rootYaw.assign(10000, 0.0f);
         a.indices.assign(2000, {-1, -1});
         a.basePose.assign(2000, testAnimPose{0, 0, 0, 0, 0, 0, 1});
         file.anims = {a};
         return WriteAnimFile(file);
     },
     "animations too large for memory"},
    {"second animation damaged",
     [] {
         writtenAnimFile_s file;
         file.anims = {RootMotionAnim(1, 4, 3), RootMotionAnim(2, 4, 3)};
         // The first animation is sound and is read before this fault is met. The entry must still
         // end up empty, with no half-loaded file.
         file.anims[1].indices[0] = {3, 0};
         return WriteAnimFile(file);
     },
     "translation table index out of range"},
};

TEST_F(Animation, DamagedFilesAreRefusedWithAWarning) {
    for (const DamagedCase &c : DAMAGED) {
        SCOPED_TRACE(c.name);
        zavPrintCapture prints;
        animBlock_s entry;
        EXPECT_FALSE(ReadBytes(entry, c.bytes()));
        // Compares the full output, so a second warning for the same file would fail too.
        EXPECT_EQ(prints.Text(), std::string("zavAnimManager::ReadBinary: test.bin is damaged (") + c.reason + ")\n");
        EXPECT_EQ(entry.loaded, 0);
        EXPECT_EQ(entry.numAnimations, 0);
        EXPECT_EQ(entry.animations, nullptr);
        EXPECT_EQ(entry.ids, nullptr);
        // Checked while the entry still exists, so the failed read itself must have released its
        // memory; the entry's destructor has not run yet.
        EXPECT_EQ(zavHeap::Usage(&g_heapAnimation), 0);
    }
}

// The last section ends exactly at the end of the file, so there is no cut that loses nothing. The
// reason differs with where the cut falls, so just the start of the warning is compared. An empty
// buffer is left out by starting at 1.
TEST_F(Animation, EveryTruncationOfAGoodFileIsRefused) {
    const std::string bytes = WriteAnimFile(TwoAnimFile());
    for (size_t keep = 1; keep < bytes.size(); keep++) {
        SCOPED_TRACE(keep);
        zavPrintCapture prints;
        animBlock_s entry;
        EXPECT_FALSE(ReadBytes(entry, bytes.substr(0, keep)));
        EXPECT_TRUE(prints.Contains("zavAnimManager::ReadBinary: test.bin is damaged ("));
        EXPECT_EQ(zavHeap::Usage(&g_heapAnimation), 0);
    }
}

TEST_F(Animation, ReadingAgainReplacesTheOldAnimations) {
    animBlock_s entry;
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(TwoAnimFile())));
    writtenAnimFile_s one;
    one.anims = {RootMotionAnim(6, 1, 1)};
    // The second read has to release the first one's arrays. If it merely overwrote the pointers,
    // the heap would not be back at zero after Free.
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(one)));
    ASSERT_EQ(entry.numAnimations, 1);
    EXPECT_EQ(entry.ids[0], 6);
    entry.Free();
    EXPECT_EQ(zavHeap::Usage(&g_heapAnimation), 0);
}

// --- Writer ----------------------------------------------------------------------

uint32_t U32At(const zavArray<uint8_t> &b, unsigned at) {
    // Reads little-endian bytes, lowest first. The top byte is cast before the shift because as an
    // int a value of 0x80 or more would be moved into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The cast to 16 bits brings the sign back: bytes FF FF give -1, the mark for "no table", instead
// of 65535.
int S16At(const zavArray<uint8_t> &b, unsigned at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }

// numNodes nodes over numFrames frames, node n resting at (n, 0, 0).
void MakeStill(zavAnimation &a, uint32_t numNodes, uint32_t numFrames) {
    // Nodes, frames, then actions. A failed assertion here leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(a.Allocate(numNodes, numFrames, 1));
    for (uint32_t n = 0; n < numNodes; n++) {
        a.basePose[n].translation = zavVec3(static_cast<float>(n), 0, 0);
        for (uint32_t f = 0; f < numFrames; f++) {
            a.Track(static_cast<int>(n))[f].translation = zavVec3(static_cast<float>(n), 0, 0);
            // The yaw belongs to the frame and not to the node, so the loop over nodes just writes
            // the same value again.
            a.rootYaw[f] = 0.5f * static_cast<float>(f);
        }
    }
    a.actions[0] = animAction_s{9, 3, {1, 2, 3, 4}};  // frame 9, type 3
}

TEST_F(Animation, WriterGivesTablesOnlyToMovingChannels) {
    // Node 0 gets a translation and a rotation table even when it stands still, as in "node 1
    // moves". Other nodes get one only for a channel that changes, numbered in node order: in
    // "node 2 turns" rotation table 0 is node 0's, so node 2 is given 1 and its translation stays
    // at -1.
    const struct {
        const char *name;
        int moveNode;  // node whose translation changes in frame 2 (-1: none)
        int turnNode;  // node whose rotation changes in frame 2 (-1: none)
        uint32_t numT, numR;
        std::vector<std::array<int, 2>> pairs;
    } cases[] = {
        {"only node 0 moves", 0, 0, 1, 1, {{0, 0}, {-1, -1}, {-1, -1}}},
        {"node 2 turns", 0, 2, 1, 2, {{0, 0}, {-1, -1}, {-1, 1}}},
        {"node 1 moves", 1, -1, 2, 1, {{0, 0}, {1, -1}, {-1, -1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zavAnimation a;
        MakeStill(a, 3, 4);
        a.id = 12;
        if (c.moveNode >= 0) {
            // A single frame that differs is enough to make the channel a moving one.
            a.Track(c.moveNode)[2].translation.z = 5.0f;
        }
        if (c.turnNode >= 0) {
            a.Track(c.turnNode)[2].rotation = zavQuat(0, 1, 0, 0);
        }
        zavArray<uint8_t> bytes;
        ASSERT_TRUE(zavAnimManager::EncodeBinary(&a, 1, bytes));
        EXPECT_EQ(U32At(bytes, 0), 1u);   // version
        EXPECT_EQ(U32At(bytes, 4), 1u);   // count
        EXPECT_EQ(U32At(bytes, 8), 12u);  // id
        EXPECT_EQ(U32At(bytes, 12), 4u);  // frames
        EXPECT_EQ(U32At(bytes, 16), 3u);  // index count
        EXPECT_EQ(U32At(bytes, 20), 3u);  // nodes
        EXPECT_EQ(U32At(bytes, 24), c.numT);
        EXPECT_EQ(U32At(bytes, 28), c.numR);
        EXPECT_EQ(U32At(bytes, 32), 1u);  // actions
        EXPECT_EQ(U32At(bytes, 36), 0u);  // no restart
        for (size_t n = 0; n < 3; n++) {
            // The pairs start behind 8 bytes of file header and 32 of animation header. Each takes
            // 4 bytes, translation first, so node 2 has its numbers at 48 and 50.
            EXPECT_EQ(S16At(bytes, 40 + 4 * n), c.pairs[n][0]);
            EXPECT_EQ(S16At(bytes, 42 + 4 * n), c.pairs[n][1]);
        }
        // 52 is both headers plus three index pairs. Then come 28 bytes of base pose per node, 4
        // of yaw per frame, 12 or 16 per table row and 24 for the action. The first case adds up
        // to 52 + 84 + 16 + 48 + 64 + 24 = 288.
        const size_t size = 52 + 3 * 28 + 4 * 4 + c.numT * 4 * 12 + c.numR * 4 * 16 + 24;
        EXPECT_EQ(bytes.Length(), size);

        // Read back, every frame of every node is as written.
        animBlock_s entry;
        entry.name = "roundtrip.bin";
        ASSERT_TRUE(zavAnimManager::ReadBuffer(&entry, bytes.Data(), static_cast<int>(bytes.Length())));
        const zavAnimation &b = entry.animations[0];
        for (int n = 0; n < 3; n++) {
            for (int f = 0; f < 4; f++) {
                EXPECT_EQ(b.GetFrameTranslation(f, n), a.GetFrameTranslation(f, n));
                EXPECT_EQ(b.GetFrameRotation(f, n), a.GetFrameRotation(f, n));
            }
        }
        EXPECT_EQ(b.GetRootYaw(3), 1.5f);
        EXPECT_EQ(b.actions[0].type, 3);
        // Action frames are not held to the length of the animation: 9 passes through unchanged
        // although there are 4 frames.
        EXPECT_EQ(b.actions[0].frame, 9);
        EXPECT_EQ(b.actions[0].args[2], 3.0f);
    }
}

TEST_F(Animation, WriterStoresTheRestartOnlyForANonZeroRestartFrame) {
    // A restart frame of 0 means no restart, so the extra value 9 is not stored and reads back as
    // 0. Negative frames count as set and keep both values.
    const struct {
        int restartFrame, restartExtra;
        uint32_t hasRestart;
        int readFrame, readExtra;
    } cases[] = {{0, 9, 0, 0, 0}, {3, -2, 1, 3, -2}, {-1, 4, 1, -1, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.restartFrame);
        zavAnimation a;
        MakeStill(a, 1, 2);
        a.restartFrame = c.restartFrame;
        a.restartExtra = c.restartExtra;
        zavArray<uint8_t> bytes;
        ASSERT_TRUE(zavAnimManager::EncodeBinary(&a, 1, bytes));
        EXPECT_EQ(U32At(bytes, 36), c.hasRestart);
        animBlock_s entry;
        ASSERT_TRUE(zavAnimManager::ReadBuffer(&entry, bytes.Data(), static_cast<int>(bytes.Length())));
        EXPECT_EQ(entry.animations[0].restartFrame, c.readFrame);
        EXPECT_EQ(entry.animations[0].restartExtra, c.readExtra);
    }
}

TEST_F(Animation, EncodedAnimationsRoundTripThroughTheDisk) {
    animBlock_s entry;
    ASSERT_TRUE(ReadBytes(entry, WriteAnimFile(TwoAnimFile())));
    zavScratchDir dir;
    const std::string path = dir / "out.bin";
    zavArray<uint8_t> bytes;
    // The bytes may differ from the first file, since the writer numbers tables by node: node 0's
    // rotation moves from table 1 to 0. That is why the expanded contents are compared below and
    // not the files.
    ASSERT_TRUE(zavAnimManager::EncodeBinary(entry.animations, entry.numAnimations, bytes));
    WriteAll(path, std::string(bytes.begin(), bytes.end()));

    animBlock_s back;
    ASSERT_TRUE(ReadBytes(back, ReadAll(path)));
    ASSERT_EQ(back.numAnimations, 2);
    for (int i = 0; i < 2; i++) {
        const zavAnimation &a = entry.animations[i];
        const zavAnimation &b = back.animations[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.restartFrame, a.restartFrame);
        EXPECT_EQ(b.restartExtra, a.restartExtra);
        // These counts are assertions because the loops below index both animations by the counts
        // of a.
        ASSERT_EQ(b.numFrames, a.numFrames);
        ASSERT_EQ(b.numNodes, a.numNodes);
        ASSERT_EQ(b.numActions, a.numActions);
        for (uint32_t n = 0; n < a.numNodes; n++) {
            for (uint32_t f = 0; f < a.numFrames; f++) {
                EXPECT_EQ(b.Track(n)[f].translation, a.Track(n)[f].translation);
                EXPECT_EQ(b.Track(n)[f].rotation, a.Track(n)[f].rotation);
            }
        }
        for (uint32_t f = 0; f < a.numFrames; f++) {
            EXPECT_EQ(b.rootYaw[f], a.rootYaw[f]);
        }
        for (uint32_t k = 0; k < a.numActions; k++) {
            EXPECT_EQ(b.actions[k].frame, a.actions[k].frame);
            EXPECT_EQ(b.actions[k].type, a.actions[k].type);
        }
    }
}

// Without frames the tracks hold nothing to take a resting pose from, so the writer has to use
// basePose itself.
TEST_F(Animation, WriterWithoutFramesWritesTheBasePose) {
    zavAnimation a;
    ASSERT_TRUE(a.Allocate(2, 0, 0));
    a.basePose[1].translation = zavVec3(4, 5, 6);
    zavArray<uint8_t> bytes;
    ASSERT_TRUE(zavAnimManager::EncodeBinary(&a, 1, bytes));
    animBlock_s entry;
    ASSERT_TRUE(zavAnimManager::ReadBuffer(&entry, bytes.Data(), static_cast<int>(bytes.Length())));
    ExpectVec(entry.animations[0].GetFrameTranslation(0, 1), 4, 5, 6);
}

TEST_F(Animation, WriterRefusesWhatTheFormatCannotHold) {
    zavPrintCapture prints;
    zavArray<uint8_t> bytes;
    // A byte left in the array beforehand shows that a failed encode empties its output and does
    // not leave old contents behind.
    bytes.Push(1);
    // No array.
    EXPECT_FALSE(zavAnimManager::EncodeBinary(nullptr, 1, bytes));
    EXPECT_EQ(bytes.Length(), 0u);
    // More moving nodes than 16-bit table indices can name.
    zavAnimation wide;
    // Signed 16-bit numbers reach 32767, which names 32768 tables. With all 32770 nodes moving,
    // the last one would need table 32769.
    ASSERT_TRUE(wide.Allocate(32770, 2, 0));
    for (int n = 0; n < 32770; n++) {
        wide.Track(n)[1].translation.x = 1.0f;
    }
    EXPECT_FALSE(zavAnimManager::EncodeBinary(&wide, 1, bytes));
    EXPECT_EQ(bytes.Length(), 0u);
    EXPECT_TRUE(prints.Contains("zavAnimManager::EncodeBinary: animation 0 has too many nodes\n"));
}

TEST_F(Animation, AllocateRefusesAnimationsPastTheMemoryLimit) {
    zavAnimation a;
    // 100000 * 100000 is ten billion samples, more than 32 bits can count, so a size worked out in
    // 32 bits could wrap and look small. After the refusal the animation must still be in its
    // empty state.
    EXPECT_FALSE(a.Allocate(100000, 100000, 0));
    EXPECT_EQ(a.tracks, nullptr);
    EXPECT_EQ(a.numNodes, 0u);
    EXPECT_EQ(zavHeap::Usage(&g_heapAnimation), 0);
    animBlock_s entry;
    // A negative count and the largest int are both refused, and the entry keeps a count of 0, so
    // loops over it stay empty.
    EXPECT_FALSE(entry.Allocate(-1));
    EXPECT_FALSE(entry.Allocate(0x7FFFFFFF));
    EXPECT_EQ(entry.numAnimations, 0);
}

}  // namespace
