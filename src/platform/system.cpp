/*
 * Platform-independent parts of the system object: command-line lookup and the figures derived
 * from the window size.
 */
#include "platform/system.h"

#include <strings.h>

int zavSystem::CheckParam(const char *option) const {
    if (m_argc < 2 || option == nullptr) {
        return 0;
    }
    // Starts at 1, past the program's name, which leaves 0 free to mean "not found"; the first
    // match wins.
    for (int i = 1; i < m_argc; i++) {
        if (m_argv[i] != nullptr && strcasecmp(option, m_argv[i]) == 0) {
            return i;
        }
    }
    return 0;
}

void zavSystem::SetCommandLine(int argc, char **argv) {
    m_argc = argv != nullptr && argc > 0 ? argc : 0;
    m_argv = argv;
}

void zavSystem::UpdateWindowMetrics() {
    m_aspect = m_height != 0 ? static_cast<float>(m_width) / static_cast<float>(m_height) : 0.0f;
    // Multiplied as doubles, so a large size cannot overflow int32_t; 1920 x 1080 gives 1/2073600,
    // an empty window 0.
    const double pixels = static_cast<double>(m_width) * static_cast<double>(m_height);
    m_invPixelCount = pixels > 0.0 ? static_cast<float>(1.0 / pixels) : 0.0f;
}
