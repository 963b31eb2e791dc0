/*
 * Runs the Sys_ file calls against real files in a scratch folder and compares the answers with
 * std::filesystem or with what was just written. Touch and Backslashed prepare the input: one-byte
 * files, and paths whose separators are turned into backslashes. The iterator test needs its order
 * of calls: tell and name before opening, then read, seek, rewind and close, with one iterator
 * carrying the position through all of it.
 */
#include "framework/files.h"
#include "support/scratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "framework/str.h"

namespace {

namespace fs = std::filesystem;

void Touch(const zavScratchDir &dir, const std::string &name) { std::ofstream(dir / name) << "x"; }

std::string Backslashed(std::string s) {
    for (char &c : s) {
        if (c == '/') {
            c = '\\';
        }
    }
    return s;
}

TEST(Files, IsDirectoryIsTrueOnlyForExistingFolders) {
    zavScratchDir dir{"zavfiles"};
    fs::create_directories(dir / "saves");
    Touch(dir, "file.txt");
    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {dir / "saves", true},
        {dir / "saves/", true},
        {Backslashed(dir / "saves") + "\\", true},
        {dir / "file.txt", false},
        {dir / "missing", false},
        {"", false},
        {"/", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sys_IsDirectory(c.path.c_str()), c.expected) << c.path;
        EXPECT_EQ(Sys_IsDirectory(zavStr(c.path.c_str())), c.expected) << c.path;
    }
    // Touch wrote the single character x, so the size must come out as 1; a missing path must give
    // a nonzero result.
    struct stat st;
    EXPECT_EQ(Sys_Stat((dir / "file.txt").c_str(), st), 0);
    EXPECT_EQ(st.st_size, 1);
    EXPECT_NE(Sys_Stat(zavStr((dir / "missing").c_str()), st), 0);
}

TEST(Files, MakeDirectoryNeverWritesABackslashName) {
    zavScratchDir dir{"zavfiles"};
    // The separators of the path are all backslashes here, yet the folder must appear under the
    // path with slashes, which is what the next check looks up.
    EXPECT_EQ(Sys_MakeDirectory(Backslashed(dir / "saves").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir / "saves"));
    EXPECT_NE(Sys_MakeDirectory(zavStr((dir / "saves").c_str())), 0);  // already there
    for (const auto &e : fs::directory_iterator(dir.Path())) {
        EXPECT_EQ(e.path().filename().string().find('\\'), std::string::npos);
    }
}

TEST(Files, IteratesADirectory) {
    zavScratchDir dir{"zavfiles"};
    Touch(dir, "a.sav");
    Touch(dir, "b.sav");
    zavDirIterator it;
    EXPECT_EQ(Sys_TellDirectory(it), -1);
    EXPECT_STREQ(Sys_DirectoryEntryName(it).c_str(), "");
    ASSERT_TRUE(Sys_OpenDirectory(it, Backslashed(dir.Path()).c_str()));
    // Opening alone selects no entry; the first read does that.
    EXPECT_STREQ(Sys_DirectoryEntryName(it).c_str(), "");
    std::set<std::string> names;
    long second = -1;
    std::string secondName;
    while (Sys_ReadDirectory(it)) {
        names.insert(Sys_DirectoryEntryName(it).c_str());
        // The position taken after the first entry is where the second one starts. Seeking back to
        // it must therefore make the next read return the second name again.
        if (names.size() == 1) {
            second = Sys_TellDirectory(it);
        } else if (names.size() == 2) {
            secondName = Sys_DirectoryEntryName(it).c_str();
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a.sav", "b.sav"}));
    ASSERT_TRUE(Sys_SeekDirectory(it, second));
    ASSERT_TRUE(Sys_ReadDirectory(it));
    EXPECT_EQ(std::string(Sys_DirectoryEntryName(it).c_str()), secondName);
    ASSERT_TRUE(Sys_RewindDirectory(it));
    int count = 0;
    while (Sys_ReadDirectory(it)) {
        count++;
    }
    EXPECT_EQ(count, 4);
    Sys_CloseDirectory(it);
    EXPECT_EQ(it.m_pDir, nullptr);
    EXPECT_EQ(it.m_pEntry, nullptr);
    EXPECT_EQ(Sys_TellDirectory(it), -1);
    EXPECT_FALSE(Sys_ReadDirectory(it));
    EXPECT_FALSE(Sys_OpenDirectory(it, zavStr((dir / "missing").c_str())));
}

}  // namespace
