// A slot through which a lower library calls up into a higher one. The slot
// is a global object named after what it reaches; it registers itself by
// name so that the program's start-up check and its wiring test find every
// slot, and a call through it while nothing is installed stops with the
// slot's name.
//
//   zavSlot<zavGameScene> gameScene("game.scene");   // in the lower library
//   gameScene.Install(&sceneForGame);                // the program's wiring
//   gameScene->DrawScene(view);                      // the lower library's call
//
// Registration happens during static initialisation; main thread only after.
#pragma once

#include <typeinfo>

// One registered slot: what the start-up check and the wiring test walk.
class zavSlotEntry {
public:
    zavSlotEntry(const zavSlotEntry &) = delete;
    zavSlotEntry &operator=(const zavSlotEntry &) = delete;

    const char *Name() const { return m_name; }
    // The dynamic type of what the slot holds, or null when empty.
    virtual const std::type_info *Installed() const = 0;
    const zavSlotEntry *Next() const { return m_next; }

    static const zavSlotEntry *First();

protected:
    explicit zavSlotEntry(const char *name);
    ~zavSlotEntry() = default;

private:
    const char *m_name;
    const zavSlotEntry *m_next;
};

// Ends the program: a call went through an empty slot.
[[noreturn]] void Slot_Empty(const char *name);

template <class T>
class zavSlot final : public zavSlotEntry {
public:
    explicit zavSlot(const char *name) : zavSlotEntry(name) {}

    // Null empties the slot again (tests).
    void Install(T *implementation) { m_held = implementation; }
    // What is installed, null when nothing is (tests keep it to put it back).
    T *Held() const { return m_held; }

    T &operator*() const {
        if (m_held == nullptr) {
            Slot_Empty(Name());
        }
        return *m_held;
    }
    T *operator->() const { return &**this; }

    const std::type_info *Installed() const override { return m_held != nullptr ? &typeid(*m_held) : nullptr; }

private:
    T *m_held = nullptr;
};

// The number of empty slots; warnEmpty, when given, is called with the name of each.
int Slot_CheckWiring(void (*warnEmpty)(const char *name) = nullptr);
