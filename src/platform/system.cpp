#include "platform/system.h"

#include "framework/str.h"

int zavSystem::CheckParam(const char *option) const {
    if (m_argc < 2 || option == nullptr) {
        return 0;
    }
    for (int i = 1; i < m_argc; i++) {
        if (m_argv[i] != nullptr && !zavStr::ICompare(option, m_argv[i])) {
            return i;
        }
    }
    return 0;
}

void zavSystem::SetCommandLine(int argc, char **argv) {
    m_argc = argv != nullptr && argc > 0 ? argc : 0;
    m_argv = argv;
}
