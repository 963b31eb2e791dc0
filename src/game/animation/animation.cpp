/*
 * Turns binary animation files into one full keyframe track per node on a dedicated heap, and
 * encodes such tracks back into the same format. Loading runs from Load through ReadBinary, which
 * fetches the file image, to ReadBuffer, which hands the blocks one by one to ReadAnimation.
 * There, row sizes and table indices are checked before anything is allocated, and a byte budget
 * shared by the blocks of a file bounds their total memory. Loaded files are kept by name in the
 * global manager, and their animations are found by id with a binary search.
 */
#include "game/animation/animation.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "framework/array.h"
#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "platform/system.h"

// Find, Load, Shutdown and Clear work on this one object by name, so the entries are shared by the
// whole program.
zavAnimManager animManager;

namespace {

// a * b, or UINT64_MAX when the product does not fit.
uint64_t MulSat(uint64_t a, uint64_t b) {
    // UINT64_MAX / a is the largest b whose product still fits; testing a first avoids a division
    // by zero.
    if (a != 0 && b > UINT64_MAX / a) {
        return UINT64_MAX;
    }
    return a * b;
}

// The limit UINT64_MAX - a cannot wrap. With a = UINT64_MAX - 1 and b = 2 the limit is 1, so the
// result saturates.
uint64_t AddSat(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Bytes the arrays of one animation take in the heap.
uint64_t AnimationBytes(uint64_t numNodes, uint64_t numFrames, uint64_t numActions) {
    // The terms are the base pose, the tracks, the root yaw and the actions, and must match what
    // zavAnimation::Allocate requests. Saturation keeps an absurd count huge, so that it fails the
    // memory limit instead of wrapping to a small size.
    uint64_t bytes = MulSat(numNodes, sizeof(animFrame_s));
    bytes = AddSat(bytes, MulSat(MulSat(numNodes, numFrames), sizeof(animFrame_s)));
    bytes = AddSat(bytes, MulSat(numFrames, sizeof(float)));
    return AddSat(bytes, MulSat(numActions, sizeof(animAction_s)));
}

// Bytes of the record and id arrays of a file of count animations.
uint64_t RecordBytes(uint64_t count) { return MulSat(count, sizeof(zavAnimation) + sizeof(int32_t)); }

// A zeroed heap block of bytes (which fit the heap's int), or null for none.
void *AnimAlloc(uint64_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    return zavCalloc(static_cast<int>(bytes), &g_heapAnimation);
}

// Bounded little-endian cursor over a whole file image. A read past the end
// gives 0 and marks the cursor failed, so a gap in the checks below can never
// become an out-of-bounds read.
class zavAnimReader {
public:
    zavAnimReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    size_t Pos() const { return m_pos; }
    // Seek and Take keep m_pos at or below m_size, so this difference cannot wrap.
    size_t Remaining() const { return m_size - m_pos; }
    bool Failed() const { return m_bFailed; }

    void Seek(size_t pos) {
        // A position equal to the size is valid, as the last block may end exactly where the file
        // does. The failed mark is never cleared, so a later valid Seek does not hide an earlier
        // error.
        if (pos > m_size) {
            m_bFailed = true;
            m_pos = m_size;
            return;
        }
        m_pos = pos;
    }
    uint32_t U32() {
        const uint8_t *p = Take(4);
        if (p == nullptr) {
            return 0;
        }
        // The bytes are widened before the shift, since p[3] << 24 in a plain int could reach the
        // sign bit. Building the value by hand makes it independent of the host's byte order.
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    }
    int32_t S16() {
        const uint8_t *p = Take(2);
        if (p == nullptr) {
            return 0;
        }
        // Going through int16_t extends the sign: the bytes FF FF become 0xFFFF and then -1, the
        // index of a channel without a table.
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
    float F32() {
        const uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, sizeof(f));
        return f;
    }
    zavVec3 Vec3() {
        // Named locals fix the order of the reads; C++ does not specify the order in which
        // constructor arguments are evaluated, so reading inside the call could swap components.
        const float x = F32();
        const float y = F32();
        const float z = F32();
        return zavVec3(x, y, z);
    }
    zavQuat Quat() {
        const float x = F32();
        const float y = F32();
        const float z = F32();
        const float w = F32();
        return zavQuat(x, y, z, w);
    }

private:
    const uint8_t *Take(size_t n) {
        // Comparing against what is left avoids computing m_pos + n, which could wrap for a large
        // n.
        if (Remaining() < n) {
            m_bFailed = true;
            m_pos = m_size;
            return nullptr;
        }
        const uint8_t *p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_bFailed = false;
};

// Where the rows of one animation block start in the file, once its counts
// have been checked against the file's size.
struct animBlockLayout_s {
    // The members are byte offsets from the start of the file, in the order in which the rows are
    // stored.
    size_t indices;
    size_t basePose;
    size_t rootYaw;
    size_t translations;
    size_t rotations;
    size_t actions;
    size_t end;
};

// Lays out the rows after the block header; null, or what is wrong.
const char *LayOut(const animFileBlock_s &b, size_t start, size_t fileSize, animBlockLayout_s &out) {
    // start must not exceed fileSize, which holds for a position taken from the reader. used stays
    // at or below available in the same way, so neither subtraction wraps.
    const uint64_t available = fileSize - start;
    uint64_t used = 0;
    // Adds count items of itemSize bytes; false when they pass the end.
    auto take = [&](uint64_t count, uint64_t itemSize, size_t &rowStart) {
        // The row start is written even when the row does not fit, so the layout may be used only
        // after LayOut returns null.
        rowStart = static_cast<size_t>(start + used);
        const uint64_t bytes = MulSat(count, itemSize);
        if (bytes > available - used) {
            return false;
        }
        used += bytes;
        return true;
    };
    if (!take(b.indexCount, sizeof(animFileIndex_s), out.indices)) {
        return "node index table beyond the end of the file";
    }
    if (!take(b.numNodes, sizeof(animFileFrame_s), out.basePose)) {
        return "base pose beyond the end of the file";
    }
    if (!take(b.numFrames, sizeof(float), out.rootYaw)) {
        return "root yaw beyond the end of the file";
    }
    // A table holds one entry for every frame, so its size depends on numFrames: 2 translation
    // tables of 10 frames take 2 * 10 * 12 = 240 bytes.
    if (!take(b.numTranslationTables, MulSat(b.numFrames, 3 * sizeof(float)), out.translations)) {
        return "translation tables beyond the end of the file";
    }
    if (!take(b.numRotationTables, MulSat(b.numFrames, 4 * sizeof(float)), out.rotations)) {
        return "rotation tables beyond the end of the file";
    }
    if (!take(b.numActions, sizeof(animFileAction_s), out.actions)) {
        return "actions beyond the end of the file";
    }
    out.end = static_cast<size_t>(start + used);
    return nullptr;
}

// Reads one animation block at the reader's position into anim; null on
// success, else what is wrong with the file. budget is the heap memory the
// file may still take and is reduced by this animation's.
const char *ReadAnimation(zavAnimReader &r, zavAnimation &anim, uint64_t &budget, size_t fileSize) {
    if (r.Remaining() < sizeof(animFileBlock_s)) {
        return "truncated animation header";
    }
    animFileBlock_s b;
    // The order of these reads is the file layout, and EncodeAnimation writes the fields in the
    // same order.
    b.id = r.U32();
    b.numFrames = r.U32();
    b.indexCount = r.U32();
    b.numNodes = r.U32();
    b.numTranslationTables = r.U32();
    b.numRotationTables = r.U32();
    b.numActions = r.U32();
    b.hasRestart = r.U32();

    animFileRestart_s restart = {0, 0};
    // Only the value 1 means that a restart pair follows; with any other value the rows start
    // right after the header and both restart fields stay 0.
    if (b.hasRestart == 1) {
        if (r.Remaining() < sizeof(animFileRestart_s)) {
            return "truncated restart frame";
        }
        restart.restartExtra = static_cast<int16_t>(r.S16());
        restart.restartFrame = static_cast<int16_t>(r.S16());
    }

    animBlockLayout_s layout;
    // The rows are laid out from the current position because the optional restart pair shifts
    // them.
    if (const char *error = LayOut(b, r.Pos(), fileSize, layout)) {
        return error;
    }
    // Every node needs its pair of table indices.
    if (b.indexCount < b.numNodes) {
        // A longer table is accepted: the base pose offset is based on indexCount, so surplus
        // pairs are skipped.
        return "node index table shorter than the node count";
    }
    // The file's size does not bound this number, because nodes can share a table or repeat their
    // base pose. 100 still nodes over 1000 frames store no tables at all, yet expand to 100000
    // track frames.
    const uint64_t bytes = AnimationBytes(b.numNodes, b.numFrames, b.numActions);
    if (bytes > budget) {
        return "animations too large for memory";
    }

    // Table indices name a table of the file or -1; checked before anything
    // is expanded.
    r.Seek(layout.indices);
    for (uint32_t n = 0; n < b.numNodes; n++) {
        const int32_t t = r.S16();
        const int32_t q = r.S16();
        // The count is widened to a signed 64-bit value, so one above INT32_MAX stays positive and
        // the comparison remains signed.
        if (t < -1 || t >= static_cast<int64_t>(b.numTranslationTables)) {
            return "translation table index out of range";
        }
        if (q < -1 || q >= static_cast<int64_t>(b.numRotationTables)) {
            return "rotation table index out of range";
        }
    }

    if (!anim.Allocate(b.numNodes, b.numFrames, b.numActions)) {
        return "animations too large for memory";
    }
    // Charging the budget here makes the next block of the file see only what is left.
    budget -= bytes;
    anim.id = static_cast<int32_t>(b.id);
    // Allocate set indexCount to the node count; the file's own value may be larger and replaces
    // it.
    anim.indexCount = b.indexCount;
    anim.numTranslationTables = b.numTranslationTables;
    anim.numRotationTables = b.numRotationTables;
    anim.restartExtra = restart.restartExtra;
    anim.restartFrame = restart.restartFrame;

    r.Seek(layout.basePose);
    for (uint32_t n = 0; n < b.numNodes; n++) {
        anim.basePose[n].translation = r.Vec3();
        anim.basePose[n].rotation = r.Quat();
    }
    r.Seek(layout.rootYaw);
    for (uint32_t f = 0; f < b.numFrames; f++) {
        anim.rootYaw[f] = r.F32();
    }

    // Expand every node's channels into full tracks: a constant channel
    // repeats the base pose, any other is read from its table.
    const size_t translationBytes = static_cast<size_t>(b.numFrames) * 3 * sizeof(float);
    const size_t rotationBytes = static_cast<size_t>(b.numFrames) * 4 * sizeof(float);
    for (uint32_t n = 0; n < b.numNodes; n++) {
        // Reading the previous node's tables moved the reader away, so the index pair has to be
        // sought again for each node.
        r.Seek(layout.indices + static_cast<size_t>(n) * sizeof(animFileIndex_s));
        const int32_t t = r.S16();
        const int32_t q = r.S16();
        // Without frames this is null, but then none of the loops below runs and it is not
        // dereferenced.
        animFrame_s *track = anim.Track(static_cast<int>(n));
        if (t == -1) {
            for (uint32_t f = 0; f < b.numFrames; f++) {
                track[f].translation = anim.basePose[n].translation;
            }
        } else {
            // Table t starts t whole tables into the row: with 10 frames a table is 120 bytes, so
            // table 2 begins 240 bytes in. The range check above keeps t inside the row.
            r.Seek(layout.translations + static_cast<size_t>(t) * translationBytes);
            for (uint32_t f = 0; f < b.numFrames; f++) {
                track[f].translation = r.Vec3();
            }
        }
        if (q == -1) {
            for (uint32_t f = 0; f < b.numFrames; f++) {
                track[f].rotation = anim.basePose[n].rotation;
            }
        } else {
            r.Seek(layout.rotations + static_cast<size_t>(q) * rotationBytes);
            for (uint32_t f = 0; f < b.numFrames; f++) {
                track[f].rotation = r.Quat();
            }
        }
    }

    r.Seek(layout.actions);
    for (uint32_t a = 0; a < b.numActions; a++) {
        animAction_s &action = anim.actions[a];
        action.type = static_cast<int32_t>(r.U32());
        action.frame = static_cast<int32_t>(r.U32());
        for (float &arg : action.args) {
            arg = r.F32();
        }
    }
    // ReadBuffer reads blocks back to back, so the reader must be left at the start of the next
    // one.
    r.Seek(layout.end);
    return r.Failed() ? "truncated animation" : nullptr;
}

// A frame of a track of numFrames (above 0) frames: negative frames give the
// first, frames past the end the last.
uint32_t ClampFrame(int frame, uint32_t numFrames) {
    // With 10 frames, -3 gives 0 and 12 gives 9. The sign is tested before the cast, which would
    // otherwise turn -3 into a huge index and yield the last frame.
    if (frame < 0) {
        return 0;
    }
    const uint32_t f = static_cast<uint32_t>(frame);
    return f < numFrames ? f : numFrames - 1;
}

// Little-endian byte writer of the encoder.
class zavAnimBytes {
public:
    explicit zavAnimBytes(zavArray<uint8_t> &out) : m_out(out) {}
    void U32(uint32_t v) {
        for (int i = 0; i < 4; i++) {
            // The lowest byte goes first: 0x11223344 is written as 44 33 22 11.
            m_out.Push(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void S16(int32_t v) {
        // Low byte first.
        m_out.Push(static_cast<uint8_t>(v & 0xFF));
        // The masks keep the low 16 bits in two's complement, so -1 is written as FF FF and read
        // back as -1. Callers must pass values that fit 16 bits.
        m_out.Push(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, sizeof(v));
        U32(v);
    }
    void Vec3(const zavVec3 &v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Quat(const zavQuat &q) {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }

private:
    zavArray<uint8_t> &m_out;
};

bool SameTranslation(const animFrame_s &a, const animFrame_s &b) {
    // The comparison is exact, so even a tiny change counts as motion and gets a table. A NaN
    // differs from itself and therefore also makes the channel count as changing.
    return a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
           a.translation.z == b.translation.z;
}

bool SameRotation(const animFrame_s &a, const animFrame_s &b) {
    return a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
           a.rotation.w == b.rotation.w;
}

// Table indices are 16-bit in the file: 0 to 32767.
constexpr int32_t MAX_TABLES = 32768;

// Appends one animation; false when its tables cannot be indexed in 16 bits.
bool EncodeAnimation(const zavAnimation &anim, zavAnimBytes &w, std::vector<int32_t> &tIndex,
                     std::vector<int32_t> &rIndex) {
    // A first pass decides which channels need a table and numbers them; only then are bytes
    // written, in the row order LayOut expects. A failure in the first pass thus adds nothing to
    // the output for this animation.
    const uint32_t numNodes = anim.numNodes;
    const uint32_t numFrames = anim.numFrames;
    tIndex.assign(numNodes, -1);
    rIndex.assign(numNodes, -1);
    int32_t numT = 0;
    int32_t numR = 0;
    for (uint32_t n = 0; n < numNodes; n++) {
        const animFrame_s *track = anim.Track(static_cast<int>(n));
        // Node 0 gets a table of both kinds even when it stands still, and the scan below is
        // skipped for it.
        bool moves = n == 0;
        bool turns = n == 0;
        // The scan compares against frame 0 and stops once both channels are known to change. With
        // no frames the track is null, but the loop does not run.
        for (uint32_t f = 1; f < numFrames && !(moves && turns); f++) {
            moves = moves || !SameTranslation(track[f], track[0]);
            turns = turns || !SameRotation(track[f], track[0]);
        }
        if (moves) {
            // Tables are numbered in node order, with no gaps. If only node 2 of three nodes moves
            // besides node 0, the indices are 0, -1, 1 and numT ends at 2.
            tIndex[n] = numT++;
        }
        if (turns) {
            rIndex[n] = numR++;
        }
        // Indices start at 0, so exactly MAX_TABLES tables still fit; one more would need index
        // 32768, which a signed 16-bit field cannot hold.
        if (numT > MAX_TABLES || numR > MAX_TABLES) {
            return false;
        }
    }

    w.U32(static_cast<uint32_t>(anim.id));
    w.U32(numFrames);
    // The writer stores one index pair per node, so that is the table's size.
    w.U32(numNodes);
    w.U32(numNodes);
    w.U32(static_cast<uint32_t>(numT));
    w.U32(static_cast<uint32_t>(numR));
    w.U32(anim.numActions);
    // A restartFrame of 0 is stored as no pair, which the reader turns into 0 for both restart
    // fields.
    if (anim.restartFrame != 0) {
        w.U32(1);
        w.S16(anim.restartExtra);
        w.S16(anim.restartFrame);
    } else {
        w.U32(0);
    }
    for (uint32_t n = 0; n < numNodes; n++) {
        w.S16(tIndex[n]);
        w.S16(rIndex[n]);
    }
    // Frame 0 is the base pose; an animation without frames keeps its own.
    for (uint32_t n = 0; n < numNodes; n++) {
        const animFrame_s &pose = numFrames != 0 ? anim.Track(static_cast<int>(n))[0] : anim.basePose[n];
        // The reader fills a channel without a table from this pose, so it must hold that
        // channel's constant value, which frame 0 does.
        w.Vec3(pose.translation);
        w.Quat(pose.rotation);
    }
    for (uint32_t f = 0; f < numFrames; f++) {
        w.F32(anim.rootYaw[f]);
    }
    // The tables are written in the order in which their indices were handed out, all translations
    // before all rotations; changing either order would attach tables to the wrong nodes.
    for (uint32_t n = 0; n < numNodes; n++) {
        if (tIndex[n] != -1) {
            const animFrame_s *track = anim.Track(static_cast<int>(n));
            for (uint32_t f = 0; f < numFrames; f++) {
                w.Vec3(track[f].translation);
            }
        }
    }
    for (uint32_t n = 0; n < numNodes; n++) {
        if (rIndex[n] != -1) {
            const animFrame_s *track = anim.Track(static_cast<int>(n));
            for (uint32_t f = 0; f < numFrames; f++) {
                w.Quat(track[f].rotation);
            }
        }
    }
    for (uint32_t a = 0; a < anim.numActions; a++) {
        const animAction_s &action = anim.actions[a];
        w.U32(static_cast<uint32_t>(action.type));
        w.U32(static_cast<uint32_t>(action.frame));
        for (float arg : action.args) {
            w.F32(arg);
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// zavAnimation

bool zavAnimation::Allocate(uint32_t nodes, uint32_t frames, uint32_t numActs) {
    // Arrays from an earlier call are released first, so an animation can be allocated again, and
    // a refused request leaves it empty.
    Free();
    // Once the sum is within the limit, the products below cannot overflow, as each of them is one
    // of its terms.
    if (AnimationBytes(nodes, frames, numActs) > static_cast<uint64_t>(zavAnimManager::MAX_MEMORY)) {
        return false;
    }
    basePose = static_cast<animFrame_s *>(AnimAlloc(uint64_t(nodes) * sizeof(animFrame_s)));
    tracks = static_cast<animFrame_s *>(AnimAlloc(uint64_t(nodes) * frames * sizeof(animFrame_s)));
    rootYaw = static_cast<float *>(AnimAlloc(uint64_t(frames) * sizeof(float)));
    actions = static_cast<animAction_s *>(AnimAlloc(uint64_t(numActs) * sizeof(animAction_s)));
    for (uint32_t n = 0; n < nodes; n++) {
        // The heap returns raw zeroed bytes, so the frames are constructed in place before
        // anything is assigned to them.
        new (&basePose[n]) animFrame_s();
    }
    const uint64_t numTrackFrames = uint64_t(nodes) * frames;
    for (uint64_t i = 0; i < numTrackFrames; i++) {
        new (&tracks[i]) animFrame_s();
    }
    numNodes = nodes;
    indexCount = nodes;
    numFrames = frames;
    numActions = numActs;
    return true;
}

void zavAnimation::Free() {
    zavFree(basePose);
    zavFree(tracks);
    zavFree(rootYaw);
    zavFree(actions);
    basePose = nullptr;
    tracks = nullptr;
    rootYaw = nullptr;
    actions = nullptr;
    // With the counts at 0, Track returns null and the getters return their defaults, so none of
    // them reaches the released arrays.
    numNodes = 0;
    indexCount = 0;
    numFrames = 0;
    numActions = 0;
}

const animFrame_s *zavAnimation::Track(int node) const {
    if (node < 0 || static_cast<uint32_t>(node) >= numNodes || numFrames == 0) {
        return nullptr;
    }
    // Frames of one node lie next to each other: with 10 frames per node, node 3 starts at element
    // 30.
    return tracks + static_cast<size_t>(node) * numFrames;
}

animFrame_s *zavAnimation::Track(int node) {
    // Dropping const is valid because this overload is called on a non-const object.
    return const_cast<animFrame_s *>(static_cast<const zavAnimation *>(this)->Track(node));
}

zavVec3 zavAnimation::GetFrameTranslation(int frame, int node) const {
    if (node < 0 || static_cast<uint32_t>(node) >= numNodes) {
        return zavVec3();
    }
    // An animation without frames still has a pose, and this check also keeps ClampFrame from
    // computing numFrames - 1 on 0.
    if (numFrames == 0) {
        return basePose[node].translation;
    }
    // Restart frames are signed 16-bit values from the file; a state may sit
    // on one that lies outside the tracks.
    return Track(node)[ClampFrame(frame, numFrames)].translation;
}

zavQuat zavAnimation::GetFrameRotation(int frame, int node) const {
    if (node < 0 || static_cast<uint32_t>(node) >= numNodes) {
        return zavQuat();
    }
    if (numFrames == 0) {
        return basePose[node].rotation;
    }
    return Track(node)[ClampFrame(frame, numFrames)].rotation;
}

float zavAnimation::GetRootYaw(int frame) const {
    // Unlike translation and rotation, the yaw is not clamped: a frame outside the range gives 0
    // rather than the nearest stored value.
    if (frame < 0 || static_cast<uint32_t>(frame) >= numFrames) {
        return 0.0f;
    }
    return rootYaw[frame];
}

int64_t zavAnimation::MemoryBytes() const {
    return static_cast<int64_t>(AnimationBytes(numNodes, numFrames, numActions));
}

// ---------------------------------------------------------------------------
// animBlock_s

bool animBlock_s::Allocate(int32_t count) {
    // A count of 0 succeeds with null arrays, and FindAnim then finds nothing.
    Free();
    if (count < 0 || RecordBytes(static_cast<uint64_t>(count)) > static_cast<uint64_t>(zavAnimManager::MAX_MEMORY)) {
        return false;
    }
    animations = static_cast<zavAnimation *>(AnimAlloc(uint64_t(count) * sizeof(zavAnimation)));
    ids = static_cast<int32_t *>(AnimAlloc(uint64_t(count) * sizeof(int32_t)));
    for (int32_t i = 0; i < count; i++) {
        // The records must be constructed before use, because ReadAnimation calls Allocate on
        // them, which begins by freeing the pointers they hold.
        new (&animations[i]) zavAnimation();
    }
    numAnimations = count;
    return true;
}

void animBlock_s::Free() {
    for (int32_t i = 0; i < numAnimations; i++) {
        // The destructors have to run while the storage of the records still exists.
        animations[i].~zavAnimation();
    }
    zavFree(animations);
    zavFree(ids);
    animations = nullptr;
    ids = nullptr;
    numAnimations = 0;
    loaded = 0;
}

zavAnimation *animBlock_s::FindAnim(int32_t id) const {
    // An empty block has no ids array, and hi would start at -1.
    if (numAnimations <= 0) {
        return nullptr;
    }
    // Finds the first id not below the wanted one, so ids must be in ascending order. For ids 2,
    // 5, 5, 9 a search for 5 ends at index 1, the first duplicate; a search for 6 ends at 9, which
    // differs, and gives null.
    int32_t lo = 0;
    int32_t hi = numAnimations - 1;
    while (lo < hi) {
        // Rounding down keeps mid below hi, so hi = mid shrinks the range and the loop ends.
        const int32_t mid = lo + (hi - lo) / 2;
        if (ids[mid] < id) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return ids[lo] == id ? &animations[lo] : nullptr;
}

// ---------------------------------------------------------------------------
// zavAnimManager

void zavAnimManager::Init() {
    zavArray<zavStr> names;
    zavPakFile::GetMatchingFiles(names, "anims/");
    for (const zavStr &name : names) {
        // The result is ignored, so one file that fails to load does not stop the others.
        Load(name.c_str());
    }
}

void zavAnimManager::Shutdown() {
    // The entries let go of their blocks first, so none keeps a pointer into
    // the purged heap.
    animManager.m_entries.ForEach([](zavHashList<animBlock_s>::hashKey_t &node) { node.data.Free(); });
    zavPurge(&g_heapAnimation);
}

void zavAnimManager::Clear() {
    // The arrays must be released while the entries that own them still exist. Shutdown alone
    // keeps the entries, emptied, in the table.
    Shutdown();
    animManager.m_entries.DeleteAll();
}

animBlock_s *zavAnimManager::Find(const char *fileName) { return animManager.m_entries.Find(fileName); }

animBlock_s *zavAnimManager::Load(const char *fileName) {
    if (fileName == nullptr) {
        return nullptr;
    }
    // A name already in the table is not read again, and the caller gets the existing entry.
    if (animBlock_s *entry = animManager.m_entries.Find(fileName)) {
        return entry;
    }
    animBlock_s *entry = animManager.m_entries.Add(fileName);
    entry->name = fileName;
    entry->loaded = 0;
    if (zavStr::IndexOf(fileName, ".bin") < 0) {
        sys->Warning("zavAnimManager::Load(%s) - Unknown file format\n", fileName);
        return nullptr;
    }
    return ReadBinary(entry) ? entry : nullptr;
}

bool zavAnimManager::ReadBinary(animBlock_s *entry) {
    if (entry == nullptr) {
        return false;
    }
    entry->Free();
    uint8_t *data = nullptr;
    // The file image is only needed while parsing, so it goes to a different heap than the
    // animations; ReadBuffer copies out what it keeps, and the image is freed whether or not
    // parsing succeeds.
    const int size = zavPakFile::OpenFile(entry->name, &data, &g_heapStatic);
    if (size <= 0 || data == nullptr) {
        zavFree(data);
        return false;
    }
    const bool ok = ReadBuffer(entry, data, size);
    zavFree(data);
    return ok;
}

bool zavAnimManager::ReadBuffer(animBlock_s *entry, const uint8_t *data, int size) {
    if (entry == nullptr) {
        return false;
    }
    entry->Free();
    if (data == nullptr || size <= 0) {
        return false;
    }
    const size_t fileSize = static_cast<size_t>(size);
    zavAnimReader r(data, fileSize);
    const char *error = nullptr;
    // One budget covers the whole file: the record arrays are taken off first, then each
    // animation's arrays as it is read.
    uint64_t budget = static_cast<uint64_t>(MAX_MEMORY);

    if (r.Remaining() < sizeof(animFileHeader_s)) {
        error = "truncated header";
    } else {
        r.U32();  // version, not checked
        const int32_t count = static_cast<int32_t>(r.U32());
        if (count < 0) {
            error = "negative animation count";
        } else if (static_cast<uint64_t>(count) > r.Remaining() / sizeof(animFileBlock_s)) {
            // Every animation needs at least a block header, so this bounds count by the file's
            // size before any memory is requested for it.
            error = "animation count beyond the end of the file";
        } else if (RecordBytes(static_cast<uint64_t>(count)) > budget || !entry->Allocate(count)) {
            error = "animations too large for memory";
        } else {
            budget -= RecordBytes(static_cast<uint64_t>(count));
            for (int32_t i = 0; i < count && error == nullptr; i++) {
                error = ReadAnimation(r, entry->animations[i], budget, fileSize);
                // ids mirrors the animations index by index, which FindAnim relies on. After an
                // error the copied id does not matter, as the entry is freed below.
                entry->ids[i] = entry->animations[i].id;
            }
        }
    }

    if (error != nullptr) {
        sys->Warning("zavAnimManager::ReadBinary: %s is damaged (%s)\n", entry->name.c_str(), error);
        // Animations read before the error are dropped too, so an entry holds either the whole
        // file or nothing.
        entry->Free();
        return false;
    }
    entry->loaded = 1;
    return true;
}

bool zavAnimManager::EncodeBinary(const zavAnimation *animations, int count, zavArray<uint8_t> &out) {
    out.Reset();
    if (animations == nullptr || count < 0) {
        return false;
    }
    zavAnimBytes w(out);
    w.U32(ANIM_FILE_VERSION);
    w.U32(static_cast<uint32_t>(count));
    // The index vectors are shared by all animations to reuse their storage; EncodeAnimation
    // resets their contents on every call.
    std::vector<int32_t> tIndex;
    std::vector<int32_t> rIndex;
    for (int i = 0; i < count; i++) {
        if (!EncodeAnimation(animations[i], w, tIndex, rIndex)) {
            sys->Warning("zavAnimManager::EncodeBinary: animation %d has too many nodes\n", animations[i].id);
            out.Reset();
            return false;
        }
        // ReadBuffer takes the size as an int, so a longer image could not be read back. On either
        // failure the partial output is cleared.
        if (out.Length() > static_cast<unsigned>(INT_MAX)) {
            sys->Warning("zavAnimManager::EncodeBinary: animations too large for a file\n");
            out.Reset();
            return false;
        }
    }
    return true;
}
