// A child process a test starts: the built program, a server, or a piece of
// the test itself. The one way tests fork, so that every child is set up and
// ended alike:
// - it never shows a dialog: ZAV_NO_MESSAGE_BOX is set (a test about the box
//   unsets it in its body, and must then answer the box);
// - it has a process group of its own, and Kill ends the whole group: a
//   message box's helper or a program's own child goes with it;
// - it dies with the test (a test killed at its timeout takes it along);
// - every wait on it has the hang guard and names what it waited for.
//
//   zavTest::ChildProcess child;
//   ASSERT_TRUE(child.Start(dir, [&] { zavTest::ExecProgram({exe, "-basepath", base}); }));
//   ASSERT_TRUE(zavTest::WaitUntil([&] { return LogHas(...); }, [&] { return child.Running(); }, "..."));
//   child.Signal(SIGTERM);
//   EXPECT_EQ(child.WaitExit("the program to quit on SIGTERM"), 0);
//
// A shell command (a copy, ffmpeg, xdotool) goes the same way, guarded:
//   ASSERT_EQ(zavTest::RunCommand("cp a b"), 0);
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/waitUntil.h"

namespace zavTest {

// Set in a child ChildProcess forked: its exit runs no leak check.
extern volatile sig_atomic_t g_forkedChild;

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Forks; the child changes to folder (when not empty) and runs body, which
    // should exec or _exit (a body that returns ends the child with 92). False
    // when the fork failed.
    bool Start(const std::string &folder, const std::function<void()> &body) {
        Kill();
        m_status = -1;
        m_pid = fork();
        if (m_pid < 0) {
            return false;
        }
        if (m_pid == 0) {
            g_forkedChild = 1;
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // A run under nohup would hand its ignored SIGHUP down.
            signal(SIGHUP, SIG_DFL);
            if (!folder.empty() && chdir(folder.c_str()) != 0) {
                _exit(90);
            }
            setenv("ZAV_NO_MESSAGE_BOX", "1", 1);
            // No sound card on test machines: OpenAL Soft's null backend still mixes.
            setenv("ALSOFT_DRIVERS", "null", 0);
            body();
            _exit(92);
        }
        // Set from both sides: a Kill right after the fork must reach the group.
        setpgid(m_pid, m_pid);
        return true;
    }

    // Whether the child still runs; once it has ended, Status holds how.
    bool Running() {
        int s = 0;
        if (m_pid > 0 && waitpid(m_pid, &s, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = s;
        }
        return m_pid > 0;
    }

    // The status waitpid gave, -1 while it runs or when it was killed here.
    int Status() const { return m_status; }
    pid_t Pid() const { return m_pid; }

    // Waits for the child's end under the guard; its status as waitpid gives
    // it, or -1 when the guard ran out (the test fails naming `what` and the
    // child is killed, so the test's folders go with its fixture).
    int WaitExit(const std::string &what, int guardSeconds = HANG_GUARD_SECONDS) {
        if (WaitUntil([this] { return !Running(); }, [] { return true; }, what, std::chrono::milliseconds(20),
                      guardSeconds)) {
            return m_status;
        }
        Kill();
        return -1;
    }

    // The exit code of a child that exited, else -1.
    int WaitExitCode(const std::string &what, int guardSeconds = HANG_GUARD_SECONDS) {
        const int status = WaitExit(what, guardSeconds);
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Signal(int number) {
        if (m_pid > 0) {
            kill(m_pid, number);
        }
    }

    // Ends the child and its group at once, and reaps it.
    void Kill() {
        if (m_pid <= 0) {
            return;
        }
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        // A killed process ends at once unless the kernel holds it: guarded all the same.
        WaitUntil([this] { return !Running(); }, [] { return true; }, "a killed child to end",
                  std::chrono::milliseconds(5));
        m_status = -1;
    }

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

// Runs a command line through /bin/sh; its exit code, or -1 when it did not
// exit (killed by a signal, or by the guard, which fails the test naming it).
inline int RunCommand(const std::string &command, int guardSeconds = HANG_GUARD_SECONDS) {
    ChildProcess shell;
    if (!shell.Start("", [&] { execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr)); })) {
        return -1;
    }
    return shell.WaitExitCode("the command " + command, guardSeconds);
}

// What body, run in a child of its own (it should _exit), prints on its
// standard output and error; the exit code goes to *code when given (-1 as
// above). what names the child in a failed wait.
inline std::string ChildOutput(const std::function<void()> &body, const std::string &what, int *code = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "";
    }
    // What this process has printed but not written yet is not the child's.
    std::fflush(nullptr);
    ChildProcess child;
    const bool started = child.Start("", [&] {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        body();
    });
    close(fds[1]);
    std::string out;
    if (started) {
        // The pipe closes when the child (and whatever it left holding it) ends.
        pollfd p{fds[0], POLLIN, 0};
        char buf[4096];
        WaitUntil(
            [&] {
                if (poll(&p, 1, 50) != 1) {
                    return false;
                }
                const ssize_t n = read(fds[0], buf, sizeof(buf));
                if (n > 0) {
                    out.append(buf, static_cast<size_t>(n));
                }
                return n <= 0;
            },
            [] { return true; }, "the output of " + what, std::chrono::milliseconds(0));
    }
    close(fds[0]);
    const int exitCode = started ? child.WaitExitCode(what) : -1;
    if (code != nullptr) {
        *code = exitCode;
    }
    return out;
}

// What a command line prints on its standard output and error; the exit code
// goes to *code when given (-1 as above).
inline std::string CommandOutput(const std::string &command, int *code = nullptr) {
    return ChildOutput([&] { execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr)); },
                       "the command " + command, code);
}

}  // namespace zavTest
