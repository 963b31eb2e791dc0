// The one resolver of names from outside: whatever the bytes, a name it takes
// resolves to a path below the base path, with no ".." part and no zero byte,
// and the file system's readers refuse exactly what it refuses.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/cvar.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "fuzzCommon.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

// Whether an engine path holds a ".." part between separators.
bool ClimbsOut(const std::string &path) {
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    Cvar_Set("zf_basepath", "/zavbase");
    const std::string_view name(reinterpret_cast<const char *>(data), size);
    zavStr path;
    const bool taken = zavResolveName(name, "fuzz", &path);
    if (taken) {
        const std::string resolved(path.c_str());
        Check(resolved.rfind("\\zavbase\\", 0) == 0 || resolved == "\\zavbase\\");
        Check(!ClimbsOut(resolved));
        Check(name.size() < ZAV_MAX_NAME && name.find('\0') == std::string_view::npos);
    }
    // A name the C-string readers see is the same bytes up to a zero byte.
    if (name.find('\0') == std::string_view::npos) {
        const std::string text(name);
        uint8_t *loose = nullptr;
        if (!taken) {
            Check(zavPakFile::ReadLooseFile(text.c_str(), &loose) == -1 && loose == nullptr);
            Check(!zavPakFile::FileExists(text.c_str()));
        }
    }
    return 0;
}
