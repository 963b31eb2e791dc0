// The configuration files: "config.cfg" under the base path holds the key
// bindings and the saved cvars as console text; other files ("default.cfg",
// the graphics presets) are read the same way, loose or from the packages.
//
// One object, `configFile`:
//
//   if (!configFile.Read("config.cfg")) configFile.Read("default.cfg");
//   configFile.Write();                 // at the orderly quit
#pragma once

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
    static constexpr const char *CONFIG_FILE = "config.cfg";
    static constexpr const char *CONFIG_FILE_BESIDE = "config.cfg.new";
    // "config.cfg" was read with lines skipped.
    bool m_bPartlyRead = false;
    // Write does nothing: a start-up cut short before the defaults were read
    // would otherwise save the settings without them, and every later start
    // would read that file in their place.
    bool m_bHeld = false;
};

extern zavConfigFile configFile;
