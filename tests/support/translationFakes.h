// A translation for tests that read texts by their keys: every text comes
// back as it is, so "$str_197" shows as "$str_197" and a key name as itself.
// And the program's own table, for the tests of the table itself.
//
//   zavUntranslated keys;
//   translation = &keys;
//   ProgramTranslation().NumStrings(LNG_FRENCH);
#pragma once

#include <cstdio>
#include <cstdlib>

#include "game/base/translation.h"
#include "game/base/translationLocal.h"

class zavUntranslated : public zavTranslation {
public:
    void Init() override {}
    const char *GetString(int) override { return nullptr; }
    const char *Translate(const char *text) override { return text; }
};

// The table translation holds while no test has put another in; anything
// else there stops the test program.
inline zavTranslationLocal &ProgramTranslation() {
    auto *table = dynamic_cast<zavTranslationLocal *>(translation);
    if (table == nullptr) {
        std::fprintf(stderr, "translation does not hold the program's table\n");
        std::abort();
    }
    return *table;
}
