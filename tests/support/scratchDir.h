// A scratch folder under /tmp for a test, a fuzz run or a benchmark: made
// at construction, removed with everything in it at destruction. A folder
// whose destructor never ran (a fixture left by a failed assertion, exit(),
// a fatal error that ends the process) is removed when the process exits,
// by the process that made it: a forked child leaves its parent's alone.
// SIGTERM and SIGINT, while nothing else handles them, remove the folders
// too, and the process then dies of the signal as it would have; a process
// whose own code took them over (the program started inside a benchmark)
// hands them back with TakeQuitSignals.
// ZAV_KEEP_SCRATCH=1 in the environment keeps every folder, to look at.
//
//   zavScratchDir dir("zavcfg");      // "/tmp/zavcfgXXXXXX"
//   ASSERT_TRUE(dir.Made());
//   std::ofstream(dir.Path() + "/config.cfg") << "seta x 1\n";
//   dir.Keep();                        // to look at it after a failed run
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class zavScratchDir {
public:
    explicit zavScratchDir(const std::string &prefix = "zavdata") {
        std::string tmpl = "/tmp/" + prefix + "XXXXXX";
        if (mkdtemp(&tmpl[0]) != nullptr) {
            m_path = tmpl;
            const char *keep = std::getenv("ZAV_KEEP_SCRATCH");
            if (keep != nullptr && keep[0] != '\0' && keep[0] != '0') {
                m_bKeep = true;
                std::fprintf(stderr, "scratch folder kept: %s\n", m_path.c_str());
            } else {
                Register(m_path);
            }
        }
    }
    ~zavScratchDir() {
        if (!m_path.empty() && !m_bKeep) {
            Remove(m_path);
        }
        Unregister(m_path);
    }
    zavScratchDir(const zavScratchDir &) = delete;
    zavScratchDir &operator=(const zavScratchDir &) = delete;

    bool Made() const { return !m_path.empty(); }
    // Empty when the folder could not be made.
    const std::string &Path() const { return m_path; }
    const char *c_str() const { return m_path.c_str(); }
    std::string operator/(const std::string &name) const { return m_path + "/" + name; }
    // Left in place at the end, for a failure to be looked at.
    void Keep() {
        m_bKeep = true;
        Unregister(m_path);
    }

    // Removes a folder and everything in it; quiet when it is gone.
    static void Remove(const std::string &path) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    // SIGTERM and SIGINT remove the folders, then end the process by the
    // signal, whoever handled them before.
    static void TakeQuitSignals() {
        for (const int number : {SIGTERM, SIGINT}) {
            struct sigaction sa;
            std::memset(&sa, 0, sizeof(sa));
            sa.sa_handler = OnQuitSignal;
            sigemptyset(&sa.sa_mask);
            sigaction(number, &sa, nullptr);
        }
    }

private:
    // What the signal handler reads: it may neither lock nor allocate, so
    // each live folder also has a fixed slot, claimed under the registry's lock.
    struct SignalSlot {
        std::atomic<pid_t> owner;  // 0: free
        char path[256];
    };
    static constexpr int SIGNAL_SLOTS = 256;
    static SignalSlot *SignalSlots() {
        static SignalSlot slots[SIGNAL_SLOTS];
        return slots;
    }
    // Removes parent/name and everything under it with calls a signal
    // handler may make; true when it is gone.
    static bool RemoveTreeAt(int parent, const char *name, int depth) {
        if (unlinkat(parent, name, 0) == 0) {
            return true;
        }
        const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // Entries removed while the folder is read may hide others: read it
        // again while a pass removes something.
        for (bool removed = true; removed && depth < 32;) {
            removed = false;
            lseek(fd, 0, SEEK_SET);
            alignas(8) char buffer[2048];
            long n;
            while ((n = syscall(SYS_getdents64, fd, buffer, sizeof(buffer))) > 0) {
                for (long at = 0; at < n;) {
                    // struct linux_dirent64: inode, offset, record length, type, name.
                    const char *record = buffer + at;
                    unsigned short length;
                    std::memcpy(&length, record + 16, sizeof(length));
                    const char *entry = record + 19;
                    at += length;
                    if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0 &&
                        RemoveTreeAt(fd, entry, depth + 1)) {
                        removed = true;
                    }
                }
            }
        }
        close(fd);
        return unlinkat(parent, name, AT_REMOVEDIR) == 0;
    }
    static void OnQuitSignal(int number) {
        const pid_t self = getpid();
        SignalSlot *slots = SignalSlots();
        for (int i = 0; i < SIGNAL_SLOTS; i++) {
            if (slots[i].owner.load(std::memory_order_acquire) == self) {
                RemoveTreeAt(AT_FDCWD, slots[i].path, 0);
            }
        }
        // Blocked while this runs: delivered on return, to the default action.
        signal(number, SIG_DFL);
        raise(number);
    }
    // Ours where the signal still has its default action; an ignore or a
    // handler of the process' own stays.
    static void CatchQuitSignals() {
        for (const int number : {SIGTERM, SIGINT}) {
            struct sigaction old;
            if (sigaction(number, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
                old.sa_handler == SIG_DFL) {
                struct sigaction sa;
                std::memset(&sa, 0, sizeof(sa));
                sa.sa_handler = OnQuitSignal;
                sigemptyset(&sa.sa_mask);
                sigaction(number, &sa, nullptr);
            }
        }
    }

    struct Registry {
        std::mutex lock;
        std::vector<std::pair<std::string, pid_t>> paths;  // folder, maker
        bool hooked = false;
    };
    static Registry &Folders() {
        static Registry *registry = new Registry;  // outlives every static destructor
        return *registry;
    }
    static void AtExit() {
        Registry &r = Folders();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const auto &p : r.paths) {
            if (p.second == getpid()) {
                Remove(p.first);
            }
        }
        r.paths.clear();
    }
    static void Register(const std::string &path) {
        Registry &r = Folders();
        std::lock_guard<std::mutex> hold(r.lock);
        if (!r.hooked) {
            r.hooked = true;
            std::atexit(AtExit);
            CatchQuitSignals();
        }
        r.paths.emplace_back(path, getpid());
        SignalSlot *slots = SignalSlots();
        for (int i = 0; i < SIGNAL_SLOTS && path.size() < sizeof(slots[i].path); i++) {
            if (slots[i].owner.load(std::memory_order_relaxed) == 0) {
                std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
                slots[i].owner.store(getpid(), std::memory_order_release);
                break;
            }
        }
    }
    static void Unregister(const std::string &path) {
        Registry &r = Folders();
        std::lock_guard<std::mutex> hold(r.lock);
        r.paths.erase(std::remove_if(r.paths.begin(), r.paths.end(),
                                     [&](const std::pair<std::string, pid_t> &p) { return p.first == path; }),
                      r.paths.end());
        SignalSlot *slots = SignalSlots();
        for (int i = 0; i < SIGNAL_SLOTS; i++) {
            if (slots[i].owner.load(std::memory_order_relaxed) != 0 && path == slots[i].path) {
                slots[i].owner.store(0, std::memory_order_release);
            }
        }
    }

    std::string m_path;
    bool m_bKeep = false;
};
