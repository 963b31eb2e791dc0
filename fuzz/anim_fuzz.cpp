// The ".bin" animation reader over random bytes. A refused file must leave
// nothing behind; a file that reads must answer every frame and node query
// from inside its tracks, look its ids up, free all of its heap blocks,
// and come back unchanged through the writer.
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/memHeap.h"
#include "fuzzCommon.h"
#include "game/animation/animation.h"

// Reading the tracks must not be optimised away.
volatile float g_animFuzzSink;

namespace {

bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameVec(const zavVec3 &a, const zavVec3 &b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }

bool SameQuat(const zavQuat &a, const zavQuat &b) {
    return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z) && Same(a.w, b.w);
}

// The writer's file read back must give the same animations.
void CheckRoundTrip(const animBlock_s &entry) {
    zavArray<uint8_t> bytes;
    if (!zavAnimManager::EncodeBinary(entry.animations, entry.numAnimations, bytes)) {
        return;  // more moving nodes than the format can index
    }
    animBlock_s back;
    back.name = "fuzz-roundtrip.bin";
    if (!zavAnimManager::ReadBuffer(&back, bytes.Data(), static_cast<int>(bytes.Length())) ||
        back.numAnimations != entry.numAnimations) {
        __builtin_trap();
    }
    for (int32_t i = 0; i < entry.numAnimations; i++) {
        const zavAnimation &a = entry.animations[i];
        const zavAnimation &b = back.animations[i];
        if (a.id != b.id || a.numFrames != b.numFrames || a.numNodes != b.numNodes || a.numActions != b.numActions ||
            a.restartFrame != b.restartFrame || (a.restartFrame != 0 && a.restartExtra != b.restartExtra)) {
            __builtin_trap();
        }
        for (uint32_t n = 0; n < a.numNodes; n++) {
            for (uint32_t f = 0; f < a.numFrames; f++) {
                if (!SameVec(a.Track(n)[f].translation, b.Track(n)[f].translation) ||
                    !SameQuat(a.Track(n)[f].rotation, b.Track(n)[f].rotation)) {
                    __builtin_trap();
                }
            }
        }
        for (uint32_t f = 0; f < a.numFrames; f++) {
            if (!Same(a.rootYaw[f], b.rootYaw[f])) {
                __builtin_trap();
            }
        }
        for (uint32_t k = 0; k < a.numActions; k++) {
            if (a.actions[k].frame != b.actions[k].frame || a.actions[k].type != b.actions[k].type) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size == 0 || size > 1 << 20) {
        return 0;
    }
    {
        animBlock_s entry;
        entry.name = "fuzz.bin";
        if (!zavAnimManager::ReadBuffer(&entry, data, static_cast<int>(size))) {
            if (entry.numAnimations != 0 || entry.animations != nullptr || entry.ids != nullptr || entry.loaded != 0 ||
                zavHeap::Usage(&g_heapAnimation) != 0) {
                __builtin_trap();
            }
            return 0;
        }
        float sum = 0.0f;
        int64_t memory = 0;
        for (int32_t i = 0; i < entry.numAnimations; i++) {
            const zavAnimation &a = entry.animations[i];
            if (entry.ids[i] != a.id || a.indexCount < a.numNodes) {
                __builtin_trap();
            }
            // Ids out of order are not found, but never give another record.
            const zavAnimation *found = entry.FindAnim(a.id);
            if (found != nullptr && found->id != a.id) {
                __builtin_trap();
            }
            memory += a.MemoryBytes();
            // Every node plus one it lacks, every frame plus the ones around
            // it; large animations only at their edges.
            const int numNodes = static_cast<int>(a.numNodes);
            const int numFrames = static_cast<int>(a.numFrames);
            const bool all = (static_cast<int64_t>(numNodes) + 2) * (numFrames + 2) <= (1 << 16);
            for (int n = -1; n <= numNodes; n = (all || n + 1 <= 0 || n + 1 >= numNodes - 1) ? n + 1 : numNodes - 1) {
                for (int f = -1; f <= numFrames;
                     f = (all || f + 1 <= 0 || f + 1 >= numFrames - 1) ? f + 1 : numFrames - 1) {
                    sum += a.GetFrameTranslation(f, n).x + a.GetFrameRotation(f, n).w + a.GetRootYaw(f);
                }
            }
            sum += a.GetFrameTranslation(a.restartFrame, 0).y;
            for (uint32_t k = 0; k < a.numActions; k++) {
                sum += a.actions[k].args[3];
            }
        }
        g_animFuzzSink = sum;
        if (memory > zavAnimManager::MAX_MEMORY) {
            __builtin_trap();
        }
        // Re-encoding big files only slows the search down.
        if (memory <= (1 << 20)) {
            CheckRoundTrip(entry);
        }
    }
    if (zavHeap::Usage(&g_heapAnimation) != 0) {
        __builtin_trap();
    }
    return 0;
}
