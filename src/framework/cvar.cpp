#include "framework/cvar.h"

#include <cstdlib>
#include <cstring>

#include "framework/cmd.h"
#include "framework/keyedHash.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "platform/system.h"

ZAV_CVAR(cv_developer, "developer", "0", CVF_BOOL | CVF_ARCHIVE, "Developer mode");

namespace {
// The system's developer lines follow the cvar.
struct zavDeveloperCheckLink {
    zavDeveloperCheckLink() {
        zavSetDeveloperCheck([] { return cv_developer.GetBool(); });
    }
} s_developerCheckLink;
}  // namespace

namespace {

constexpr uint32_t COLOUR_GREEN = 0xFF00FF00u;
constexpr uint32_t COLOUR_CYAN = 0xFFFFFF00u;

// Built on first use, so records of any file can register in any order.
struct zavCvarList {
    zavCvar *first;
    zavCvar *last;
    int count;
    zavCvar **buckets;  // "static" heap; nulled by the heap if it is purged
    int bucketCount;
};

zavCvarList &List() {
    static zavCvarList list{};
    return list;
}

// Changes whenever a saved cvar takes a different value: the configuration
// is due to be written.
unsigned s_archivedChanges = 0;

}  // namespace

// Private fields of the records, for the list code below.
struct zavCvarListAccess {
    static zavCvar *&HashNext(zavCvar *c) { return c->m_hashNext; }
    static zavCvar *&NextLink(zavCvar *c) { return c->m_next; }
    static uint32_t Hash(const zavCvar *c) { return c->m_hash; }
};

namespace {

void PushIntoBucket(zavCvarList &list, zavCvar *c) {
    zavCvar *&head = list.buckets[zavCvarListAccess::Hash(c) % static_cast<uint32_t>(list.bucketCount)];
    zavCvarListAccess::HashNext(c) = head;
    head = c;
}

void BuildTable() {
    zavCvarList &list = List();
    if (list.buckets != nullptr || list.count == 0) {
        return;
    }
    list.bucketCount = list.count;
    list.buckets = static_cast<zavCvar **>(zavCalloc(static_cast<int>(sizeof(zavCvar *)) * list.count, &g_heapStatic));
    zavSetRef(&list.buckets);
    for (zavCvar *c = list.first; c != nullptr; c = c->Next()) {
        PushIntoBucket(list, c);
    }
}

// Says who tried: a configuration file's line, else the command being run.
void RefuseReadOnly(const char *name) {
    int line = 0;
    const char *file = Cmd_ConfigFile(&line);
    if (file != nullptr) {
        sys->Warning("%s, line %i: %s is read-only while the game runs; not changed\n", file, line, name);
    } else if (Cmd_Argc() > 0) {
        sys->Warning("%s: %s is read-only while the game runs; not changed\n", Cmd_Argv(0), name);
    } else {
        sys->Warning("%s is read-only while the game runs; not changed\n", name);
    }
}

void Cmd_ListVars_f() {
    sys->CPrintf(COLOUR_GREEN, "Available cvars:\n");
    for (zavCvar *c = List().first; c != nullptr; c = c->Next()) {
        if (!(c->GetFlags() & CVF_HIDDEN)) {
            sys->CPrintf(COLOUR_CYAN, "%s\n", c->GetName());
        }
    }
}

void Cmd_Seta_f() {
    if (Cmd_Argc() < 2) {
        return;
    }
    Cvar_Set(Cmd_Argv(1), Cmd_Argv(2));
}

ZAV_COMMAND(s_cmdListVars, "listvars", Cmd_ListVars_f, "lists the console variables");
ZAV_SETTING_COMMAND(s_cmdSeta, "seta", Cmd_Seta_f,
                    "seta <name> <value>: sets a console variable (configuration files use it)");

}  // namespace

void Cvar_Register(zavCvar *cvar) {
    zavCvarList &list = List();
    if (cvar == nullptr || cvar == list.last || cvar->m_next != nullptr) {
        return;  // already linked
    }
    cvar->m_hash = static_cast<uint32_t>(zavKeyedHash::Process().NoCase(cvar->m_name));
    cvar->m_next = nullptr;
    cvar->m_hashNext = nullptr;
    if (list.last != nullptr) {
        list.last->m_next = cvar;
    } else {
        list.first = cvar;
    }
    list.last = cvar;
    list.count++;
    // A record linked after the table was built is still found, and being the
    // latest it wins over an older record of the same name.
    if (list.buckets != nullptr) {
        PushIntoBucket(list, cvar);
    }
}

