// Shared pieces of the data-file tests: a capture of console prints.
#pragma once

#include <string>

#include "platform/system.h"

// Collects every console print (Printf, Warning, DPrintf) while alive.
class zavPrintCapture {
public:
    zavPrintCapture() : m_previous(zavSetConsoleCapture(Hook)) { Text().clear(); }
    ~zavPrintCapture() { zavSetConsoleCapture(m_previous); }
    static std::string &Text() {
        static std::string text;
        return text;
    }
    bool Contains(const std::string &s) const { return Text().find(s) != std::string::npos; }

private:
    static void Hook(uint32_t, const char *text) { Text() += text; }
    zavConsoleCapture m_previous;
};
