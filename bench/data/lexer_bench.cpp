// Lexer throughput over about 10 MB of generated definition text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "framework/memHeap.h"
#include "framework/parser.h"

namespace {

// Emits numbered blocks until the text reaches target, so it ends on a whole block and may pass
// target by part of one; the extra 256 bytes reserved exceed a block's length, which spares a
// reallocation. Each block mixes line and block comments, bare names, integers, a negative decimal
// and quoted strings.
std::string MakeDefinitions(size_t target) {
    std::string text;
    text.reserve(target + 256);
    for (int i = 0; text.size() < target; i++) {
        text += "// actor " + std::to_string(i) + "\n";
        text += "actor_" + std::to_string(i) + " " + std::to_string(i) + " {\n";
        text += "    health " + std::to_string(100 + i % 50) + "\n";
        text += "    speed -1.25\n";
        text += "    model \"models/actors/actor_" + std::to_string(i % 97) + ".bin\"\n";
        text += "    origin \"0.5 12 -3\"\n";
        text += "    /* flags */ bSolid 1 bShootable 1\n";
        text += "}\n";
    }
    return text;
}

void BM_LexerTokens(benchmark::State &state) {
    const std::string text = MakeDefinitions(10u << 20);
    // One byte more than the text, so the terminator is copied too; the length given to OpenBuffer
    // leaves it out.
    char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
    std::memcpy(buf, text.c_str(), text.size() + 1);
    zavLexer *lex = zavParser::OpenBuffer("bench.txt", buf, static_cast<int>(text.size()));
    int64_t tokens = 0;
    for (auto _ : state) {
        // Each pass must start again from the top, as the previous one ran until Find failed.
        lex->Rewind();
        while (lex->Find()) {
            tokens++;
        }
        benchmark::DoNotOptimize(lex->token[0]);
    }
    zavParser::Close();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // tokens sums over all iterations, and kIsRate divides that sum by the elapsed time.
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexerTokens)->Unit(benchmark::kMillisecond);

}  // namespace