zavCvar *zavCvar::Create(const char *name, const char *value, uint32_t flags, const char *description, float min,
                         float max) {
    zavCvar *c = new zavCvar(name, value ? value : "", flags | CVF_ALLOCATED, description, min, max);
    Cvar_Register(c);
    return c;
}

// Why a value would not survive the "seta" line (one quoted argument, and
// "seta" + name + value within the characters one command may store); null
// when it would.
static const char *WhyUnsavable(const char *name, const char *text) {
    if (text == nullptr || Cmd_IsQuotable(text)) {
        const size_t nameLen = name ? std::strlen(name) : 0;
        return text == nullptr || 4 + nameLen + std::strlen(text) < static_cast<size_t>(CMD_MAX_STRING) ? nullptr
                                                                                                        : "too long";
    }
    for (const char *p = text; *p != 0; p++) {
        if (*p == '"') {
            return "a double quote cannot be stored in a setting";
        }
    }
    for (const char *p = text; *p != 0; p++) {
        if (static_cast<unsigned char>(*p) < 0x20) {
            return "a control character cannot be stored in a setting";
        }
    }
    return "not UTF-8 text";
}

bool zavCvar::IsSavable(const char *name, const char *text) { return WhyUnsavable(name, text) == nullptr; }

void zavCvar::Recache() {
    if (m_value == nullptr) {
        // The heap holding the value was purged: back to the default.
        m_value = const_cast<char *>(m_default);
        m_bValueAllocated = false;
    }
    switch (m_cachedType) {
        case CACHED_BOOL:
            m_cached.b = std::atoi(GetString()) > 0;
            break;
        case CACHED_INT:
            m_cached.i = std::atoi(GetString());
            break;
        case CACHED_FLOAT:
            m_cached.f = static_cast<float>(std::atof(GetString()));
            break;
        default:
            break;
    }
}

bool zavCvar::Set(const char *text) {
    if (text == nullptr) {
        text = "";
    }
    if (m_flags & CVF_READONLY) {
        RefuseReadOnly(m_name);
        return false;
    }
    // Only an archived value goes through config.cfg; any value is shown and
    // compared as UTF-8 text (a path such as the base path may hold a quote).
    bool utf8 = true;
    for (const char *p = text; *p != 0 && utf8; p += utf8 ? zavStr::Utf8Length(p) : 0) {
        utf8 = zavStr::Utf8Length(p) > 0;
    }
    if (const char *why = (m_flags & CVF_ARCHIVE) ? WhyUnsavable(m_name, text) : utf8 ? nullptr : "not UTF-8 text") {
        sys->Warning("zavCvar::Set: %s: value refused: %s\n", m_name, why);
        return false;
    }
    if ((m_flags & CVF_ARCHIVE) && std::strcmp(text, GetString()) != 0) {
        s_archivedChanges++;
    }
    // Copy first: text may be this cvar's own current value.
    int size = static_cast<int>(std::strlen(text)) + 1;
    char *copy = static_cast<char *>(zavMalloc(size, &g_heapStatic));
    std::memcpy(copy, text, static_cast<size_t>(size));
    if (m_bValueAllocated && m_value != nullptr) {
        zavFree(m_value);
    }
    m_value = copy;
    m_bValueAllocated = true;
    // Should the heap be purged, the value falls back to the default.
    zavSetRef(&m_value);
    Recache();
    return true;
}

void zavCvar::SetReadOnly(bool readOnly) {
    m_flags = readOnly ? (m_flags | CVF_READONLY) : (m_flags & ~static_cast<uint32_t>(CVF_READONLY));
}

bool zavCvar::Set(float value) { return Set(zavStr::Format("%f", static_cast<double>(value))); }

bool zavCvar::Set(int value) { return Set(zavStr::Format("%i", value)); }

bool zavCvar::GetBool() {
    if (m_cachedType != CACHED_BOOL || m_value == nullptr) {
        m_cachedType = CACHED_BOOL;
        Recache();
    }
    return m_cached.b;
}

int zavCvar::GetInt() {
    if (m_cachedType != CACHED_INT || m_value == nullptr) {
        m_cachedType = CACHED_INT;
        Recache();
    }
    return m_cached.i;
}

float zavCvar::GetFloat() {
    if (m_cachedType != CACHED_FLOAT || m_value == nullptr) {
        m_cachedType = CACHED_FLOAT;
        Recache();
    }
    return m_cached.f;
}

