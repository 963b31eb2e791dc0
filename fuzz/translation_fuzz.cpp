// Language files and text keys.
#include <cstdint>
#include <cstring>

#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/str.h"
#include "fuzzCommon.h"
#include "game/base/translationLocal.h"

namespace {
// Every stored string is a plain C string of its own length.
void CheckTable(zavTranslationLocal &table) {
    Cvar_Set("g_language", LNG_ITALIAN);
    const int count = table.NumStrings(LNG_ITALIAN);
    for (int i = 0; i < count; i++) {
        const char *text = table.GetString(i);
        if (!text || std::strlen(text) > 2 * zavLexer::MAX_TOKEN) {
            __builtin_trap();
        }
        if (table.Translate(zavStr::Format("$str_%i", i)) != text) {
            __builtin_trap();
        }
    }
    if (table.GetString(count) || table.GetString(-1)) {
        __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size > 1 << 16) {
        return 0;
    }
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size) + 1, &g_heapStatic));
    std::memcpy(text, data, size);
    text[size] = 0;

    // The input as one string's text and as a key.
    const zavStr decoded = zavTranslationLocal::DecodeText(text);
    if (std::strlen(decoded.c_str()) != static_cast<size_t>(decoded.Length())) {
        __builtin_trap();
    }
    zavTranslationLocal table;
    const char *translated = table.Translate(text);
    if (translated != text && translated != nullptr) {
        __builtin_trap();  // the table is empty: a key finds nothing
    }

    // The input as a language file (the lexer takes ownership of the copy).
    bool failed = false;
    try {
        table.ParseStrings(LNG_ITALIAN, zavParser::OpenBuffer("localization/fuzz.txt", text, static_cast<int>(size)));
    } catch (const zavFuzzFatal &) {
        failed = true;  // in the program a syntax error ends it here
    }
    zavFuzzCloseLexers();
    if (failed && table.NumStrings(LNG_ITALIAN) != 0) {
        __builtin_trap();  // a file with an error adds nothing
    }
    CheckTable(table);

    // The input as a player's language file at start-up: never fatal, no
    // lexer left open, and every language as long as English (the files of
    // the others are missing, so they take the English texts).
    static const char ENGLISH[] = "\"one\", \"two\", \"three\"";
    zavFuzzLooseFile("localization/loc_english.txt", reinterpret_cast<const uint8_t *>(ENGLISH), sizeof(ENGLISH) - 1);
    zavFuzzLooseFile("localization/loc_italian.txt", data, size);
    zavTranslationLocal &program = *dynamic_cast<zavTranslationLocal *>(translation);
    program.Init();
    if (zavParser::NumLexers() != 0) {
        __builtin_trap();
    }
    for (int language = 0; language < NUM_LANGUAGES; language++) {
        if (program.NumStrings(language) != program.NumStrings(LNG_ENGLISH)) {
            __builtin_trap();
        }
    }
    CheckTable(program);
    return 0;
}
