// A scratch folder under /tmp for a test, a fuzz run or a benchmark: made
// at construction, removed with everything in it at destruction. A folder
// whose destructor never ran (a fixture left by a failed assertion, exit(),
// a fatal error that ends the process) is removed when the process exits,
// by the process that made it: a forked child leaves its parent's alone.
// ZAV_KEEP_SCRATCH=1 in the environment keeps every folder, to look at.
//
//   zavScratchDir dir("zavcfg");      // "/tmp/zavcfgXXXXXX"
//   ASSERT_TRUE(dir.Made());
//   std::ofstream(dir.Path() + "/config.cfg") << "seta x 1\n";
//   dir.Keep();                        // to look at it after a failed run
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

private:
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
        }
        r.paths.emplace_back(path, getpid());
    }
    static void Unregister(const std::string &path) {
        Registry &r = Folders();
        std::lock_guard<std::mutex> hold(r.lock);
        r.paths.erase(std::remove_if(r.paths.begin(), r.paths.end(),
                                     [&](const std::pair<std::string, pid_t> &p) { return p.first == path; }),
                      r.paths.end());
    }

    std::string m_path;
    bool m_bKeep = false;
};
