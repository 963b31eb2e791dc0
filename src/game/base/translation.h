// Localisation: the game's texts in five languages. Every text shown to the
// player is asked for here, by number or by a key "$str_" + number; the
// console variable g_language (0 English, 1 French, 2 German, 3 Italian,
// 4 Spanish) picks the language at every call, so changing it takes effect at
// once. The tables are read once at start-up from "localization/loc_*.txt"
// in the packages; string n is the same message in every language.
//
//   translation->Init();                                 // game start-up, after the definitions
//   const char *t = translation->Translate("$str_12");   // string 12, or null
//   const char *s = translation->GetString(3);           // null when out of range
//   DrawText(t ? t : "");                                // callers cope with null
//
// Translate hands any text that does not begin with "$str_" back unchanged.
// Results point into the tables and stay valid until the next Init. Main
// thread only.
#pragma once

#include <cstdint>

class zavCvar;

enum zavLanguage : int32_t {
    LNG_ENGLISH = 0,
    LNG_FRENCH = 1,
    LNG_GERMAN = 2,
    LNG_ITALIAN = 3,
    LNG_SPANISH = 4,
    NUM_LANGUAGES = 5
};

class zavTranslation {
public:
    // Loads every language's file. A file that cannot be read is replaced by
    // the game's own copy, and a language whose count of strings differs from
    // English's gets the English text for each one missing (a warning each).
    virtual void Init() = 0;
    // String index of the language g_language names; null when the language
    // or the index is out of range.
    virtual const char *GetString(int index) = 0;
    // "$str_N" becomes GetString(N); other text (and null) comes back as it is.
    virtual const char *Translate(const char *text) = 0;

protected:
    ~zavTranslation() = default;
};

extern zavTranslation *translation;
