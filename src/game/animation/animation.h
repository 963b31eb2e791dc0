// Skeletal animation files and the animation manager.
//
// One ".bin" file (usually under "anims/") holds every animation of one model:
// per animation its key frames, a translation and a rotation for every model
// node in every frame, a root yaw per frame, the frame a looping animation
// returns to, and the actions that fire at given frames. The manager reads a
// file once into an entry (animBlock_s) cached by file name; render models
// keep the entry, and the animation state looks animations up in it by id.
//
//   zavAnimManager::Init();                                      // game start: every file under "anims/"
//   animBlock_s *file = zavAnimManager::Load("anims/imp.bin");    // cached; null when missing or damaged
//   const zavAnimation *walk = file != nullptr ? file->FindAnim(3) : nullptr;
//   if (walk != nullptr) {
//       zavQuat r = walk->GetFrameRotation(frame, node);
//       zavVec3 t = walk->GetFrameTranslation(frame, node);
//   }
//   zavAnimManager::Shutdown();                                   // game stop: frees every animation
//
// Files come from packages and mods, so every count, size and index is checked
// against the file before it is used: a damaged file gives a warning and a
// failed load, and leaves an empty entry cached under its name. The frame
// accessors never read outside the tracks, whatever frame or node they are
// asked for. Animation data lives in the "animation" heap. Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/str.h"
#include "math/mathlib.h"

// ---------------------------------------------------------------------------
// The file, little-endian throughout. The structs document the field sizes;
// the reader decodes field by field from the bytes, never by casting.
//
//   animFileHeader_s
//   numAnims x {
//       animFileBlock_s
//       animFileRestart_s                        only when hasRestart is 1
//       indexCount x animFileIndex_s             per node; -1 = constant channel
//       numNodes x animFileFrame_s               base pose
//       numFrames x f32                          root yaw
//       numTranslationTables x numFrames x 3 f32
//       numRotationTables x numFrames x 4 f32
//       numActions x animFileAction_s
//   }

struct animFileHeader_s {
    uint32_t version;  // written as 1, not checked
    int32_t numAnims;  // 0 or more
};
static_assert(sizeof(animFileHeader_s) == 8, "animation file header is 8 bytes");

struct animFileBlock_s {
    uint32_t id;
    uint32_t numFrames;
    uint32_t indexCount;  // entries of the node index table, at least numNodes
    uint32_t numNodes;
    uint32_t numTranslationTables;
    uint32_t numRotationTables;
    uint32_t numActions;
    uint32_t hasRestart;  // 1: an animFileRestart_s follows; anything else: none
};
static_assert(sizeof(animFileBlock_s) == 32, "animation block header is 32 bytes");

struct animFileRestart_s {
    int16_t restartExtra;
    int16_t restartFrame;
};
static_assert(sizeof(animFileRestart_s) == 4, "animation restart record is 4 bytes");

struct animFileIndex_s {
    int16_t translation;  // table index, or -1 for the base pose
    int16_t rotation;
};
static_assert(sizeof(animFileIndex_s) == 4, "animation node index is 4 bytes");

struct animFileFrame_s {
    float translation[3];
    float rotation[4];  // quaternion x, y, z, w
};
static_assert(sizeof(animFileFrame_s) == 28, "animation frame is 28 bytes");

struct animFileAction_s {
    uint32_t type;  // the type comes before the frame in the file
    uint32_t frame;
    float args[4];
};
static_assert(sizeof(animFileAction_s) == 24, "animation action is 24 bytes");

constexpr uint32_t ANIM_FILE_VERSION = 1;

// ---------------------------------------------------------------------------
// In memory.

// One node's pose in one key frame.
struct animFrame_s {
    zavVec3 translation;
    zavQuat rotation;  // (0, 0, 0, 1) until set
};
static_assert(sizeof(animFrame_s) == 28, "animation frame is 7 floats");

// An action fires when key frame frame - 1 is passed (frames count from 1).
struct animAction_s {
    int32_t frame;
    int32_t type;
    float args[4];
};
static_assert(sizeof(animAction_s) == 24, "animation action is 24 bytes");

// One animation. Its arrays are blocks of the "animation" heap owned by the
// record; the counts say how long they are.
class zavAnimation {
public:
    zavAnimation() = default;
    ~zavAnimation() { Free(); }
    zavAnimation(const zavAnimation &) = delete;
    zavAnimation &operator=(const zavAnimation &) = delete;

