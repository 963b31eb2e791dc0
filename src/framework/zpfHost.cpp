// The operating-system boundary of the file system: engine names keep their
// backslashes everywhere else; only here do they become host paths.
#include "framework/zpf.h"

#include "framework/cvar.h"
#include "platform/system.h"

// Here rather than beside the packages: every user of the host functions
// (and of zavResolveName) links this file.
ZAV_CVAR(zf_basepath, "zf_basepath", "", CVF_STRING, "Base file path to look for files (set by -basepath)");

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/str.h"

std::string zavHostPath(const char *name) {
    std::string path = name ? name : "";
    for (char &c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

bool zavIsSafeName(const char *name) {
    if (!name) {
        return false;
    }
    if (name[0] == '/' || name[0] == '\\') {
        return false;
    }
    // Any ".." component could climb out of the base path.
    const char *p = name;
    while (*p) {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\') {
            end++;
        }
        if (end - p == 2 && p[0] == '.' && p[1] == '.') {
            return false;
        }
        p = *end ? end + 1 : end;
    }
    return true;
}

bool zavResolveName(std::string_view name, const char *asker, zavStr *path) {
    const char *why = nullptr;
    if (name.size() >= ZAV_MAX_NAME) {
        why = "the name is too long";
    } else if (name.find('\0') != std::string_view::npos) {
        why = "the name holds a zero byte";
    } else if (!zavIsSafeName(std::string(name).c_str())) {
        why = "the name leads out of the game's folders";
    }
    if (why != nullptr) {
        // Shown up to its first zero byte and cut short: the name is data, not ours.
        const std::string shown(name.substr(0, std::min(name.find('\0'), size_t{64})));
        sys->Warning("%s: refusing %s%s: %s\n", asker ? asker : "", shown.c_str(),
                     shown.size() < name.size() ? "..." : "", why);
        return false;
    }
    *path = zf_basepath.GetString();
    *path += '\\';
    *path += std::string(name).c_str();
    path->NormalizeSlashes();
    return true;
}

FILE *zavHostOpen(const char *name, const char *mode) {
    std::string path = zavHostPath(name);
    if (mode && mode[0] == 'r') {
        // fopen of a folder succeeds for reading on Linux, and a FIFO would block:
        // only regular files open.
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            return nullptr;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            errno = ENXIO;
            return nullptr;
        }
    }
    FILE *f = std::fopen(path.c_str(), mode);
    if (f && mode && mode[0] == 'r') {
        struct stat st;
        int err = 0;
        if (fstat(fileno(f), &st) != 0) {
            err = EIO;
        } else if (!S_ISREG(st.st_mode)) {
            err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        }
        if (err) {
            std::fclose(f);
            errno = err;
            return nullptr;
        }
    }
    return f;
}

int zavHostStat(const char *name, struct stat *st) { return stat(zavHostPath(name).c_str(), st); }

int zavHostMakeDir(const char *name) { return mkdir(zavHostPath(name).c_str(), 0755); }

DIR *zavHostOpenDir(const char *name) { return opendir(zavHostPath(name).c_str()); }

int zavHostRemoveFile(const char *name) { return unlink(zavHostPath(name).c_str()); }

int zavHostRename(const char *from, const char *to) {
    return std::rename(zavHostPath(from).c_str(), zavHostPath(to).c_str());
}

bool zavHostWriteFile(const char *name, const void *data, int size) {
    if (!name || size < 0 || (size > 0 && !data)) {
        return false;
    }
    std::string temp = std::string(name) + ".tmp";
    FILE *f = zavHostOpen(temp.c_str(), "wb");
    if (!f) {
        sys->Warning("Couldn't write %s\n", name);
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        ok = zavHostRename(temp.c_str(), name) == 0;
    }
    if (!ok) {
        zavHostRemoveFile(temp.c_str());
        sys->Warning("Couldn't write %s\n", name);
    }
    return ok;
}

bool zavPakFile::IsSafeName(const char *name) { return zavIsSafeName(name); }
