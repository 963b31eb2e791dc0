/*
 * Keeps every named slot entry on one linked list, joined as each is constructed, and walks it to
 * count and report those with nothing installed.
 */
#include "framework/slot.h"

#include "core/fatal.h"
#include "framework/str.h"
#include "platform/system.h"

namespace {

// Constant-initialised, so slots registering from any file's static
// initialisation find it ready.
const zavSlotEntry *s_first = nullptr;

}  // namespace

// m_next takes the old head before s_first moves.
zavSlotEntry::zavSlotEntry(const char *name) : m_name(name), m_next(s_first) { s_first = this; }

const zavSlotEntry *zavSlotEntry::First() { return s_first; }

void Slot_Empty(const char *name) { zavFatal(zavStr::Format("Program wiring: call through the empty slot %s", name)); }

int Wiring_CheckSlots() {
    int empty = 0;
    for (const zavSlotEntry *s = zavSlotEntry::First(); s != nullptr; s = s->Next()) {
        if (s->Installed() == nullptr) {
            empty++;
            // Without sys the slot is still counted, just not reported.
            if (sys != nullptr) {
                sys->Warning("Program wiring: slot %s is empty\n", s->Name());
            }
        }
    }
    return empty;
}
