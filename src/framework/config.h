// The configuration files: "config.cfg" under the base path holds the key
// bindings and the saved cvars as console text; other files ("default.cfg",
// the graphics presets) are read the same way, loose or from the packages.
//
// One object, `configFile`:
//
// While the main loop runs, "config.cfg" is written again whenever what it
// holds changed (after each command, input event and tick), so that a quit
// that cannot take the orderly way still finds every setting on disk.
//
//   if (!configFile.Read("config.cfg")) configFile.Read("default.cfg");
//   configFile.SetSavingChanges(true);  // the main loop begins
//   configFile.SaveChanges();           // after each command, event and tick
//   configFile.Write();                 // at the orderly quit
#pragma once

#include "framework/str.h"

class zavConfigFile {
public:
    // Whether "config.cfg" exists under the base path.
    bool Exists() const;
    // Runs a configuration file (loose under the base path, else from the
    // packages) as console text; false, with a warning, when missing.
    bool Read(const char *name);
    // Writes every binding, then every saved cvar, to "config.cfg" through a
    // file beside it that replaces the old one only when completely written;
    // false, with a warning, when it could not be written (the old file stays).
    // When "config.cfg" had lines that could not be read, it is kept and the
    // settings go to "config.cfg.new" beside it, with a warning.
    bool Write();
    // Whether SaveChanges writes: from the main loop's start to the quit
    // (a start-up's configuration files would otherwise write it per line).
    void SetSavingChanges(bool on) { m_bSavingChanges = on; }
    // Writes as Write does when a saved cvar or a binding changed since the
    // last write (or read) and the text differs from what is on disk; true
    // when written. A write that fails is tried again at the next change.
    bool SaveChanges();
    static constexpr const char *CONFIG_FILE = "config.cfg";
    static constexpr const char *CONFIG_FILE_BESIDE = "config.cfg.new";
    // "config.cfg" was read with lines skipped.
    bool m_bPartlyRead = false;
    // The warning that the settings go beside it is given once a read.
    bool m_bToldBeside = false;
    // Write does nothing: a start-up cut short before the defaults were read
    // would otherwise save the settings without them, and every later start
    // would read that file in their place.
    bool m_bHeld = false;

private:
    // The cvars' and bindings' change counts together.
    static unsigned Changes();
    // Every binding, then every saved cvar, as the file holds them.
    static bool MakeText(zavStr &text);
    // Write; onlyNewText skips a text that is already on disk.
    bool WriteNow(bool onlyNewText);

    bool m_bSavingChanges = false;
    unsigned m_changesOnDisk = 0;
    // The text as read from "config.cfg" or last written.
    zavStr m_textOnDisk;
};

extern zavConfigFile configFile;
