// zavMissingNames: the missing files one kind of look-up has named, so each
// is warned about once, with who asked for it first, however often it is asked
// for again (a script asking every tick would flood the log). A script can
// make names without end: past the cap a new name is not kept, one warning
// says so, and such names then pass unremarked.
//
//   static zavMissingNames s_missing(1024, "PlayMusic", "missing music tracks kept", "no music plays");
//   if (!found) s_missing.Name(name, "Game.PlayMusic in maps/hub.txt, line 12");
//   // "PlayMusic: music/x.ogg was not found (asked for by Game.PlayMusic in maps/hub.txt, line 12); no music plays"
//
// Main thread only.
#pragma once

#include "framework/countCap.h"
#include "framework/hashList.h"

class zavMissingNames {
public:
    // who looks (the warning's prefix), what the cap counts, and what a
    // missing file means to the player.
    zavMissingNames(int cap, const char *who, const char *what, const char *consequence)
        : m_cap(cap, who, what), m_who(who), m_consequence(consequence) {}

    // The first ask for a missing name warns, naming the asker (null: "the
    // game"), with note appended; later asks say nothing. False when the name
    // was named before, or is not kept past the cap.
    bool Name(const char *name, const char *asker, const char *note = "");
    // Whether that name was named already.
    bool Named(const char *name) const { return m_names.Find(name) != nullptr; }
    int Count() const { return m_count; }
    int Cap() const { return m_cap.Cap(); }
    // Forgets every name (a restart of the look-up's owner).
    void Clear() {
        m_names.DeleteAll();
        m_count = 0;
    }

private:
    // Keyed: a mod picks the names. The nodes go with the static heap at quit.
    zavHashList<char> m_names;
    int m_count = 0;
    zavCountCap m_cap;
    const char *m_who;
    const char *m_consequence;
};
