// zavCountCap: a cap on how many live things outside code (a mod's scripts)
// may have the game make. A refusal warns once, naming the cap; it warns
// again only after the count has fallen to half the cap, so a script that
// keeps asking gives one line, not one a call.
//
//   static zavCountCap s_cap(4096, "ActorFactory.Spawn", "actors spawned by scripts");
//   if (!s_cap.Allows(live)) return nullptr;   // "...: at most 4096 actors spawned by scripts at once; ..."
//
// Main thread only.
#pragma once

#include "platform/system.h"

class zavCountCap {
public:
    // who asks (the script call), what is counted.
    constexpr zavCountCap(int cap, const char *who, const char *what) : m_cap(cap), m_who(who), m_what(what) {}

    int Cap() const { return m_cap; }

    // Whether one more fits beside live ones.
    bool Allows(int live) {
        if (live < m_cap) {
            if (live <= m_cap / 2) {
                m_bWarned = false;
            }
            return true;
        }
        if (!m_bWarned) {
            m_bWarned = true;
            sys->Warning("%s: at most %d %s at once; more are refused until fewer are left\n", m_who, m_cap, m_what);
        }
        return false;
    }

private:
    int m_cap;
    const char *m_who;
    const char *m_what;
    bool m_bWarned = false;
};
