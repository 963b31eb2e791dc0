// A small writer of ".bin" animation files for the animation tests and the
// fuzz seeds: describe the file row by row, get its bytes. Every count is
// taken from its vector unless it is set, so damaged files are easy to make.
//
//   writtenAnimFile_s file;
//   file.anims.push_back(RootMotionAnim(7, 4, 3));
//   std::string bytes = WriteAnimFile(file);
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// translation x, y, z, then rotation x, y, z, w
using testAnimPose = std::array<float, 7>;
using testAnimT = std::array<float, 3>;
using testAnimR = std::array<float, 4>;

struct writtenAnimAction_s {
    uint32_t type = 0;
    uint32_t frame = 0;
    std::array<float, 4> args{};
};

struct writtenAnimBlock_s {
    uint32_t id = 0;
    uint32_t numFrames = 0;
    uint32_t hasRestart = 0;
    int restartExtra = 0;  // both written only when hasRestart is 1
    int restartFrame = 0;
    std::vector<std::array<int, 2>> indices;           // per node: translation table, rotation table
    std::vector<testAnimPose> basePose;                // per node
    std::vector<float> rootYaw;                        // numFrames values
    std::vector<std::vector<testAnimT>> translations;  // tables of numFrames entries
    std::vector<std::vector<testAnimR>> rotations;
    std::vector<writtenAnimAction_s> actions;
    // Counts written instead of the vectors' sizes; -1 writes the size.
    int64_t indexCount = -1;
    int64_t numNodes = -1;
    int64_t numTranslationTables = -1;
    int64_t numRotationTables = -1;
    int64_t numActions = -1;
};

struct writtenAnimFile_s {
    uint32_t version = 1;
    int64_t count = -1;  // -1 writes anims.size()
    std::vector<writtenAnimBlock_s> anims;
};

class zavAnimFileBytes {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; i++) {
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    void Count(int64_t set, size_t size) { U32(static_cast<uint32_t>(set >= 0 ? set : static_cast<int64_t>(size))); }
    void S16(int v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }
    void F(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    std::string s;
};

inline void WriteAnimBlock(zavAnimFileBytes &w, const writtenAnimBlock_s &a) {
    w.U32(a.id);
    w.U32(a.numFrames);
    w.Count(a.indexCount, a.indices.size());
    w.Count(a.numNodes, a.basePose.size());
    w.Count(a.numTranslationTables, a.translations.size());
    w.Count(a.numRotationTables, a.rotations.size());
    w.Count(a.numActions, a.actions.size());
    w.U32(a.hasRestart);
    if (a.hasRestart == 1) {
        w.S16(a.restartExtra);
        w.S16(a.restartFrame);
    }
    for (const std::array<int, 2> &pair : a.indices) {
        w.S16(pair[0]);
        w.S16(pair[1]);
    }
    for (const testAnimPose &pose : a.basePose) {
        for (float f : pose) {
            w.F(f);
        }
    }
    for (float yaw : a.rootYaw) {
        w.F(yaw);
    }
    for (const std::vector<testAnimT> &table : a.translations) {
        for (const testAnimT &t : table) {
            for (float f : t) {
                w.F(f);
            }
        }
    }
    for (const std::vector<testAnimR> &table : a.rotations) {
        for (const testAnimR &r : table) {
            for (float f : r) {
                w.F(f);
            }
        }
    }
    for (const writtenAnimAction_s &action : a.actions) {
        w.U32(action.type);
        w.U32(action.frame);
        for (float f : action.args) {
            w.F(f);
        }
    }
}

inline std::string WriteAnimFile(const writtenAnimFile_s &file) {
    zavAnimFileBytes w;
    w.U32(file.version);
    w.Count(file.count, file.anims.size());
    for (const writtenAnimBlock_s &a : file.anims) {
        WriteAnimBlock(w, a);
    }
    return w.s;
}

// An animation whose node 0 moves and turns through tables while the other
// nodes hold their base pose: node 0 in frame f is at (f, 2f, 3f + id) turned
// (0, 0, 0.1f, 1); node n > 0 rests at (n, 0, 0) with rotation (0, 0, 0, 1).
// Root yaw of frame f is 0.25f; one action (type 5 at frame 2).
inline writtenAnimBlock_s RootMotionAnim(uint32_t id, uint32_t numFrames, uint32_t numNodes) {
    writtenAnimBlock_s a;
    a.id = id;
    a.numFrames = numFrames;
    a.translations.resize(numNodes > 0 ? 1 : 0);
    a.rotations.resize(numNodes > 0 ? 1 : 0);
    for (uint32_t n = 0; n < numNodes; n++) {
        a.indices.push_back(n == 0 ? std::array<int, 2>{0, 0} : std::array<int, 2>{-1, -1});
        a.basePose.push_back(testAnimPose{static_cast<float>(n), 0, 0, 0, 0, 0, 1});
    }
    for (uint32_t f = 0; f < numFrames; f++) {
        const float ff = static_cast<float>(f);
        a.rootYaw.push_back(0.25f * ff);
        if (numNodes > 0) {
            a.translations[0].push_back(testAnimT{ff, 2 * ff, 3 * ff + static_cast<float>(id)});
            a.rotations[0].push_back(testAnimR{0, 0, 0.1f * ff, 1});
        }
    }
    a.actions.push_back(writtenAnimAction_s{5, 2, {1, 2, 3, 4}});
    return a;
}

// Small valid files for the fuzz seed corpus, by file name: two animations
// with a restart frame, tables of their own and constant channels; a file
// without animations; an animation without key frames.
inline std::vector<std::pair<std::string, std::string>> AnimSeeds() {
    writtenAnimFile_s walk;
    writtenAnimBlock_s a = RootMotionAnim(1, 4, 3);
    a.hasRestart = 1;
    a.restartExtra = -1;
    a.restartFrame = 2;
    writtenAnimBlock_s b = RootMotionAnim(5, 2, 3);
    b.indices = {{0, 1}, {1, -1}, {-1, 0}};
    b.translations.push_back({testAnimT{1, 2, 3}, testAnimT{4, 5, 6}});
    b.rotations.push_back({testAnimR{1, 0, 0, 0}, testAnimR{0, 1, 0, 0}});
    walk.anims = {a, b};
    writtenAnimFile_s still;
    still.anims = {RootMotionAnim(0, 0, 2)};
    return {{"walk.bin", WriteAnimFile(walk)},
            {"none.bin", WriteAnimFile(writtenAnimFile_s())},
            {"still.bin", WriteAnimFile(still)}};
}
