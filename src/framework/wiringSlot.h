// Slots through which a lower library calls up into a higher one. Each slot
// registers itself here, by name, with a reader of what is installed in it.
// Nothing is installed by default: the program's wiring fills every slot, its
// start-up check reports the empty ones, and the assembled-program test
// compares each slot against the program's own implementation.
//
//   zavHooks *s_hooks = nullptr;
//   const zavWiringSlot s_slot("game.hooks", [] { return Wiring_TypeOf(s_hooks); });
//
// Registration happens during static initialisation; main thread only after.
#pragma once

#include <typeinfo>

class zavWiringSlot {
public:
    // installed: the dynamic type of what the slot holds, or null when empty.
    using Reader = const std::type_info *(*)();
    zavWiringSlot(const char *name, Reader installed);
    zavWiringSlot(const zavWiringSlot &) = delete;
    zavWiringSlot &operator=(const zavWiringSlot &) = delete;

    const char *Name() const { return m_name; }
    const std::type_info *Installed() const { return m_installed(); }
    const zavWiringSlot *Next() const { return m_next; }

    static const zavWiringSlot *First();

private:
    const char *m_name;
    Reader m_installed;
    const zavWiringSlot *m_next;
};

template <class T>
const std::type_info *Wiring_TypeOf(T *object) {
    return object != nullptr ? &typeid(*object) : nullptr;
}

// A function slot: the function type when set.
template <class Fn>
const std::type_info *Wiring_FunctionSet(Fn fn) {
    return fn != nullptr ? &typeid(Fn) : nullptr;
}

// Warns once for every empty slot; the number of empty slots.
int Wiring_CheckSlots();
