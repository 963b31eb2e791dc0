#include "game/base/translationLocal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/lexer.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/base/gameCvars.h"
#include "platform/system.h"

namespace {

// The one table; reached as translation, which tests may point elsewhere.
ZAV_CONSTINIT zavTranslationLocal s_table;

const char *const s_fileNames[NUM_LANGUAGES] = {
    "loc_english.txt", "loc_french.txt", "loc_german.txt", "loc_italian.txt", "loc_spanish.txt",
};

const char *const s_languageNames[NUM_LANGUAGES] = {"English", "French", "German", "Italian", "Spanish"};

const char KEY_PREFIX[] = "$str_";
const int KEY_PREFIX_LENGTH = sizeof(KEY_PREFIX) - 1;

void Cmd_DumpLocalizedText_f() { s_table.PrintStrings(); }

// Bare words have no meaning in a language file; the lexer gives the
// directive words types of their own.
bool IsWord(int tokenType) {
    return tokenType == TT_IDENTIFIER || tokenType == TT_DEFINE || tokenType == TT_UNDEF || tokenType == TT_INCLUDE ||
           tokenType == TT_SETDIR;
}

// The keys of texts from..to-1 with the start of each text, for a warning:
// the first few, then how many more.
zavStr NamedTexts(const zavArray<zavStr> &texts, unsigned from, unsigned to) {
    constexpr unsigned NAMED = 4;
    constexpr int SHOWN = 32;
    zavStr out;
    for (unsigned i = from; i < to && i < from + NAMED; i++) {
        const zavStr &text = texts[i];
        out += zavStr::Format("%s%s%u (\"%.*s%s\")", i > from ? ", " : "", KEY_PREFIX, i, SHOWN, text.c_str(),
                              text.Length() > SHOWN ? "..." : "");
    }
    if (to - from > NAMED) {
        out += zavStr::Format(" and %u more", to - from - NAMED);
    }
    return out;
}

}  // namespace

zavTranslation *translation = &s_table;

ZAV_COMMAND(s_cmdDumpLocalizedText, "dumplocalizedtext", Cmd_DumpLocalizedText_f,
            "prints every text of every language");

void zavTranslationLocal::Init() {
    // A second start-up reads the files afresh instead of appending to them.
    for (zavArray<zavStr> &strings : m_szStrings) {
        strings.Reset();
    }
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        ParseLocalizationFile(language, s_fileNames[language]);
    }
    // String n is one message in every language: a mod's file of another
    // count would show the wrong texts, or none.
    const zavArray<zavStr> &english = m_szStrings[LNG_ENGLISH];
    const unsigned nEnglishStrings = english.Length();
    for (int language = LNG_FRENCH; language < NUM_LANGUAGES; language++) {
        zavArray<zavStr> &strings = m_szStrings[language];
        const unsigned count = strings.Length();
        if (count == nEnglishStrings) {
            continue;
        }
        // The texts are matched by their place: those past the shorter list
        // are the ones a player would miss.
        if (count < nEnglishStrings) {
            sys->Warning(
                "zavTranslation: localization/%s has %u texts, localization/%s %u: %s lacks the English %s; "
                "the English text stands in for each missing one\n",
                s_fileNames[language], count, s_fileNames[LNG_ENGLISH], nEnglishStrings, s_languageNames[language],
                NamedTexts(english, count, nEnglishStrings).c_str());
        } else {
            sys->Warning(
                "zavTranslation: localization/%s has %u texts, localization/%s %u: English lacks %s's %s; the "
                "texts past the English ones are dropped\n",
                s_fileNames[language], count, s_fileNames[LNG_ENGLISH], nEnglishStrings, s_languageNames[language],
                NamedTexts(strings, nEnglishStrings, count).c_str());
        }
        strings.Resize(nEnglishStrings);
        for (unsigned i = count; i < nEnglishStrings; i++) {
            strings[i] = english[i];
        }
    }
}

void zavTranslationLocal::ParseLocalizationFile(int language, const char *fileName) {
    if (language < 0 || language >= NUM_LANGUAGES || fileName == nullptr) {
        return;
    }
    const zavStr path = zavStr("localization/") + fileName;
    zavLexer *lexer = zavParser::Open(path.c_str());
    if (lexer == nullptr || ReadStrings(language, lexer)) {
        return;
    }
    sys->Warning("zavTranslation: %s cannot be read: the game's own copy is used\n", path.c_str());
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenOwnFile(path.c_str(), &data, &g_heapStatic);
    if (size >= 0 && data != nullptr) {
        ReadStrings(language, zavParser::OpenBuffer(path.c_str(), reinterpret_cast<char *>(data), size));
    }
}

