// A scratch folder as the game's base path for one test: made empty at
// construction, removed with everything in it at destruction.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/cvar.h"
#include "support/scratchDir.h"

class zavScratchBasePath {
public:
    zavScratchBasePath() : m_scratch("zavbase"), dir(m_scratch.Path()) { Cvar_Set("zf_basepath", dir.c_str()); }
    ~zavScratchBasePath() { Cvar_Set("zf_basepath", ""); }
    zavScratchBasePath(const zavScratchBasePath &) = delete;
    zavScratchBasePath &operator=(const zavScratchBasePath &) = delete;

private:
    zavScratchDir m_scratch;

public:
    const std::string dir;  // empty when the folder could not be made
};
