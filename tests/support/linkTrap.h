// A trap for writers that follow links: the player's save under the base
// path, and links to it (or to its folder) planted at the names a command
// writes. After the command, the save must hold its bytes and each link must
// still be a link: the game writes no file through a link.
//
//   zavLinkTrap trap(base);                    // base/saves/save_00.sav
//   trap.LinkFile("shot000.png");              // base/shot000.png -> the save
//   trap.LinkFolder("sprites");                // base/sprites -> base/saves
//   Cmd_Execute("screenshot");
//   EXPECT_TRUE(trap.Untouched());
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/textFile.h"

class zavLinkTrap {
public:
    static constexpr const char *SAVE = "saves/save_00.sav";

    explicit zavLinkTrap(const std::string &base) : m_base(base) {
        std::filesystem::create_directories(m_base + "/saves");
        std::ofstream(m_base + "/" + SAVE, std::ios::binary) << SAVE_BYTES;
    }
    // A link at name (under the base path) to the save.
    void LinkFile(const std::string &name) { Link(name, m_base + "/" + SAVE); }
    // A link at name to the save's folder.
    void LinkFolder(const std::string &name) { Link(name, m_base + "/saves"); }

    // The save holds its bytes, the saves folder nothing but it and the links
    // planted there, and every link is still a link.
    ::testing::AssertionResult Untouched() const {
        const std::string save = ReadAll(m_base + "/" + SAVE);
        if (save != SAVE_BYTES) {
            return ::testing::AssertionFailure()
                   << "the save was written through a link; it now holds \"" << save.substr(0, 40) << "\"";
        }
        for (const auto &e : std::filesystem::directory_iterator(m_base + "/saves")) {
            const std::string name = "saves/" + e.path().filename().string();
            if (name != SAVE && std::find(m_links.begin(), m_links.end(), name) == m_links.end()) {
                return ::testing::AssertionFailure() << "written into the saves folder through a link: " << e.path();
            }
        }
        for (const std::string &name : m_links) {
            if (!std::filesystem::is_symlink(m_base + "/" + name)) {
                return ::testing::AssertionFailure() << "the link " << name << " was replaced";
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr const char *SAVE_BYTES = "ZAVSAVE the player's game, not to be lost\n";

    void Link(const std::string &name, const std::string &target) {
        const std::filesystem::path at = m_base + "/" + name;
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::remove(at);  // an earlier command's output
        std::filesystem::create_symlink(target, at);
        m_links.push_back(name);
    }

    std::string m_base;
    std::vector<std::string> m_links;
};
