// zavScriptSandbox: builds a module once in a child process of the game
// before the game builds it itself. The script library's compiler has limits
// of its own that no check of the text can know: some shapes crash it, others
// take minutes or gigabytes. In the child (a fork of the game, holding the
// same engine, registrations and sections) a crash, a stall or a runaway
// allocation ends only the child, which runs under a limit of CPU time, of
// the memory the library asks for and of stack. The game builds the module
// itself only when the child built it within them; a quit signal ends the
// child at once. The game's build of the same text does the same work on the
// same engine; it is measured against the same limits (PassedLimit) and not
// used past them.
//
//   zavSandboxResult r = zavScriptSandbox::Build(module, stackBytes);
//   if (r.outcome == zavSandboxResult::BUILT) { ...build in the game... }
//   else if (r.outcome == zavSandboxResult::ERRORS) { ...r.messages... }
//   else { warn(r.why); }
//
// Only text that is not the game's own goes through it (a fork costs a few
// milliseconds). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/array.h"
#include "framework/str.h"
#include "script/scriptEngine.h"

struct zavSandboxMessage {
    int type = 0;
    zavStr section;
    int row = 0;
    int column = 0;
    zavStr text;
};

// What one build took: its CPU time, the most the library held while it
// compiled beyond what it held before, and what the built module holds.
struct zavBuildCost {
    double cpuSeconds = 0.0;
    int64_t compileBytes = 0;
    int64_t moduleBytes = 0;
};

struct zavSandboxResult {
    enum Outcome {
        BUILT,    // built within every limit: the game may build it
        ERRORS,   // the compiler refused it: messages say why
        REFUSED,  // crashed, too slow or too large: why says which
        QUIT,     // a quit signal ended the child
    };
    Outcome outcome = REFUSED;
    zavArray<zavSandboxMessage> messages;
    // What the child's build took (BUILT only): its CPU time is the whole
    // child's.
    zavBuildCost cost;
    zavStr why;
};

class zavScriptSandbox {
public:
    // CPU time the child's compile may take: the game's own scripts build in
    // a small fraction of it, even under the sanitizers.
    static constexpr int CPU_SECONDS = 8;
    // The child is also ended after this much time on the clock, whatever
    // it did (a child that waits for something never comes back).
    static constexpr int WALL_SECONDS = 20 * CPU_SECONDS;
    // What the library may ask for while it compiles, beyond what the game
    // already held at the fork.
    static constexpr int64_t COMPILE_BYTES = int64_t(512) << 20;
    // What one built module may hold of the scripts' memory budget: a
    // module past it would leave the game's own scripts no room to run.
    static constexpr int64_t MODULE_BYTES = int64_t(64) << 20;
    // Most bytes of messages read back from the child.
    static constexpr size_t REPORT_BYTES = size_t(1) << 20;
    // A child whose CPU time stands still this long while it waits (not
    // runnable: ChildWaits) is stalled: a fork of a process with threads can
    // leave it waiting on a lock for good (seen in the sanitizers' allocator,
    // whose locks the fork does not reset). A fresh fork is tried, at most
    // STALL_TRIES times in all.
    static constexpr int STALL_SECONDS = 3;
    static constexpr unsigned STALL_TRIES = 3;

    // Builds module in a child whose build thread has stackBytes of stack.
    static zavSandboxResult Build(asIScriptModule *module, size_t stackBytes);

    // Script_Malloc asks before every allocation: in the child, passing the
    // ceiling ends the child (the library takes no refusal). It also notes
    // the most asked for, in the child and in the game.
    static void CheckAllocation(int64_t engineBytes, size_t more);
    // The most the scripts' memory held since BeginMeasure, over what it held
    // then: a build's compileBytes.
    static void BeginMeasure();
    static int64_t MeasuredBytes();
    // The limit cost passed, as a refusal says it ("the script compiler took
    // more than 8 s"); empty when within every limit.
    static zavStr PassedLimit(const zavBuildCost &cost);

    // Tests lower the limits; 0 puts a default back.
    static void SetLimits(int cpuSeconds, int64_t compileBytes, int64_t moduleBytes);
    // How many children were started: a test tells the game's own scripts,
    // which never go through the child, from a mod's.
    static unsigned Children() { return s_children; }
    // Whether the process pid waits for something other than a core (its
    // state is neither running nor runnable nor in a disk wait); true when
    // its state cannot be read. On a machine whose cores are all busy a
    // runnable child can go seconds without running: that is no stall.
    static bool ChildWaits(int pid);
    // Tests only: called in each child, with its try's number from 1, before
    // it builds (a test stalls a child with it).
    static void SetChildHook(void (*hook)(unsigned attempt)) { s_childHook = hook; }

private:
    static zavSandboxResult BuildOnce(asIScriptModule *module, size_t stackBytes, unsigned attempt, bool &stalled);

    static void (*s_childHook)(unsigned attempt);
    static int64_t s_ceiling;  // 0 in the game; set in the child only
    static int64_t s_measureFrom;
    static int64_t s_peak;
    static int s_cpuSeconds;
    static int64_t s_compileBytes;
    static int64_t s_moduleBytes;
    static unsigned s_children;
};