    // Sizes the arrays (freeing the old ones): every track frame and base pose
    // at translation 0 and the identity rotation, root yaw 0, actions zeroed.
    // Sets numNodes, numFrames, numActions and indexCount; false, with
    // nothing allocated, when the arrays would be larger than
    // zavAnimManager::MAX_MEMORY.
    bool Allocate(uint32_t numNodes, uint32_t numFrames, uint32_t numActions);
    void Free();

    // The node's translation or rotation in a key frame: a frame past the last
    // gives the last, a negative frame the first; without frames the base
    // pose; a node the animation does not have, translation 0 and the
    // identity rotation.
    zavVec3 GetFrameTranslation(int frame, int node) const;
    zavQuat GetFrameRotation(int frame, int node) const;
    // Root yaw of a key frame in radians; 0 for a frame outside the animation.
    float GetRootYaw(int frame) const;
    // The numFrames frames of a node, or null for a node it does not have.
    animFrame_s *Track(int node);
    const animFrame_s *Track(int node) const;
    // Bytes the record's arrays take in the heap.
    int64_t MemoryBytes() const;

    uint32_t numFrames = 0;
    uint32_t indexCount = 0;
    uint32_t numActions = 0;
    uint32_t numTranslationTables = 0;  // as read; the writer decides its own
    uint32_t numRotationTables = 0;
    animFrame_s *basePose = nullptr;  // numNodes frames
    animFrame_s *tracks = nullptr;    // numNodes tracks of numFrames frames, node by node
    uint32_t numNodes = 0;
    int32_t restartFrame = 0;         // frame a looping animation returns to
    float *rootYaw = nullptr;         // numFrames values
    animAction_s *actions = nullptr;  // numActions records
    int32_t id = 0;
    int32_t restartExtra = 0;  // kept for the writer; nothing reads it
};

// One animation file: its animations in file order (ids ascending) and their
// ids in a parallel array.
struct animBlock_s {
    animBlock_s() = default;
    ~animBlock_s() { Free(); }
    animBlock_s(const animBlock_s &) = delete;
    animBlock_s &operator=(const animBlock_s &) = delete;

    // count empty records (freeing the old ones); false, with none, when the
    // records alone would be larger than zavAnimManager::MAX_MEMORY.
    bool Allocate(int32_t count);
    // Frees the records and clears the loaded flag; the name stays.
    void Free();
    // Binary search of the ids: the first record with that id, else null.
    zavAnimation *FindAnim(int32_t id) const;

    zavAnimation *animations = nullptr;  // numAnimations records
    int32_t *ids = nullptr;              // numAnimations ids
    int32_t numAnimations = 0;
    uint8_t loaded = 0;
    zavStr name;
};

class zavAnimManager {
public:
    // Most heap memory one file may expand into. Constant channels are stored
    // once in the file and expanded per frame in memory, so a small file can
    // describe a very large animation; beyond this the file is refused.
    static constexpr int64_t MAX_MEMORY = int64_t(256) << 20;

    // Loads every package entry (and, in developer mode, loose file) whose
    // name holds "anims/".
    static void Init();
    // Frees every animation and purges the "animation" heap; the entries stay
    // in the table, empty and not loaded (a later Load returns them as they
    // are). Records made outside the manager must be freed before it.
    static void Shutdown();
    // Shutdown, then the entries themselves go: the game's quit, when no
    // pointer to one is left.
    static void Clear();

    // The cached entry of that exact name (loaded or not), else a new entry
    // read from the file: null when the file is missing or damaged or the
    // name holds no ".bin" (a warning); the new entry stays cached either way.
    static animBlock_s *Load(const char *fileName);
    // The cached entry of that name, or null; nothing is read.
    static animBlock_s *Find(const char *fileName);

    // Reads the file named by the entry; false, with the entry left empty,
    // when it is missing (no message) or damaged (a warning).
    static bool ReadBinary(animBlock_s *entry);
    // Reads a file image already in memory, with the same checks.
    static bool ReadBuffer(animBlock_s *entry, const uint8_t *data, int size);

    // The file image of count animations. Node 0 always gets a translation
    // and a rotation table; any other node gets one only for a channel that
    // changes over the animation. False (a warning) for animations that do
    // not fit the format.
    static bool EncodeBinary(const zavAnimation *animations, int count, zavArray<uint8_t> &out);

    zavHashList<animBlock_s> m_entries;
};

extern zavAnimManager animManager;
