// The lexer with typed reads chosen by the text itself.
#include <cstdint>
#include <cstring>

#include "framework/memHeap.h"
#include "framework/parser.h"
#include "fuzzCommon.h"
#include "math/mathlib.h"

namespace {
// A null name sits in the middle as well as at the end, so a search that stops at the first null
// never reaches "c".
const zavKeyword TABLE[] = {{0, "a"}, {1, "b"}, {2, nullptr}, {3, "c"}, {-1, nullptr}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    if (size < 1 || size > 1 << 16) {
        return 0;
    }
    // The first byte picks the reads; the rest is the text.
    const uint8_t program = data[0];
    // Dropping the leading byte leaves size - 1 bytes of text, so size bytes also hold the
    // terminator. A one-byte input becomes empty text.
    char *text = static_cast<char *>(zavMalloc(static_cast<int>(size), &g_heapStatic));
    std::memcpy(text, data + 1, size - 1);
    text[size - 1] = 0;
    try {
        zavLexer *lex = zavParser::OpenBuffer("fuzz.txt", text, static_cast<int>(size - 1));
        // The step cap ends the loop even if the reads stop consuming text.
        for (int step = 0; step < 4096 && !lex->AtEnd(); step++) {
            zavVec2 v2;
            zavVec3 v3;
            zavVec4 v4;
            char buf[16];
            void *block = nullptr;
            // The first byte sets the starting case and each step moves on by one, wrapping after
            // 15: a first byte of 14 gives cases 14, 15, 0, 1.
            switch ((program + step) % 16) {
                case 0:
                    lex->GetNumber();
                    break;
                case 1:
                    lex->GetFloat();
                    break;
                case 2:
                    lex->GetString();
                    break;
                case 3:
                    lex->GetVec3(v3);
                    break;
                case 4:
                    lex->GetVec4(v4);
                    break;
                case 5:
                    lex->GetVectorString2(v2);
                    break;
                case 6:
                    lex->GetVectorString3(v3);
                    break;
                case 7:
                    lex->GetVectorString4(v4);
                    break;
                case 8:
                    lex->SkipToNextLine();
                    break;
                case 9:
                    lex->AssignInt();
                    break;
                case 10:
                    lex->AssignVec3(v3);
                    break;
                case 11:
                    lex->AssignShort(TABLE, program % 5, program & 1);
                    break;
                case 12:
                    lex->AssignString(buf, sizeof(buf), TABLE, program % 4, program & 2);
                    break;
                case 13:
                    // The arguments come from the first byte and stay the same for the whole
                    // input: 13 gives 3, 1, 1 and a true flag. The block pointer is dropped after
                    // each step, so the purge below has to reclaim the memory.
                    lex->AssignArray(TABLE, program % 5, &block, program % 4, program % 4, program & 4, &g_heapAuto);
                    break;
                case 14:
                    lex->ExpectKeyword(TABLE, program % 4);
                    break;
                default:
                    lex->Find();
                    break;
            }
            lex->Matches("a");
        }
    } catch (const zavFuzzFatal &) {
    }
    // Runs after a normal end too, because the loop leaves its lexer open.
    zavFuzzCloseLexers();
    zavPurge(&g_heapAuto);
    return 0;
}
