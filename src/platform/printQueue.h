// A thread's prints held for the main thread: the console, the developer
// check and the log are the main thread's alone (system.h). While a queue is
// set on a thread, its Printf, CPrintf, Warning, DPrintf and Log go into it,
// in order, and nowhere else; Error stays fatal at once. zavPrintQueued
// prints them on the calling thread as if they were printed there and then
// (a developer line only while developer is on then).
//
//   zavPrintQueue held;
//   zavSetThreadPrintQueue(&held);      // on the worker
//   ... sys->Printf(...) ...
//   zavSetThreadPrintQueue(nullptr);
//   zavPrintQueued(held);               // on the main thread, after a join
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct queuedPrint_s {
    uint32_t colour;
    bool developer;  // DPrintf
    bool logOnly;    // Log
    std::string text;
};
using zavPrintQueue = std::vector<queuedPrint_s>;

// For the calling thread only; null prints as usual again. Gives the queue
// set before.
zavPrintQueue *zavSetThreadPrintQueue(zavPrintQueue *queue);
void zavPrintQueued(const zavPrintQueue &queue);
