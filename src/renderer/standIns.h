// Start-up and shutdown services of the render resources that are not built
// yet: the material manager, the model manager, lens flares and sprites. They
// do nothing until their own code replaces them; the system's start-up and
// shutdown call them in their final places already.
#pragma once

#include <cstdint>

class zavMaterialManager {
public:
    static void Init() {}
    static void Shutdown() {}
};

class zavModelManager {
public:
    static void PurgeUnused() {}
    int32_t m_numModels = 0;
};

extern zavModelManager modelManager;

class zavLensFlares {
public:
    static void Init() {}
    static void Shutdown() {}
};

class zavSprite {
public:
    static void Init() {}
    static void Shutdown() {}
};
