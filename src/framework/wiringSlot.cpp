/*
 * Links wiring slots into a list as they are constructed, and walks that list to count and warn
 * about empty ones.
 */
#include "framework/wiringSlot.h"

#include "system/system.h"

namespace {

// Constant-initialised, so slots registering from any file's static
// initialisation find it ready.
const zavWiringSlot *s_first = nullptr;

}  // namespace

zavWiringSlot::zavWiringSlot(const char *name, Reader installed)
    : m_name(name), m_installed(installed), m_next(s_first) {
    // m_next already holds the old head, so slots built A, B are walked B, A.
    s_first = this;
}

const zavWiringSlot *zavWiringSlot::First() { return s_first; }

int Wiring_CheckSlots() {
    int empty = 0;
    for (const zavWiringSlot *s = zavWiringSlot::First(); s != nullptr; s = s->Next()) {
        if (s->Installed() == nullptr) {
            empty++;
            // While sys is null an empty slot still counts; only its warning is lost.
            if (sys != nullptr) {
                sys->Warning("Program wiring: slot %s is empty\n", s->Name());
            }
        }
    }
    return empty;
}
