// The ".bin" model reader over random bytes. No file may stop the program: a
// damaged one is a warning and a failed load, never a fatal error. A model
// that reads must be safe to draw: every drawn index below its surface's
// vertex count, every child a valid node, and the tree from node 0 free of
// loops.
#include <cstdint>
#include <vector>

#include "fuzzCommon.h"
#include "renderer/modelManager.h"
#include "rhi/rhiState.h"

// Reading the vertices through the indices must not be optimised away.
volatile float g_modelFuzzSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size == 0 || size > 1 << 20) {
        return 0;
    }
    // No GPU here: surfaces keep their data and get no buffers.
    rhiState = nullptr;
    zavHalvoModel model("fuzz.bin");
    try {
        if (!model.ReadBuffer(data, static_cast<int>(size))) {
            if (model.Nodes().Length() != 0) {
                __builtin_trap();  // a refused file must leave nothing behind
            }
            return 0;
        }
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // a model file ended the program
    }
    const unsigned numNodes = model.Nodes().Length();
    std::vector<int> parents(numNodes, 0);
    float sum = 0.0f;
    for (const modelNode_s &node : model.Nodes()) {
        for (int32_t child : node.children) {
            if (child <= 0 || static_cast<unsigned>(child) >= numNodes || ++parents[child] > 1) {
                __builtin_trap();
            }
        }
        for (const modelObject_s &object : node.objects) {
            for (const modelSurface_s &surf : object.surfaces) {
                for (int32_t i = 0; i < surf.numIndices; i++) {
                    const int32_t index = surf.indices[i];
                    if (index < 0 || index >= surf.numVerts) {
                        __builtin_trap();
                    }
                    sum += surf.vertices[index].xyz[0];
                }
            }
        }
    }
    g_modelFuzzSink = sum;
    return 0;
}
