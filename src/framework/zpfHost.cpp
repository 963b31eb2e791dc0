// The operating-system boundary of the file system: engine names keep their
// backslashes everywhere else; only here do they become host paths.
#include "framework/zpf.h"

#include "framework/cvar.h"
#include "platform/system.h"

// Here rather than beside the packages: every user of the host functions
// (and of zavResolveName) links this file.
ZAV_CVAR(zf_basepath, "zf_basepath", "", CVF_STRING, "Base file path to look for files (set by -basepath)");

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/str.h"
#include "platform/fileReplace.h"

zavStr zavHostPath(const char *name) {
    // Slashes, and one between two parts: a base path given with a
    // trailing separator is joined to a name with one more.
    const char *from = name ? name : "";
    zavStr path;
    for (const char *c = from; *c; c++) {
        const char ch = *c == '\\' ? '/' : *c;
        if (ch == '/' && path.Length() > 0 && path[path.Length() - 1] == '/') {
            continue;
        }
        path += ch;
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

namespace {

// The base path with every link on it resolved; kept per thread (the music
// and loader threads resolve too) and made again when zf_basepath changes.
const std::string &CanonicalBase(const char *base) {
    thread_local std::string given;
    thread_local std::string canonical;
    thread_local bool made = false;
    if (!made || given != base) {
        given = base;
        made = true;
        char resolved[PATH_MAX];
        canonical = realpath(zavHostPath(base).c_str(), resolved) ? resolved : "";
    }
    return canonical;
}

// Whether a resolved host path lies in the folder base (resolved too) or below it.
bool InsideFolder(const char *real, const std::string &base) {
    const size_t n = base.size();
    if (n == 1 && base[0] == '/') {
        return true;
    }
    return std::strncmp(real, base.c_str(), n) == 0 && (real[n] == 0 || real[n] == '/');
}

// The first link on the name's way down from the base that leads outside the
// base or nowhere (then what it names cannot be checked), as the part of the
// name up to it; empty when there is none. Components that do not exist yet
// hold no link: what is made there stays below the last one that exists.
std::string LinkLeadingOut(const char *base, std::string_view name) {
    const std::string &canonical = CanonicalBase(base);
    std::string host = zavHostPath(base).c_str();
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        host += '/';
        host += part;
        shown += shown.empty() ? "" : "/";
        shown += part;
        struct stat st;
        if (lstat(host.c_str(), &st) != 0) {
            return "";
        }
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (canonical.empty() || !realpath(host.c_str(), resolved) || !InsideFolder(resolved, canonical)) {
                return shown;
            }
        }
    }
    return "";
}

}  // namespace

// Why a name may not be used, or null; with a base, also where it would
// lead on the disk: the base path and the links on the way.
static const char *Refusal(std::string_view name, const char *base, std::string *link, bool installed) {
    if (base != nullptr && base[0] == 0) {
        // Joined onto nothing, a name would be read or written from the root.
        return "there is no base path";
    }
    if (name.size() >= ZAV_MAX_NAME) {
        return "the name is too long";
    }
    if (name.find('\0') != std::string_view::npos) {
        return "the name holds a zero byte";
    }
    if (!zavIsSafeName(std::string(name).c_str())) {
        return "the name leads out of the game's folders";
    }
    if (base != nullptr && !installed && !(*link = LinkLeadingOut(base, name)).empty()) {
        *link = "the link " + *link + " leads out of the game's folders";
        return link->c_str();
    }
    return nullptr;
}

static bool Refuse(std::string_view name, const char *asker, const char *why) {
    // Shown up to its first zero byte and cut short: the name is data, not ours.
    const std::string shown(name.substr(0, std::min(name.find('\0'), size_t{64})));
    sys->Warning("%s: refusing %s%s: %s\n", asker ? asker : "", shown.c_str(), shown.size() < name.size() ? "..." : "",
                 why);
    return false;
}

bool zavCheckName(std::string_view name, const char *asker) {
    std::string link;
    const char *why = Refusal(name, nullptr, &link, false);
    return why == nullptr || Refuse(name, asker, why);
}

