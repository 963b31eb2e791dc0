// The leak check's switch for a forked child (see childProcess.h).
#include "support/childProcess.h"

namespace zavTest {
volatile sig_atomic_t g_forkedChild = 0;
}  // namespace zavTest

// Read by LeakSanitizer at the exit's check. A forked child holds a copy of
// its parent's heap without the parent's other threads, whose stacks and
// thread data kept some of it reachable: what it would report are the
// parent's blocks, which the parent's own exit checks.
extern "C" __attribute__((used, visibility("default"))) int __lsan_is_turned_off() { return zavTest::g_forkedChild; }
