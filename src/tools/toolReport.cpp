/*
 * Words the one warning a tool gives when it ends without output, with the most exact reason that
 * can be found. Tool_NotFound and Tool_LooseNotFound first let Refused deal with a bad name, then
 * look for the file again to see how far it can be reached. The text they choose goes to
 * Tool_NothingWritten, which formats it and prints the line.
 */
#include "tools/toolReport.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/str.h"
#include "framework/zpf.h"

// A reason longer than 1023 characters is cut there, as vsnprintf keeps the last byte of the
// buffer for the zero.
void Tool_NothingWritten(const char *tool, const char *fmt, ...) {
    char reason[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(reason, sizeof(reason), fmt, args);
    va_end(args);
    sys->Warning("%s: nothing written: %s\n", tool, reason);
}

namespace {

// A regular file of that name under the base path, found without a warning.
bool LooseFileThere(const char *name) {
    zavStr path;
    if (!zavResolveName(name, "", &path)) {
        return false;
    }
    struct stat st;
    return zavHostStat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The resolver has said why, naming the file, when it refused the name.
bool Refused(const char *tool, const char *what, const char *name) {
    if (zavIsSafeName(name) && std::strlen(name) < ZAV_MAX_NAME) {
        return false;
    }
    Tool_NothingWritten(tool, "%s %s was refused", what, name);
    return true;
}

}  // namespace

void Tool_NotFound(const char *tool, const char *what, const char *name) {
    // A null name prints nothing, and a refused one has had its warning from Refused, so neither
    // goes on to the lookup.
    if (name == nullptr || Refused(tool, what, name)) {
        return;
    }
    // The order decides the text: a file that exists here is called unusable whatever the
    // developer setting, and the loose-file hint comes up only with that setting off.
    if (zavPakFile::FileExists(name)) {
        Tool_NothingWritten(tool, "%s %s could not be used", what, name);
    } else if (zavPakFile::DeveloperMode()) {
        Tool_NothingWritten(tool, "%s %s was not found in the packages or under the base path", what, name);
    } else if (LooseFileThere(name)) {
        Tool_NothingWritten(tool, "%s %s is a loose file under the base path, read only with developer 1", what, name);
    } else {
        Tool_NothingWritten(tool,
                            "%s %s was not found in the packages (loose files under the base path are read only "
                            "with developer 1)",
                            what, name);
    }
}

void Tool_LooseNotFound(const char *tool, const char *what, const char *name) {
    if (name == nullptr || Refused(tool, what, name)) {
        return;
    }
    // A file too large for its kind was named by the reader.
    if (LooseFileThere(name)) {
        Tool_NothingWritten(tool, "%s %s could not be read", what, name);
    } else {
        Tool_NothingWritten(
            tool, "%s %s was not found under the base path (it is read as a loose file, never from the packages)", what,
            name);
    }
}
