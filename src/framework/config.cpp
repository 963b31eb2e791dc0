// The configuration files: "config.cfg" under the base path (bindings, then
// saved cvars), read back as console text.
#include "framework/config.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/system.h"

zavConfigFile configFile;

bool zavConfigFile::Exists() const {
    zavStr path;
    if (!zavResolveName(CONFIG_FILE, "zavConfigFile::Exists", &path)) {
        return false;
    }
    FILE *f = zavHostOpen(path.c_str(), "r");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

bool zavConfigFile::Read(const char *name) {
    const bool players = !zavStr::ICompare(name, CONFIG_FILE);
    if (players) {
        m_bToldBeside = false;
    }
    uint8_t *data = nullptr;
    int size = zavPakFile::ReadLooseFile(name, &data);
    const bool loose = size != -1;
    if (!loose) {
        struct stat st;
        zavStr path;
        if (players && zavResolveName(CONFIG_FILE, "zavConfigFile::Read", &path) &&
            zavHostStat(path.c_str(), &st) == 0) {
            // There but unreadable: not to be replaced by the defaults at exit.
            sys->Warning("%s could not be read\n", name);
            m_bPartlyRead = true;
        }
        data = nullptr;
        size = zavPakFile::OpenFile(name, &data, &g_heapStatic);
        if (size < 1 || data == nullptr) {
            if (data != nullptr) {
                zavFree(data);
            }
            sys->Warning("Warning: %s not found\n", name);
            return false;
        }
    }
    // A bad line is skipped, not the rest of the file with it. A command that
    // is no setting is skipped too but not counted: the file written at exit
    // loses no setting without it.
    if (players && loose) {
        m_textOnDisk.Assign(reinterpret_cast<const char *>(data), size);
    }
    const int skipped = Cmd_ExecuteConfig(name, reinterpret_cast<const char *>(data), size);
    zavFree(data);
    if (skipped > 0 && players) {
        m_bPartlyRead = true;
    }
    return true;
}

unsigned zavConfigFile::Changes() { return Cvar_ArchivedChanges() + Key_BindingChanges(); }

bool zavConfigFile::MakeText(zavStr &text) {
    char *bytes = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&bytes, &size);
    if (mem == nullptr) {
        return false;
    }
    Key_WriteBindings(mem);
    Cvar_WriteArchived(mem);
    const bool made = std::ferror(mem) == 0;
    const bool closed = std::fclose(mem) == 0;
    const bool ok = made && closed && size <= static_cast<size_t>(zavPakFile::MAX_FILE_SIZE);
    if (ok) {
        text.Assign(bytes, static_cast<int>(size));
    }
    std::free(bytes);
    return ok;
}

bool zavConfigFile::Write() { return WriteNow(false); }

bool zavConfigFile::SaveChanges() {
    if (!m_bSavingChanges || Changes() == m_changesOnDisk) {
        return false;
    }
    return WriteNow(true);
}

bool zavConfigFile::WriteNow(bool onlyNewText) {
    // Counted first: a change made while writing is still to be saved, and a
    // write that fails warns once per change, not at every tick.
    m_changesOnDisk = Changes();
    if (m_bHeld) {
        sys->Printf("%s not written: the start-up ended before the default settings were read\n", CONFIG_FILE);
        return false;
    }
    zavStr text;
    const bool made = MakeText(text);
    if (made && onlyNewText && text.Length() == m_textOnDisk.Length() && !text.Compare(m_textOnDisk.c_str())) {
        return false;
    }
    // Settings written over a file that was only partly read would lose the
    // player's lines that were skipped: that file is kept, the new one goes beside it.
    const char *name = m_bPartlyRead ? CONFIG_FILE_BESIDE : CONFIG_FILE;
    zavStr path;
    if (!zavResolveName(name, "zavConfigFile::Write", &path)) {
        return false;
    }
    if (m_bPartlyRead && !m_bToldBeside) {
        m_bToldBeside = true;
        sys->Warning("%s had lines that could not be read: it is kept as it is, and the settings are written to %s\n",
                     CONFIG_FILE, zavHostPath(path.c_str()).c_str());
    }
    // The text is whole in memory; it replaces the old file only once every
    // byte is on disk.
    // A change while playing need not wait for the disk: what the system was
    // handed outlives a forced end; the quit's write is made durable.
    const bool ok = made && zavWriteFile(name, "zavConfigFile::Write", text.c_str(), text.Length(), !onlyNewText);
    if (!ok) {
        sys->Warning("zavConfigFile::Write: %s not written; the old file is kept\n", zavHostPath(path.c_str()).c_str());
        return false;
    }
    m_textOnDisk = text;
    return true;
}
