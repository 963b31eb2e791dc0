// Watches folders and lists what happened in them: a test that must show
// nothing outside the game's folders is opened, made or written watches the
// folders around them and expects an empty list.
//
//   zavTest::FolderWatch watch;
//   ASSERT_TRUE(watch.Add(outside, {}));           // every name in it
//   ASSERT_TRUE(watch.Add(root, {"base", "run"}));  // all but these
//   ... run the code under test ...
//   EXPECT_EQ(watch.Seen(gamePid), std::vector<std::string>{});  // opens by that process
#pragma once

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zavTest {

// What was done in the watched folders, as "folder: name event" lines.
// inotify sees names made, written and removed; it cannot tell who opened a
// file, so while fanotify is there (it needs CAP_SYS_ADMIN) opens come from it,
// with the opener's pid: another program reading the folder is no escape of ours.
class FolderWatch {
public:
    FolderWatch() : m_fd(inotify_init1(IN_NONBLOCK)), m_fan(fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK, O_RDONLY)) {}
    ~FolderWatch() {
        for (const int fd : {m_fd, m_fan}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    bool OpenerKnown() const { return m_fan >= 0; }
    bool Add(const std::string &dir, std::set<std::string> ignored) {
        uint32_t events = IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE;
        if (m_fan < 0) {
            events |= IN_OPEN;
        } else if (fanotify_mark(m_fan, FAN_MARK_ADD, FAN_OPEN | FAN_EVENT_ON_CHILD | FAN_ONDIR, AT_FDCWD,
                                 dir.c_str()) != 0) {
            return false;
        }
        const int wd = inotify_add_watch(m_fd, dir.c_str(), events);
        if (wd < 0) {
            return false;
        }
        m_watches.push_back({wd, dir, std::move(ignored)});
        return true;
    }
    // Every event so far on a name not ignored by its folder's watch; opens
    // only by `opener` when fanotify tells who opened.
    std::vector<std::string> Seen(pid_t opener = getpid()) {
        ReadInotify();
        ReadFanotify(opener);
        return m_seen;
    }

private:
    void Record(const std::string &dir, const std::string &name, const char *kind) {
        for (const watch_t &w : m_watches) {
            if (w.dir == dir && w.ignored.count(name) == 0) {
                m_seen.push_back(w.dir + ": " + name + kind);
            }
        }
    }
    void ReadInotify() {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                for (const watch_t &w : m_watches) {
                    if (w.wd == e->wd) {
                        Record(w.dir, e->len > 0 ? e->name : "(the folder itself)", Kind(e->mask));
                    }
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }
    void ReadFanotify(pid_t opener) {
        if (m_fan < 0) {
            return;
        }
        alignas(fanotify_event_metadata) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fan, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            auto *e = reinterpret_cast<fanotify_event_metadata *>(buf);
            for (ssize_t left = n; FAN_EVENT_OK(e, left); e = FAN_EVENT_NEXT(e, left)) {
                if (e->fd < 0) {
                    continue;
                }
                char path[4096];
                const ssize_t len =
                    readlink(("/proc/self/fd/" + std::to_string(e->fd)).c_str(), path, sizeof(path) - 1);
                close(e->fd);
                if (len <= 0 || e->pid != opener) {
                    continue;
                }
                const std::filesystem::path opened(std::string(path, static_cast<size_t>(len)));
                for (const watch_t &w : m_watches) {
                    if (opened == w.dir) {
                        Record(w.dir, "(the folder itself)", " opened");
                    } else if (opened.parent_path() == w.dir) {
                        Record(w.dir, opened.filename().string(), " opened");
                    }
                }
            }
        }
    }
    static const char *Kind(uint32_t mask) {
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
    int m_fan;
    std::vector<watch_t> m_watches;
    std::vector<std::string> m_seen;
};

}  // namespace zavTest
