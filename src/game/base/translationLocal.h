// zavTranslationLocal: the one localisation table, reached through the
// global translation and no other name (tests put their own translations
// there). Each language file is a list of quoted strings read with the
// engine's lexer; the strings' escapes are resolved and their UTF-8 folded
// to one 8-bit character per code point (the code point's low byte) as they
// are stored.
#pragma once

#include "framework/array.h"
#include "framework/str.h"
#include "game/base/translation.h"

class zavLexer;

class zavTranslationLocal final : public zavTranslation {
public:
    constexpr zavTranslationLocal() = default;
    ~zavTranslationLocal() = default;
    zavTranslationLocal(const zavTranslationLocal &) = delete;
    zavTranslationLocal &operator=(const zavTranslationLocal &) = delete;

    void Init() override;
    const char *GetString(int index) override;
    const char *Translate(const char *text) override;

    // Appends the strings of "localization/<fileName>" to the language's
    // table. A missing file adds nothing. A bare word, or a syntax error of
    // the lexer, is a warning naming the file, line and position; the file
    // adds nothing, and the game's own copy of it is read instead.
    void ParseLocalizationFile(int language, const char *fileName);
    // The same over an open lexer (from zavParser::Open or OpenBuffer), read
    // from where it stands to its end; the caller closes it. Outside
    // zavParser::Recover an error is fatal.
    void ParseStrings(int language, zavLexer *lexer);

    // The "dumplocalizedtext" command: every string of every language.
    void PrintStrings() const;

    // The file name of a language ("loc_english.txt", ...), or null.
    static const char *FileName(int language);
    // One string's text as it is stored: "\n" is a line break, "\t" four
    // blanks, any other backslash pair nothing; UTF-8 folded to the code
    // point's low byte. A sequence cut short by the end of the text and a
    // character that would fold to 0 are dropped.
    static zavStr DecodeText(const char *text);
    // The string number of a key's text after "$str_", read as atoi reads it
    // ("" and "abc" are 0); -1 when the number does not fit an int.
    static int KeyIndex(const char *digits);

    // Strings of a language (0 for an unknown language).
    int NumStrings(int language) const;
    // The language of the last GetString that found one in range.
    int CurrentLanguage() const { return m_language; }

private:
    // ParseStrings under zavParser::Recover, then closes the lexer; false
    // after a syntax error.
    bool ReadStrings(int language, zavLexer *lexer);

    zavArray<zavStr> m_szStrings[NUM_LANGUAGES];
    int32_t m_language = LNG_ENGLISH;
};
