// Fixed parts of the ".bin" model file. All values are little-endian; counts
// are signed 32-bit, node indices signed 16-bit. Layout:
//
//   modelFileHeader_s
//   numNodes x { modelFileNode_s, numChildren x int16, numVariant x int16,
//                numObjects x { int32 numSurfaces, numSurfaces x surface } }
//   surface: material name (bytes up to and including a 0 byte),
//            int32 numTris, 3 x numTris x int16 indices,
//            int32 numVert, numVert x modelFileVertex_s
//
// The structs document the sizes; readers decode field by field from the
// bytes, never by casting the buffer.
#pragma once

#include <cstdint>

struct modelFileHeader_s {
    int32_t version;   // 1, not checked
    float bounds[6];   // min x, y, z, max x, y, z
    int32_t numNodes;  // above 0
};
static_assert(sizeof(modelFileHeader_s) == 32, "model file header is 32 bytes");

struct modelFileNode_s {
    int32_t numChildren;  // 0 or more
    int32_t numVariant;   // above 0
    int32_t numObjects;   // 0 or more
};
static_assert(sizeof(modelFileNode_s) == 12, "model file node is 12 bytes");

struct modelFileVertex_s {
    float xyz[3];
    float st[2];
    float normal[3];
};
static_assert(sizeof(modelFileVertex_s) == 32, "model file vertex is 32 bytes");

constexpr int32_t MODEL_FILE_VERSION = 1;
