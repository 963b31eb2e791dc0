// A scratch folder as the game's base path for one test: made empty at
// construction, removed with everything in it at destruction.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/cvar.h"

class zavScratchBasePath {
public:
    zavScratchBasePath() {
        char tmpl[] = "/tmp/zavbaseXXXXXX";
        const char *p = mkdtemp(tmpl);
        dir = p != nullptr ? p : "";
        Cvar_Set("zf_basepath", dir.c_str());
    }
    ~zavScratchBasePath() {
        Cvar_Set("zf_basepath", "");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    zavScratchBasePath(const zavScratchBasePath &) = delete;
    zavScratchBasePath &operator=(const zavScratchBasePath &) = delete;

    std::string dir;  // empty when the folder could not be made
};
