// A translation for tests that read texts by their keys: every text comes
// back as it is, so "$str_197" shows as "$str_197" and a key name as itself.
//
//   zavUntranslated keys;
//   translation = &keys;
#pragma once

#include "game/translation.h"

class zavUntranslated : public zavTranslation {
public:
    void Init() override {}
    const char *GetString(int) override { return nullptr; }
    const char *Translate(const char *text) override { return text; }
};
