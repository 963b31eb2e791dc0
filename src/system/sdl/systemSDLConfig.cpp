// The configuration files: "config.cfg" under the base path (bindings, then
// saved cvars), read back as console text.
#include <cstdio>
#include <cstdlib>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "system/system.h"

bool zavSystem::ConfigExists() const {
    const zavStr path = zavStr::FullPath("config.cfg");
    FILE *f = zavHostOpen(path.c_str(), "r");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    return true;
}

bool zavSystem::ReadConfigFile(const char *name) {
    uint8_t *data = nullptr;
    int size = zavPakFile::ReadLooseFile(name, &data);
    if (size == -1) {
        data = nullptr;
        size = zavPakFile::OpenFile(name, &data, &g_heapStatic);
        if (size < 1 || data == nullptr) {
            if (data != nullptr) {
                zavFree(data);
            }
            Warning("Warning: %s not found\n", name);
            return false;
        }
    }
    // Blocks carry a trailing zero byte.
    Cmd_Execute(reinterpret_cast<const char *>(data));
    zavFree(data);
    return true;
}

bool zavSystem::WriteConfigFile() {
    zavStr path(zavStr::Format("%s\\%s", zf_basepath.GetString(), "config.cfg"));
    path.NormalizeSlashes();

    // The text is made whole in memory and then written beside the old file,
    // which it replaces only once every byte is on disk.
    char *text = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&text, &size);
    if (mem == nullptr) {
        Warning("zavSystem::WriteConfigFile: couldn't write %s\n", path.c_str());
        return false;
    }
    Key_WriteBindings(mem);
    Cvar_WriteArchived(mem);
    const bool made = std::ferror(mem) == 0;
    const bool closed = std::fclose(mem) == 0;
    bool ok = made && closed && size <= static_cast<size_t>(zavPakFile::MAX_FILE_SIZE);
    if (ok) {
        ok = zavHostWriteFile(path.c_str(), text, static_cast<int>(size));
    }
    std::free(text);
    if (!ok) {
        Warning("zavSystem::WriteConfigFile: %s not written; the old file is kept\n", path.c_str());
    }
    return ok;
}
