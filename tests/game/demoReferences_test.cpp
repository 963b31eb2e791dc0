// Every name the generated package's data refers to, and every file name the
// engine's code plays or loads, resolves inside the package: sound shaders,
// sound files, materials (a file and its block), textures, models,
// animations, effects, sprites, shader programs, scripts, maps, the language
// files and the texts a "$str_N" names.
// The engine's names are gathered from its sources (the string literals
// outside comments), so a name added to the code is checked without a list
// to keep up; names built at run time ("fonts/%s.zfont") are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/array.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "support/gamePak.h"
#include "support/skip.h"

#ifndef ZAV_GAME_PAK
#define ZAV_GAME_PAK ""  // built without the package generator
#endif

namespace {

// The kinds of file the game reads from a package, by extension.
const char *const DATA_EXTENSIONS = "zsnd|wav|ogg|zmat|png|tga|bmp|bin|map|txt|zfx|zafx|zlf|zfont|vert|frag|cfg|as";
// Package entries read as text, whose comments are not references.
const char *const TEXT_EXTENSIONS[] = {".txt",  ".cfg",   ".zsnd", ".zfx",  ".zafx", ".zlf",
                                       ".zmat", ".zfont", ".vert", ".frag", ".as"};

// Names the engine's code holds that are not package data, each with why.
const std::map<std::string, std::string> NOT_IN_THE_PACKAGE = {
    {"movies/Orvenlake.avi", "the intro movie lies beside the executable (mkmovie writes it)"},
    {"defs/bossWarps.txt", "optional: warpboss says there is no entry without it (docs/modding.md)"},
    {"config.cfg", "the player's settings, written by the game under the base path"},
};

bool EndsWith(const std::string &s, const char *tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The text without its // and /* */ comments (kept inside string and
// character literals, and C++ raw strings).
std::string WithoutComments(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            i = i == std::string::npos ? text.size() : i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            const size_t open = text.find('(', i);
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = open == std::string::npos ? std::string::npos : text.find(close, open);
            const size_t stop = end == std::string::npos ? text.size() : end + close.size();
            out.append(text, i, stop - i);
            i = stop;
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != '\n') {
                j += text[j] == '\\' ? 2 : 1;
            }
            j = std::min(j + 1, text.size());
            out.append(text, i, j - i);
            i = j;
        } else {
            out += c;
            i++;
        }
    }
    return out;
}

// The contents of each "..." literal of comment-free text.
std::vector<std::string> Quoted(const std::string &text) {
    std::vector<std::string> found;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\'') {
            i = text.find('\'', i + (i + 1 < text.size() && text[i + 1] == '\\' ? 3 : 2));
            if (i == std::string::npos) {
                break;
            }
        } else if (text[i] == '"') {
            std::string s;
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"' && text[j] != '\n'; j++) {
                if (text[j] == '\\' && j + 1 < text.size()) {
                    j++;
                }
                s += text[j];
            }
            found.push_back(s);
            i = j;
        }
    }
    return found;
}

struct Reference {
    std::string name;   // as written
    std::string where;  // the file that names it
};

class DemoReferences : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_present = MountGamePak(ZAV_GAME_PAK); }
    static void TearDownTestSuite() { zavPakFile::Shutdown(); }
    void SetUp() override {
        if (!s_present) {
            ZAV_SKIP() << "no generated package at '" << ZAV_GAME_PAK << "'";
        }
        zavArray<zavStr> listed;
        zavPakFile::GetMatchingFiles(listed, "");
        for (const zavStr &name : listed) {
            m_entries.insert(name.c_str());
        }
        ASSERT_GT(m_entries.size(), 100u) << "the package lists its entries";
    }

    bool Holds(const std::string &name) const { return m_entries.count(name) != 0; }

    // Why a reference does not resolve in the package; empty when it does.
    std::string Unresolved(const std::string &name) const {
        static const std::regex file("[A-Za-z0-9_./-]+\\.(" + std::string(DATA_EXTENSIONS) + ")");
        if (std::regex_match(name, file)) {
            return Holds(name) ? "" : "no entry " + name;
        }
        if (std::regex_match(name, TextKey())) {
            // "$str_N": text N of the English file, which every language follows.
            if (m_texts.empty()) {
                m_texts = Quoted(WithoutComments(ReadPakEntry("localization/loc_english.txt")));
            }
            const size_t index = std::stoul(name.substr(5));
            return index < m_texts.size() && !m_texts[index].empty()
                       ? ""
                       : "localization/loc_english.txt has no text " + std::to_string(index);
        }
        if (name.rfind("progs/", 0) == 0) {
            for (const char *ext : {".vert", ".frag"}) {
                if (!Holds(name + ext)) {
                    return "no entry " + name + ext;
                }
            }
            return "";
        }
        if (name.rfind("materials/", 0) == 0) {
            // "materials/FILE/BLOCK": the block of that name in FILE.zmat.
            const size_t slash = name.rfind('/');
            const std::string file = name.substr(0, slash) + ".zmat";
            const std::string block = name.substr(slash + 1);
            if (!Holds(file)) {
                return "no entry " + file;
            }
            const std::regex header("(^|\\s)material\\s+\"?" + block + "\"?\\s*\\{");
            return std::regex_search(WithoutComments(ReadPakEntry(file.c_str())), header)
                       ? ""
                       : file + " has no block \"material " + block + "\"";
        }
        return "not a name this check knows";
    }

    void ExpectResolved(const std::vector<Reference> &refs) const {
        for (const Reference &r : refs) {
            const std::string why = Unresolved(r.name);
            EXPECT_EQ(why, "") << r.name << ", named by " << r.where;
        }
    }

    static const std::regex &TextKey() {
        static const std::regex key("\\$str_[0-9]{1,6}");
        return key;
    }

    std::set<std::string> m_entries;
    mutable std::vector<std::string> m_texts;  // the English texts, read at the first text key
    static inline bool s_present = false;
};

}  // namespace

