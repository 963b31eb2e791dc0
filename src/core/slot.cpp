/*
 * Keeps the slots in a singly linked list onto which each constructor pushes its own object, so a
 * walk meets the newest slot first. The wiring check counts the entries that hold nothing, while a
 * call through an empty slot ends in zavFatal.
 */
#include "core/slot.h"

#include <cstdio>

#include "core/fatal.h"

namespace {

// Constant-initialised, so slots registering from any file's static
// initialisation find it ready.
const zavSlotEntry *s_first = nullptr;

}  // namespace

// m_next takes the old head before the body replaces it, which keeps the chain whole.
zavSlotEntry::zavSlotEntry(const char *name) : m_name(name), m_next(s_first) { s_first = this; }

const zavSlotEntry *zavSlotEntry::First() { return s_first; }

void Slot_Empty(const char *name) {
    char text[256];
    std::snprintf(text, sizeof(text), "Program wiring: call through the empty slot %s", name);
    zavFatal(text);
}

int Slot_CheckWiring(void (*warnEmpty)(const char *name)) {
    int empty = 0;
    for (const zavSlotEntry *s = zavSlotEntry::First(); s != nullptr; s = s->Next()) {
        if (s->Installed() == nullptr) {
            empty++;
            if (warnEmpty != nullptr) {
                warnEmpty(s->Name());
            }
        }
    }
    return empty;
}
