// The blocks of a definition text of the generated package read word by word
// ("name [number] { key value ... }", comments dropped), apart from the
// game's own reading of it: the tests' independent view of what a definition
// says.
//
//   std::map<std::string, defBlock_s> weapons = DefBlocks(ReadPakEntry("defs/weaponInfo.txt"));
//   double ammo = weapons.at("pistol").Number("initialAmmoAmount");
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// A block of a definition file: "name [number] { key value ... }".
struct defBlock_s {
    int number = -1;
    std::map<std::string, std::string> keys;

    std::string Get(const std::string &key) const {
        const auto it = keys.find(key);
        return it == keys.end() ? "" : it->second;
    }
    double Number(const std::string &key) const {
        const std::string v = Get(key);
        return v.empty() ? 0.0 : std::atof(v.c_str());
    }
};

// The blocks of a definition text by name; comments dropped.
inline std::map<std::string, defBlock_s> DefBlocks(const std::string &text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (text.compare(i, 2, "//") == 0) {
            i = std::min(text.find('\n', i), text.size());
        } else if (text.compare(i, 2, "/*") == 0) {
            i = std::min(text.find("*/", i), text.size()) + 2;
        } else if (c == '"') {
            const size_t end = std::min(text.find('"', i + 1), text.size());
            words.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '"') {
                end++;
            }
            words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    std::map<std::string, defBlock_s> out;
    for (size_t i = 0; i < words.size();) {
        defBlock_s b;
        const std::string name = words[i++];
        if (i < words.size() && words[i] != "{") {
            b.number = std::atoi(words[i++].c_str());
        }
        if (i >= words.size() || words[i] != "{") {
            ADD_FAILURE() << "cannot read the block " << name;
            return out;
        }
        for (i++; i + 1 < words.size() && words[i] != "}"; i += 2) {
            b.keys[words[i]] = words[i + 1];
        }
        i++;
        out[name] = b;
    }
    return out;
}