// The base path joined with the name, after Refusal's checks.
static bool Resolve(std::string_view name, const char *asker, zavStr *path, bool installed) {
    const char *base = zf_basepath.GetString();
    std::string link;
    if (const char *why = Refusal(name, base, &link, installed)) {
        return Refuse(name, asker, why);
    }
    *path = base;
    *path += '\\';
    *path += std::string(name).c_str();
    path->NormalizeSlashes();
    return true;
}

bool zavResolveName(std::string_view name, const char *asker, zavStr *path) {
    return Resolve(name, asker, path, false);
}

bool zavResolveInstalledName(std::string_view name, const char *asker, zavStr *path) {
    // Only what the game installs at the top of the base path: its movies.
    const bool installed = name.substr(0, 7) == "movies/" || name.substr(0, 7) == "movies\\";
    return Resolve(name, asker, path, installed);
}

FILE *zavHostOpen(const char *name, const char *mode) {
    const zavStr path = zavHostPath(name);
    if (mode == nullptr || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0)) {
        errno = EINVAL;
        return nullptr;
    }
    // fopen of a folder succeeds for reading on Linux, and a FIFO would block:
    // only regular files open.
    struct stat before;
    if (stat(path.c_str(), &before) != 0) {
        return nullptr;
    }
    if (S_ISDIR(before.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    if (!S_ISREG(before.st_mode)) {
        errno = ENXIO;
        return nullptr;
    }
    FILE *f = std::fopen(path.c_str(), mode);
    if (f) {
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

int zavHostLinkStat(const char *name, struct stat *st) { return lstat(zavHostPath(name).c_str(), st); }

namespace {

constexpr const char *NO_LINK = "files are not written through links";

// The parts of a name between its separators, "." and empty ones left out.
std::vector<std::string> NameParts(std::string_view name) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(at, end - at);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        at = end + 1;
    }
    return parts;
}

// The folder holding the last of parts, opened under the base path one
// folder at a time without following a link, so that a link swapped in after
// the resolver's check is not followed either; make makes a folder that is
// not there (a tool's output names folders a mod may not have yet). -1 with
// why set, and linkWhy too when a folder on the way is a link.
int OpenFolderOf(const std::vector<std::string> &parts, bool make, std::string *why, std::string *linkWhy) {
    int dirFd = open(zavHostPath(zf_basepath.GetString()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        *why = std::string("the base path cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    std::string shown;
    for (size_t i = 0; i + 1 < parts.size(); i++) {
        shown += (i > 0 ? "/" : "") + parts[i];
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = openat(dirFd, parts[i].c_str(), flags);
        if (next < 0 && errno == ENOENT && make) {
            if (mkdirat(dirFd, parts[i].c_str(), 0755) == 0 || errno == EEXIST) {
                next = openat(dirFd, parts[i].c_str(), flags);
            } else {
                *why = "the folder " + shown + " could not be made: " + std::strerror(errno);
            }
        }
        struct stat st;
        const bool isLink = next < 0 && (errno == ELOOP || errno == ENOTDIR) &&
                            fstatat(dirFd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        if (next < 0 && why->empty()) {
            *why = "the folder " + shown + " cannot be opened: " + std::strerror(errno);
        }
        close(dirFd);
        if (isLink) {
            *linkWhy = "the folder " + shown + " is a link";
        }
        if (next < 0) {
            return -1;
        }
        dirFd = next;
    }
    return dirFd;
}

// Whether the entry name in the folder dirFd is a link (not followed).
bool IsLinkAt(int dirFd, const std::string &name) {
    struct stat st;
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool zavFileWriter::Open(std::string_view name, const char *asker) {
    Discard();
    if (!zavResolveName(name, asker, &m_path)) {
        return false;
    }
    const std::vector<std::string> parts = NameParts(name);
    // A name ending in a separator names a folder, not a file.
    const bool named = !parts.empty() && name.find_last_of("/\\") != name.size() - 1;
    std::string why = named ? "" : "the name names a folder";
    std::string linkWhy;
    m_dirFd = named ? OpenFolderOf(parts, true, &why, &linkWhy) : -1;
    if (m_dirFd >= 0 && IsLinkAt(m_dirFd, parts.back())) {
        linkWhy = "it is a link";
    }
    if (!linkWhy.empty()) {
        const std::string what(name);
        Discard();
        sys->Warning("%s: refusing %s: %s: %s\n", asker ? asker : "", what.c_str(), linkWhy.c_str(), NO_LINK);
        return false;
    }
    char temp[ZAV_REPLACE_NAME_SIZE];
    const int fd = named && m_dirFd >= 0 ? zavReplaceBegin(m_dirFd, parts.back().c_str(), temp, sizeof(temp)) : -1;
    if (fd < 0 && why.empty()) {
        why = std::string("its temporary file ") + parts.back() + ".tmp cannot be made: " + std::strerror(errno);
    }
    m_file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (m_file == nullptr) {
        if (fd >= 0) {
            why = std::strerror(errno);
            close(fd);
            zavReplaceAbort(m_dirFd, temp);
        }
        const zavStr path = m_path;
        Discard();
        sys->Warning("Couldn't write %s: %s\n", zavHostPath(path.c_str()).c_str(), why.c_str());
        return false;
    }
    m_fileName = parts.back().c_str();
    m_temp = temp;
    return true;
}

bool zavFileWriter::Finish(bool durable) {
    if (m_file == nullptr) {
        return false;
    }
    // The first failure's error is the one that says why.
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0) {
            error = errno != 0 ? errno : EIO;
        }
    };
    errno = 0;
    step(std::fflush(m_file) == 0 && std::ferror(m_file) == 0);
    step(!durable || fsync(fileno(m_file)) == 0);
    step(std::fclose(m_file) == 0);
    m_file = nullptr;
    if (error == 0) {
        step(zavReplaceFinish(m_dirFd, m_temp.c_str(), m_fileName.c_str()));
    } else {
        zavReplaceAbort(m_dirFd, m_temp.c_str());
    }
    m_temp.Clear();
    const bool ok = error == 0;
    if (!ok) {
        sys->Warning("Couldn't write %s: %s\n", zavHostPath(m_path.c_str()).c_str(), std::strerror(error));
    }
    Discard();
    return ok;
}

void zavFileWriter::Discard() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.IsEmpty()) {
        zavReplaceAbort(m_dirFd, m_temp.c_str());
        m_temp.Clear();
    }
    if (m_dirFd >= 0) {
        close(m_dirFd);
        m_dirFd = -1;
    }
}

bool zavWriteFile(std::string_view name, const char *asker, const void *data, int size, bool durable) {
    if (size < 0 || (size > 0 && data == nullptr)) {
        return false;
    }
    zavFileWriter out;
    if (!out.Open(name, asker)) {
        return false;
    }
    if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), out.File()) != static_cast<size_t>(size)) {
        const int error = errno;
        const zavStr path = out.Path();
        out.Discard();
        sys->Warning("Couldn't write %s: %s\n", zavHostPath(path.c_str()).c_str(), std::strerror(error));
        return false;
    }
    return out.Finish(durable);
}

