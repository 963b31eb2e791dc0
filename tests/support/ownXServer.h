// An X server (Xvfb) of a test's own, so that keys the test types reach only
// its own windows, never those of another test on a shared display. Xvfb
// picks a free display number itself and writes it to a pipe once it takes
// connections (-displayfd): two tests starting at once never share one.
//
//   zavTest::OwnXServer x;
//   const std::string display = x.Start();   // ":N", or "" and x.why
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/childProcess.h"
#include "support/waitUntil.h"

namespace zavTest {

class OwnXServer {
public:
    OwnXServer() = default;
    ~OwnXServer() { Stop(); }
    OwnXServer(const OwnXServer &) = delete;
    OwnXServer &operator=(const OwnXServer &) = delete;

    std::string Start() {
        int fds[2];
        if (pipe(fds) != 0) {
            why = "no pipe for Xvfb's display number";
            return "";
        }
        const bool started = m_server.Start("", [&] {
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        });
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            why = "cannot fork for Xvfb";
            return "";
        }
        // The number comes once the server takes connections; an Xvfb that
        // cannot start ends, which closes the pipe. However long a loaded
        // machine takes, one or the other comes; the guard is for a hang.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        int ready = 0;
        while ((ready = poll(&p, 1, HANG_GUARD_SECONDS * 1000)) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            why = ready == 0 ? "Xvfb gave no display number in " + std::to_string(HANG_GUARD_SECONDS) + " s"
                             : "Xvfb did not start (is it installed?)";
            return "";
        }
        return ":" + number;
    }

    void Stop() {
        if (m_server.Running()) {
            m_server.Signal(SIGTERM);
            m_server.WaitExit("Xvfb to stop");
        }
    }

    std::string why;

private:
    ChildProcess m_server;
};

}  // namespace zavTest