zavCvar *Cvar_Find(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    BuildTable();
    zavCvarList &list = List();
    if (list.buckets == nullptr) {
        return nullptr;
    }
    // Keyed: names from configs and scripts cannot be picked to share a chain.
    const uint32_t h = static_cast<uint32_t>(zavKeyedHash::Process().NoCase(name));
    for (zavCvar *c = list.buckets[h % static_cast<uint32_t>(list.bucketCount)]; c != nullptr; c = c->m_hashNext) {
        if (!zavStr::ICompare(c->m_name, name)) {
            return c;
        }
    }
    return nullptr;
}

namespace {
template <typename T>
bool SetByName(const char *name, T value) {
    zavCvar *c = Cvar_Find(name);
    if (c == nullptr) {
        sys->Warning("Cvar_Set: variable %s not found\n", name ? name : "");
        return false;
    }
    return c->Set(value);
}
}  // namespace

bool Cvar_Set(const char *name, const char *text) { return SetByName(name, text); }
bool Cvar_Set(const char *name, float value) { return SetByName(name, value); }
bool Cvar_Set(const char *name, double value) { return SetByName(name, static_cast<float>(value)); }
bool Cvar_Set(const char *name, int value) { return SetByName(name, value); }

zavCvar *Cvar_First() { return List().first; }

int Cvar_Count() { return List().count; }

void Cvar_Init() {
    BuildTable();
    int i = sys->CheckParam("-setvar");
    if (i > 0) {
        int argc = sys->GetArgc();
        for (int n = i + 1; n + 1 < argc; n += 2) {
            const char *name = sys->GetArgv(n);
            if (name[0] == '-') {
                break;
            }
            Cvar_Set(name, sys->GetArgv(n + 1));
        }
    }
    sys->Printf("Cvar System Initialized\n");
}

void Cvar_WriteArchived(FILE *f) {
    if (f == nullptr) {
        return;
    }
    for (zavCvar *c = List().first; c != nullptr; c = c->Next()) {
        if ((c->GetFlags() & CVF_ARCHIVE) && !(c->GetFlags() & CVF_HIDDEN)) {
            // Set refuses such values; a default could still hold one.
            if (!zavCvar::IsSavable(c->GetName(), c->GetString())) {
                sys->Warning("Cvar_WriteArchived: %s not saved: its value cannot be read back\n", c->GetName());
                continue;
            }
            std::fprintf(f, "seta %s \"%s\"\n", c->GetName(), c->GetString());
        }
    }
}

unsigned Cvar_ArchivedChanges() { return s_archivedChanges; }

void Cvar_Shutdown() {
    sys->Printf("Shutting down cvar system\n");
    zavCvarList &list = List();
    zavCvar *prev = nullptr;
    for (zavCvar *c = list.first; c != nullptr;) {
        zavCvar *next = c->m_next;
        if (c->m_flags & CVF_ALLOCATED) {
            // Its heap value points back at the record; free it with the record.
            if (c->m_bValueAllocated && c->m_value != nullptr) {
                zavFree(c->m_value);
            }
            if (list.buckets != nullptr) {
                zavCvar **link = &list.buckets[c->m_hash % static_cast<uint32_t>(list.bucketCount)];
                while (*link != nullptr && *link != c) {
                    link = &(*link)->m_hashNext;
                }
                if (*link == c) {
                    *link = c->m_hashNext;
                }
            }
            if (prev != nullptr) {
                prev->m_next = next;
            } else {
                list.first = next;
            }
            if (list.last == c) {
                list.last = prev;
            }
            list.count--;
            delete c;
        } else {
            prev = c;
        }
        c = next;
    }
}

void Cvar_ListMatching(const char *prefix) {
    if (prefix == nullptr) {
        return;
    }
    zavStr lower(prefix);
    lower.ToLower();
    size_t n = std::strlen(lower.c_str());
    bool any = false;
    for (zavCvar *c = List().first; c != nullptr; c = c->Next()) {
        if ((c->GetFlags() & CVF_HIDDEN) || std::strncmp(c->GetName(), lower.c_str(), n) != 0) {
            continue;
        }
        if (!any) {
            sys->CPrintf(COLOUR_CYAN, "\nCvars:");
            any = true;
        }
        sys->CPrintf(COLOUR_GREEN, "%s\n", c->GetName());
    }
}