bool zavTranslationLocal::ReadStrings(int language, zavLexer *lexer) {
    // A syntax error is a warning naming the file and position; Recover
    // closes only the lexers opened inside it, so this one is closed here.
    if (zavParser::Recover([&] {
            ParseStrings(language, lexer);
            zavParser::Close();
        })) {
        return true;
    }
    zavParser::Close();
    return false;
}

void zavTranslationLocal::ParseStrings(int language, zavLexer *lexer) {
    if (language < 0 || language >= NUM_LANGUAGES || lexer == nullptr) {
        return;
    }
    // Counted first, so the table grows once instead of once per string, and
    // a file with an error adds nothing.
    const int32_t startPosition = lexer->position, startLine = lexer->line, startPos = lexer->pos;
    unsigned count = 0;
    while (lexer->Find()) {
        if (lexer->tokenType == TT_STRING) {
            count++;
        } else if (IsWord(lexer->tokenType)) {
            zavParser::Error("zavTranslation::ParseLocalizationFile: Unknown identifier: %s\n", lexer->token);
        }
    }
    zavArray<zavStr> &strings = m_szStrings[language];
    unsigned next = strings.Length();
    strings.Resize(next + count);
    lexer->position = startPosition;
    lexer->line = startLine;
    lexer->pos = startPos;
    while (lexer->Find() && next < strings.Length()) {
        if (lexer->tokenType == TT_STRING) {
            strings[next++] = DecodeText(lexer->stringToken);
        }
    }
}

const char *zavTranslationLocal::GetString(int index) {
    const int language = g_language.GetInt();
    if (language < 0 || language >= NUM_LANGUAGES) {
        return nullptr;
    }
    m_language = language;
    const zavArray<zavStr> &strings = m_szStrings[language];
    if (index < 0 || static_cast<unsigned>(index) >= strings.Length()) {
        return nullptr;
    }
    return strings[static_cast<unsigned>(index)].c_str();
}

const char *zavTranslationLocal::Translate(const char *text) {
    if (text == nullptr || std::strncmp(text, KEY_PREFIX, KEY_PREFIX_LENGTH) != 0) {
        return text;
    }
    return GetString(KeyIndex(text + KEY_PREFIX_LENGTH));
}

int zavTranslationLocal::KeyIndex(const char *digits) {
    if (digits == nullptr) {
        return 0;
    }
    // atoi's reading, except that a number past int's range is no string at
    // all instead of a wrapped one.
    errno = 0;
    const long long value = std::strtoll(digits, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return -1;
    }
    return static_cast<int>(value);
}

zavStr zavTranslationLocal::DecodeText(const char *text) {
    zavStr out;
    if (text == nullptr) {
        return out;
    }
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (s[i] != 0) {
        const unsigned char c = s[i];
        if (c == '\\') {
            const unsigned char e = s[i + 1];
            if (e == 0) {
                break;
            }
            if (e == 'n') {
                out += '\n';
            } else if (e == 't') {
                out += "    ";
            }
            i += 2;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            i++;
            continue;
        }
        if (c < 0xC0) {
            // A continuation byte without a lead byte stands for itself.
            if ((c & 0x7F) != 0) {
                out += static_cast<char>(c & 0x7F);
            }
            i++;
            continue;
        }
        const int numContinuation = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
        uint32_t value = c & (0x3Fu >> numContinuation);
        i++;
        bool cut = false;
        for (int k = 0; k < numContinuation; k++) {
            if (s[i] == 0) {
                cut = true;
                break;
            }
            value = value * 64 + (s[i] & 0x3Fu);
            i++;
        }
        // A 0 byte would end the text early for every reader of the string.
        if (!cut && (value & 0xFF) != 0) {
            out += static_cast<char>(value & 0xFF);
        }
    }
    return out;
}

int zavTranslationLocal::NumStrings(int language) const {
    if (language < 0 || language >= NUM_LANGUAGES) {
        return 0;
    }
    return static_cast<int>(m_szStrings[language].Length());
}

const char *zavTranslationLocal::FileName(int language) {
    if (language < 0 || language >= NUM_LANGUAGES) {
        return nullptr;
    }
    return s_fileNames[language];
}

void zavTranslationLocal::PrintStrings() const {
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        sys->CPrintf(0xFF00FF00u, "--- %s ---\n", s_fileNames[language]);
        const zavArray<zavStr> &strings = m_szStrings[language];
        for (unsigned i = 0; i < strings.Length(); i++) {
            sys->CPrintf(0xFFFFFF00u, "%i: %s\n", static_cast<int>(i), strings[i].c_str());
        }
        sys->Printf("\n");
    }
}