bool zavRemoveFile(std::string_view name, const char *asker) {
    zavStr path;
    if (!zavResolveName(name, asker, &path)) {
        return false;
    }
    const zavStr host = zavHostPath(path.c_str());
    const std::vector<std::string> parts = NameParts(name);
    if (parts.empty()) {
        sys->Warning("Couldn't remove %s: the name names a folder\n", host.c_str());
        return false;
    }
    // Its folders are walked as the writer walks them; the last part is
    // removed itself, a link or a file, never a folder.
    std::string why;
    std::string linkWhy;
    const int dirFd = OpenFolderOf(parts, false, &why, &linkWhy);
    if (dirFd < 0 && linkWhy.empty() && why.find(std::strerror(ENOENT)) != std::string::npos) {
        return true;
    }
    const bool removed = dirFd >= 0 && (unlinkat(dirFd, parts.back().c_str(), 0) == 0 || errno == ENOENT);
    if (dirFd >= 0) {
        why = std::strerror(errno);
        close(dirFd);
    }
    if (!removed) {
        sys->Warning("Couldn't remove %s: %s\n", host.c_str(),
                     (linkWhy.empty() ? why : linkWhy + ": " + NO_LINK).c_str());
    }
    return removed;
}

bool zavPakFile::IsSafeName(const char *name) { return zavIsSafeName(name); }