// What the package's own files name: file names with a data extension (a
// shader's wavefile, a material's texture, a definition's model, animation,
// sound or effect, a script's sound shader or music, a map's models), the
// materials a model, map or lens flare draws with, the shader programs a
// material runs and the sprite sheets an effect draws from.
TEST_F(DemoReferences, EveryNameThePackagesDataGivesIsInThePackage) {
    std::vector<Reference> refs;
    const std::regex fileName("[A-Za-z0-9_][A-Za-z0-9_./-]*\\.(" + std::string(DATA_EXTENSIONS) + ")\\b");
    const std::regex materialName("materials/[A-Za-z0-9_]+/[A-Za-z0-9_]+");
    const std::regex binaryName(
        "(models|anims|materials|textures|sounds|fx|maps|gfx|sprites|music|scripts|defs)/"
        "[A-Za-z0-9_./-]+");
    const std::regex sprite("\\bsprite\\s*=\\s*\"([^\"]*)\"");
    size_t textFiles = 0, binaryFiles = 0;
    for (const std::string &entry : m_entries) {
        const std::string data = ReadPakEntry(entry.c_str());
        const bool text = std::any_of(std::begin(TEXT_EXTENSIONS), std::end(TEXT_EXTENSIONS),
                                      [&entry](const char *ext) { return EndsWith(entry, ext); });
        if (text) {
            textFiles++;
            const std::string code = WithoutComments(data);
            for (const std::string &q : Quoted(code)) {
                if (std::regex_match(q, fileName) || std::regex_match(q, materialName) ||
                    std::regex_match(q, TextKey()) || q.rfind("progs/", 0) == 0) {
                    refs.push_back({q, entry});
                }
            }
            for (std::sregex_iterator it(code.begin(), code.end(), sprite), end; it != end; ++it) {
                refs.push_back({"sprites/" + (*it)[1].str() + "_sprite.txt", entry});
            }
        } else if (EndsWith(entry, ".bin") || EndsWith(entry, ".map")) {
            binaryFiles++;
            // A name there may follow a length byte that reads as a letter:
            // it is taken from its top folder on.
            for (std::sregex_iterator it(data.begin(), data.end(), binaryName), end; it != end; ++it) {
                if (std::regex_match(it->str(), fileName) || std::regex_match(it->str(), materialName)) {
                    refs.push_back({it->str(), entry});
                }
            }
        }
    }
    EXPECT_GT(textFiles, 50u);
    EXPECT_GT(binaryFiles, 20u);
    // The check finds what it is for: names of each kind from the data.
    for (const char *kind : {"sounds/shaders/", "sounds/", "textures/", "models/", "anims/", "fx/", "materials/",
                             "progs/", "sprites/", "music/", "scripts/", "maps/", "$str_"}) {
        EXPECT_TRUE(
            std::any_of(refs.begin(), refs.end(), [kind](const Reference &r) { return r.name.rfind(kind, 0) == 0; }))
            << "no reference to " << kind << " found in the data";
    }
    ExpectResolved(refs);
}

// What the engine's code plays or loads by a fixed name: every string literal
// of src/ (comments left out) that is a data file's name or a shader program.
TEST_F(DemoReferences, EveryFileTheEnginesCodeNamesIsInThePackage) {
    const std::filesystem::path src = std::filesystem::path(ZAV_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
    const std::regex fileName("[A-Za-z0-9_]+(/[A-Za-z0-9_.-]+)*\\.(" + std::string(DATA_EXTENSIONS) + "|avi)");
    const std::regex programName("progs/[A-Za-z0-9_]+");
    const std::regex languageFile("loc_[a-z]+\\.txt");
    std::vector<Reference> refs;
    std::set<std::string> named;
    for (const auto &f : std::filesystem::recursive_directory_iterator(src)) {
        const std::string path = f.path().string();
        if (!f.is_regular_file() || !(EndsWith(path, ".cpp") || EndsWith(path, ".h"))) {
            continue;
        }
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string &q : Quoted(WithoutComments(text.str()))) {
            // A bare name without a folder is the package's only for the
            // configuration files and the language files (under localization/).
            const std::string name = std::regex_match(q, languageFile) ? "localization/" + q : q;
            const bool file = std::regex_match(name, fileName);
            if ((file && (name.find('/') != std::string::npos || EndsWith(name, ".cfg"))) ||
                std::regex_match(name, programName) || std::regex_match(name, TextKey())) {
                named.insert(name);
                if (NOT_IN_THE_PACKAGE.count(name) == 0) {
                    refs.push_back({name, std::filesystem::relative(f.path(), ZAV_SOURCE_DIR).string()});
                }
            }
        }
    }
    // The scan sees the names the engine plays itself.
    for (const char *name :
         {"sounds/shaders/water_splash_1.zsnd", "sounds/shaders/warp_inout.zsnd",
          "sounds/shaders/generic_16_halvo_small_water_gasp.zsnd", "progs/fxaa", "gfx/hud/h_health.tga",
          "defs/weaponInfo.txt", "scripts/main.txt", "default.cfg", "localization/loc_german.txt", "$str_042"}) {
        EXPECT_EQ(named.count(name), 1u) << name << " was not found in the sources";
    }
    for (const auto &[name, why] : NOT_IN_THE_PACKAGE) {
        EXPECT_EQ(named.count(name), 1u) << name << " is no longer named by the code: drop it from the exceptions";
    }
    ExpectResolved(refs);
}
