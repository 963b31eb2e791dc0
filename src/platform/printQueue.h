// A thread's prints held for later: the console, the developer check and the
// log are the main thread's alone (system.h). While a queue is set on a
// thread, its Printf, CPrintf, Warning, DPrintf and Log go into it, in order,
// and nowhere else; Error stays fatal at once. zavPrintQueued prints them on
// the calling thread as if they were printed there and then. A second thread
// cannot read the developer cvar, so its developer lines are kept and asked
// about when printed; the main thread holding its own prints asks at once.
//
//   zavPrintQueue held;
//   const zavHeldPrints before = zavSetThreadPrintQueue({&held, ZAV_PRINTS_OF_A_WORKER});  // on the worker
//   ... sys->Printf(...) ...
//   zavSetThreadPrintQueue(before);
//   zavPrintQueued(held);                // on the main thread, after a join
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct queuedPrint_s {
    uint32_t colour;
    bool developer;  // DPrintf, not yet checked
    bool logOnly;    // Log
    std::string text;
};
using zavPrintQueue = std::vector<queuedPrint_s>;

// Who holds the prints: a worker, whose developer lines wait for the check,
// or the main thread, which checks them as they come.
enum zavPrintHolder { ZAV_PRINTS_OF_A_WORKER, ZAV_PRINTS_OF_THE_MAIN_THREAD };

struct zavHeldPrints {
    zavPrintQueue *queue;
    zavPrintHolder holder;
};

// For the calling thread only; a null queue prints as usual again. Gives
// what was set before.
zavHeldPrints zavSetThreadPrintQueue(zavHeldPrints held);
void zavPrintQueued(const zavPrintQueue &queue);
