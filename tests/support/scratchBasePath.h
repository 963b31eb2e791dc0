// A scratch folder as the game's base path for one test: made empty at
// construction, removed with everything in it at destruction, when the base
// path goes back to what it was. The prefix names the folder under /tmp.
//
//   zavScratchBasePath m_base{"zavcfg"};        // a fixture's member
//   ASSERT_FALSE(m_base.dir.empty());           // the folder was made
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/cvar.h"
#include "support/scratchDir.h"

class zavScratchBasePath {
public:
    explicit zavScratchBasePath(const char *prefix = "zavbase")
        : m_scratch(prefix), m_old(Current()), dir(m_scratch.Path()) {
        Cvar_Set("zf_basepath", dir.c_str());
    }
    ~zavScratchBasePath() { Cvar_Set("zf_basepath", m_old.c_str()); }
    zavScratchBasePath(const zavScratchBasePath &) = delete;
    zavScratchBasePath &operator=(const zavScratchBasePath &) = delete;

private:
    static std::string Current() {
        const zavCvar *cv = Cvar_Find("zf_basepath");
        return cv != nullptr ? cv->GetString() : "";
    }
    zavScratchDir m_scratch;
    std::string m_old;

public:
    const std::string dir;  // empty when the folder could not be made
};
