// The program's command line for a test: Use() hands the system a copy of
// the arguments it keeps alive; the destructor gives the system an empty one.
//
//   zavTestCommandLine line;
//   line.Use({"zav", "-window"});
//   EXPECT_EQ(sys->CheckParam("-window"), 1);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

class zavTestCommandLine {
public:
    zavTestCommandLine() = default;
    ~zavTestCommandLine() { sys->SetCommandLine(0, nullptr); }
    zavTestCommandLine(const zavTestCommandLine &) = delete;
    zavTestCommandLine &operator=(const zavTestCommandLine &) = delete;

    void Use(std::vector<std::string> args) {
        m_args = std::move(args);
        m_argv.clear();
        for (std::string &a : m_args) {
            m_argv.push_back(&a[0]);
        }
        m_argv.push_back(nullptr);
        sys->SetCommandLine(static_cast<int>(m_args.size()), m_argv.data());
    }
    // The arguments last handed over.
    size_t Count() const { return m_args.size(); }

private:
    std::vector<std::string> m_args;
    std::vector<char *> m_argv;
};
