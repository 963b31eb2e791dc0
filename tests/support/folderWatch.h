// Watches folders with inotify and lists what happened in them: a test that
// must show nothing outside the game's folders is opened, made or written
// watches the folders around them and expects an empty list.
//
//   zavTest::FolderWatch watch;
//   ASSERT_TRUE(watch.Add(outside, {}));           // every name in it
//   ASSERT_TRUE(watch.Add(root, {"base", "run"}));  // all but these
//   ... run the code under test ...
//   EXPECT_EQ(watch.Seen(), std::vector<std::string>{});
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zavTest {

// What inotify saw in the watched folders, as "folder: name event" lines.
class FolderWatch {
public:
    FolderWatch() : m_fd(inotify_init1(IN_NONBLOCK)) {}
    ~FolderWatch() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool Add(const std::string &dir, std::set<std::string> ignored) {
        const int wd = inotify_add_watch(m_fd, dir.c_str(), IN_OPEN | IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE);
        if (wd < 0) {
            return false;
        }
        m_watches.push_back({wd, dir, std::move(ignored)});
        return true;
    }
    // Every event so far on a name not ignored by its folder's watch.
    std::vector<std::string> Seen() {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                const std::string name = e->len > 0 ? e->name : "(the folder itself)";
                for (const watch_t &w : m_watches) {
                    if (w.wd == e->wd && w.ignored.count(name) == 0) {
                        m_seen.push_back(w.dir + ": " + name + Kind(e->mask));
                    }
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_seen;
    }

private:
    static std::string Kind(uint32_t mask) {
        return (mask & IN_OPEN)     ? " opened"
               : (mask & IN_CREATE) ? " made"
               : (mask & IN_DELETE) ? " removed"
                                    : " written";
    }
    struct watch_t {
        int wd;
        std::string dir;
        std::set<std::string> ignored;
    };
    int m_fd;
    std::vector<watch_t> m_watches;
    std::vector<std::string> m_seen;
};

}  // namespace zavTest
