// The walk a map or save-game reader makes: a lump, its blocks as chunk
// files, their records as nested lumps; every read checked first.
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/lumpFile.h"
#include "fuzzCommon.h"

namespace {
volatile uint8_t g_sink;
// Containers nest: a budget of containers per input keeps the walk linear.
int g_budget;

void Touch(const uint8_t *p, int n) {
    for (int i = 0; i < n; i++) {
        g_sink = g_sink ^ p[i];
    }
}

void WalkLump(uint8_t *data, int size, int depth);

void WalkChunks(uint8_t *data, int size, int depth) {
    if (--g_budget < 0) {
        return;
    }
    zavChunkFile chunks;
    if (!chunks.SetData(data, size)) {
        return;
    }
    const int n = chunks.GetChunkCount();
    const int s = chunks.GetChunkSize();
    for (int i = 0; i < n && i < 256; i++) {
        uint8_t *rec = chunks.GetChunk(i);
        Touch(rec, s);
        if (depth < 3) {
            WalkLump(rec, s, depth + 1);
        }
    }
    zavChunkFile copy;
    copy.Copy(chunks);
    if (s > 0 && s <= 4096) {  // a record as a writer would add one
        std::vector<uint8_t> rec(static_cast<size_t>(s), 0x5A);
        copy.AddChunk(rec.data(), s);
    }
}

void WalkLump(uint8_t *data, int size, int depth) {
    if (--g_budget < 0) {
        return;
    }
    zavLumpFile lump;
    if (!lump.SetData(data, size)) {
        return;
    }
    const int n = lump.GetBlockCount();
    for (int i = 0; i < n && i < 256; i++) {
        Touch(lump.GetBlock(i), lump.GetBlockSize(i));
        if (depth < 3) {
            WalkChunks(lump.GetBlock(i), lump.GetBlockSize(i), depth + 1);
            WalkLump(lump.GetBlock(i), lump.GetBlockSize(i), depth + 1);
        }
    }
    zavLumpFile copy;
    copy.Copy(lump);
    copy.AddBlock("tail", 4);
    Touch(copy.GetBlock(copy.GetBlockCount() - 1), 4);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 20) {
        return 0;
    }
    // An exact-size copy, so any read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    g_budget = 64;
    WalkLump(bytes.data(), static_cast<int>(size), 0);
    WalkChunks(bytes.data(), static_cast<int>(size), 0);
    return 0;
}
