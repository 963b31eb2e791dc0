// Linked into the harnesses of the game: their run state lives in a game run
// and a level in it (game/base/gameRun.h), which zavFuzzInit begins once for
// the whole fuzzing.
#include "fuzzCommon.h"
#include "game/base/gameRun.h"

namespace {
[[maybe_unused]] const bool s_beginsRun = [] {
    zavFuzzBeginRun = [] {
        gameRun.Begin();
        gameLevel.Begin();
    };
    return true;
}();
}  // namespace
