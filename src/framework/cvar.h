// Console variables: the program's settings.
//
// A cvar is a named text value with a description, a default, flags and a
// range. Each is a constant-initialised static record linked into one global
// list before main by ZAV_CVAR, so any file may register in any order and a
// record is valid even before its file's static initialisation has run. The
// last typed reading (bool, int or float) is cached, so reading a cvar every
// tick does not parse text.
//
//   ZAV_CVAR(cv_width, "v_width", "1024", CVF_INT | CVF_ARCHIVE, "Video resolution width");
//   extern zavCvar cv_width;                 // elsewhere
//   int w = cv_width.GetInt();
//   Cvar_Set("v_width", 1280);
//
// Set neither clamps to the range nor checks the type flags. It refuses text
// that is not UTF-8, and for an archived variable a value that could not be
// written to and read back from the configuration file unchanged (a double
// quote, a control character, or a "seta" line over the command limit),
// naming why.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/constinit.h"

enum : uint32_t {
    CVF_BOOL = 0x01,       // read as a boolean
    CVF_INT = 0x02,        // read as an integer
    CVF_FLOAT = 0x04,      // read as a float
    CVF_STRING = 0x08,     // text
    CVF_ARCHIVE = 0x10,    // written to the configuration as a "seta" line
    CVF_ALLOCATED = 0x20,  // record created at run time, deleted at shutdown
    CVF_HIDDEN = 0x40,     // never saved, not listed, not completed
    CVF_READONLY = 0x80,   // Set refuses it, naming the file or command that tried
};

class zavCvar {
public:
    // A static record; ZAV_CVAR defines and links it.
    constexpr zavCvar(const char *name, const char *value, uint32_t flags, const char *description, float min = 0.0f,
                      float max = 1.0f)
        : m_name(name),
          m_value(const_cast<char *>(value)),  // never written through while it is the default
          m_description(description ? description : ""),
          m_default(value),
          m_flags(flags),
          m_min(min),
          m_max(max),
          m_bValueAllocated(false),
          m_next(nullptr),
          m_hashNext(nullptr),
          m_hash(0),
          m_cachedType(CACHED_NONE),
          m_cached() {}

    // A record made at run time: flagged CVF_ALLOCATED, linked at once, deleted
    // by Cvar_Shutdown. name, value and description must outlive the record.
    static zavCvar *Create(const char *name, const char *value, uint32_t flags, const char *description,
                           float min = 0.0f, float max = 1.0f);

    // Sets the value text (a heap copy); false when refused (see above, and
    // while the cvar is read-only).
    bool Set(const char *text);
    bool Set(float value);  // "%f"
    bool Set(double value) { return Set(static_cast<float>(value)); }
    bool Set(int value);  // "%i"

    bool GetBool();    // atoi(text) > 0
    int GetInt();      // atoi(text)
    float GetFloat();  // (float)atof(text)

    const char *GetName() const { return m_name; }
    const char *GetString() const { return m_value ? m_value : m_default; }
    const char *GetDefault() const { return m_default; }
    const char *GetDescription() const { return m_description; }
    uint32_t GetFlags() const { return m_flags; }
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    zavCvar *Next() const { return m_next; }

    // A value fixed by its owner while it runs (the base path once the file
    // system has started): every Set is refused with a warning until unlocked.
    void SetReadOnly(bool readOnly);

    // Whether text may become a cvar value (see above).
    static bool IsSavable(const char *name, const char *text);

private:
    friend void Cvar_Register(zavCvar *cvar);
    friend zavCvar *Cvar_Find(const char *name);
    friend void Cvar_Shutdown();
    friend struct zavCvarListAccess;

    enum : int32_t { CACHED_NONE = 0, CACHED_BOOL = 1, CACHED_INT = 2, CACHED_FLOAT = 3 };
    union Cached {
        constexpr Cached() : i(0) {}
        bool b;
        int32_t i;
        float f;
    };

    void Recache();

    const char *m_name;
    char *m_value;  // the default text until Set makes a heap copy
    const char *m_description;
    const char *m_default;
    uint32_t m_flags;
    float m_min;
    float m_max;
    bool m_bValueAllocated;
    zavCvar *m_next;  // registration order
    zavCvar *m_hashNext;
    uint32_t m_hash;  // the name's keyed hash, case folded (zavKeyedHash::NoCase)
    int32_t m_cachedType;
    Cached m_cached;
};

// Links a static record into the list; ZAV_CVAR does this.
void Cvar_Register(zavCvar *cvar);

struct zavCvarLink {
    explicit zavCvarLink(zavCvar *cvar) { Cvar_Register(cvar); }
};

// Defines a constant-initialised cvar record `var` and links it before main.
#define ZAV_CVAR(var, ...)                  \
    ZAV_CONSTINIT zavCvar var(__VA_ARGS__); \
    static zavCvarLink var##_link_(&var)

zavCvar *Cvar_Find(const char *name);
bool Cvar_Set(const char *name, const char *text);
bool Cvar_Set(const char *name, float value);
bool Cvar_Set(const char *name, double value);
bool Cvar_Set(const char *name, int value);

// The first record in registration order (then Next()).
zavCvar *Cvar_First();
int Cvar_Count();

// Start-up: builds the lookup table, applies the -setvar pairs of the command line.
void Cvar_Init();
// One "seta name \"value\"" line per saved, non-hidden cvar.
void Cvar_WriteArchived(FILE *f);
// A count that changes whenever a saved cvar takes a different value.
unsigned Cvar_ArchivedChanges();
// Deletes the records made at run time.
void Cvar_Shutdown();
// Console completion: lists the visible cvars whose name begins with prefix.
void Cvar_ListMatching(const char *prefix);

// Above 0: loose files are read before packages, developer prints are shown.
extern zavCvar cv_developer;
