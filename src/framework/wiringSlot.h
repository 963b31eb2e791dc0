// The older form of a slot: a file-static pointer the owner reads through a
// reader of its own. It registers with the slots of framework/slot.h, so the
// start-up check and the wiring test see both.
//
//   zavHooks *s_hooks = nullptr;
//   const zavWiringSlot s_slot("game.hooks", [] { return Wiring_TypeOf(s_hooks); });
//
// Registration happens during static initialisation; main thread only after.
#pragma once

#include <typeinfo>

#include "framework/slot.h"

class zavWiringSlot final : public zavSlotEntry {
public:
    // installed: the dynamic type of what the slot holds, or null when empty.
    using Reader = const std::type_info *(*)();
    zavWiringSlot(const char *name, Reader installed) : zavSlotEntry(name), m_installed(installed) {}

    const std::type_info *Installed() const override { return m_installed(); }

private:
    Reader m_installed;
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
