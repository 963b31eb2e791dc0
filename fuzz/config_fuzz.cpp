// Configuration files ("config.cfg", "default.cfg") and the command
// tokenizer over random text. Every line of the input is read as a line of a
// configuration file, first as it is, then as the arguments of a recording
// command, whose arguments must be what the tokenizer promises: at most 64,
// together fewer than 1024 characters, well-formed UTF-8 without control
// characters or quotes. Only the commands a configuration may hold run (any
// other first word is turned into an unknown one), so nothing here quits,
// plays or draws.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/keys.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "fuzzCommon.h"

namespace {

int s_recorded = 0;

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

void Record_f() {
    s_recorded++;
    const int argc = Cmd_Argc();
    Check(argc >= 1 && argc <= CMD_MAX_ARGS);
    size_t stored = 0;
    for (int i = 0; i < argc; i++) {
        const char *arg = Cmd_Argv(i);
        const size_t length = std::strlen(arg);
        Check(length > 0 && length < static_cast<size_t>(CMD_MAX_STRING));
        for (size_t k = 0; k < length;) {
            const unsigned char c = static_cast<unsigned char>(arg[k]);
            Check(c >= 0x20 && c != '"');
            const int bytes = zavStr::Utf8Length(arg + k);
            Check(bytes > 0);
            k += static_cast<size_t>(bytes);
        }
        stored += length;
    }
    Check(stored < static_cast<size_t>(CMD_MAX_STRING));
    Check(Cmd_Argv(argc)[0] == '\0' && Cmd_Argv(-1)[0] == '\0');
    int line = 0;
    Check(Cmd_ConfigFile(&line) != nullptr && line >= 1);
}

// What a configuration file is made of; other commands of the program are
// kept out of reach (they need a running game, or end the process).
bool Allowed(const std::string &word) {
    static const char *const allowed[] = {"bind", "unbind", "seta", "fz_record", "quit"};
    for (const char *a : allowed) {
        if (strcasecmp(word.c_str(), a) == 0) {
            return true;
        }
    }
    return Cvar_Find(word.c_str()) != nullptr;
}

// The input with the first word of every command that is not allowed
// prefixed, so that it runs as an unknown command. The split follows the
// tokenizer's rules closely enough to find where commands start.
std::string Tamed(const uint8_t *data, size_t size) {
    std::string out;
    out.reserve(size + 16);
    bool inQuotes = false;
    bool atStart = true;
    size_t i = 0;
    while (i < size) {
        const char c = static_cast<char>(data[i]);
        if (atStart && c != ' ' && c != ';' && c != '\n') {
            size_t end = i;
            std::string word;
            while (end < size && data[end] > ' ' && data[end] != ';' && data[end] != '"' && data[end] < 0x80) {
                word += static_cast<char>(data[end]);
                end++;
            }
            if (!Allowed(word)) {
                out += "x_";
            }
            atStart = false;
        }
        if (c == '"') {
            inQuotes = !inQuotes;
            atStart = false;
        } else if (c == '\n' || (c == ';' && !inQuotes)) {
            atStart = true;
            inQuotes = c == '\n' ? false : inQuotes;
        }
        out += c;
        i++;
    }
    return out;
}

// The bindings as the configuration writer writes them.
std::string Bindings() {
    char *buffer = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&buffer, &length);
    Check(f != nullptr);
    Key_WriteBindings(f);
    std::fclose(f);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    static bool added = Cmd_AddCommand("fz_record", Record_f, "", CMD_SETTING);
    Check(added);
    if (size > 1 << 16) {
        return 0;
    }
    const std::string text = Tamed(data, size);
    // Read twice more than it has lines it can skip.
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const int skipped = Cmd_ExecuteConfig("config.cfg", text.data(), static_cast<int>(text.size()));
    Check(skipped >= 0 && skipped <= lines);
    Check(Cmd_ConfigFile(nullptr) == nullptr);

    // Each line as the arguments of the recording command.
    std::string recorded;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        recorded += "fz_record ";
        recorded.append(text, start, end - start);
        recorded += '\n';
        start = end + 1;
    }
    s_recorded = 0;
    Cmd_ExecuteConfig("default.cfg", recorded.data(), static_cast<int>(recorded.size()));

    // What the bindings write reads back to the same bindings (after one
    // round, which drops what cannot be written).
    Key_UnbindAll();
    Cmd_ExecuteConfig("config.cfg", text.data(), static_cast<int>(text.size()));
    const std::string first = Bindings();
    Key_UnbindAll();
    Cmd_ExecuteConfig("config.cfg", first.data(), static_cast<int>(first.size()));
    const std::string second = Bindings();
    Key_UnbindAll();
    Cmd_ExecuteConfig("config.cfg", second.data(), static_cast<int>(second.size()));
    Check(Bindings() == second);
    Key_UnbindAll();
    zavPurge(&g_heapAuto);
    return 0;
}
