// The game's own core scripts compiled once and kept across runs: their code
// (AngelScript's saved bytecode) in one file under the base path, the
// player's writable folder, so that a start-up loads it in place of
// compiling the same text again.
//
// Only text that is all the game's own (game.zpf) is kept; a mod's text is
// compiled every time (and built apart first, see zavScriptManager). The
// file is read from the host path alone, never through the packages, so no
// package can supply it, and written only through the game's checked writer.
// A kept build is used only for the key it was made under: a SHA-256 of the
// exact sections (names and text), the engine build (the program's build id),
// AngelScript's version and what is registered. The file holds its key, the
// code and a SHA-256 of both, and at most MAX_BYTES; any file that does not
// hold what this key asks for (another key, truncated, corrupt, too large) is
// passed over with a warning naming it, and the scripts are compiled.
//
//   zavScriptCodeCache::key_t key = zavScriptCodeCache::Key(engine, sections, length);
//   zavArray<uint8_t> code;
//   if (!zavScriptCodeCache::Read(key, code)) { ...compile, then... }
//   zavScriptCodeCache::Write(key, bytes, size);
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/array.h"
#include "framework/sha256.h"
#include "framework/str.h"
#include "script/scriptEngine.h"

namespace zavScriptCodeCache {

using key_t = zavSha256::digest_t;

// The file under the base path.
constexpr const char *FILE_NAME = "cache/corescripts.zsc";
// A larger file is not read.
constexpr int MAX_BYTES = 16 << 20;

// What is registered in the engine, as counts of every kind and of each
// type's members: part of any key of compiled code.
zavStr RegistrationKey(asIScriptEngine *engine);
// The key of the code built from these sections (each name, length and
// text, in order) on this engine, by this build of the program.
key_t Key(asIScriptEngine *engine, const char *sections, size_t length);
// Whether kept code can be read or written at all: false with no base path
// (a test's engine), silently.
bool Available();
// The file's path on the host, for messages.
zavStr Where();
// The kept code for key; false when there is none (silently) or the file
// does not hold it (with a warning naming the file).
bool Read(const key_t &key, zavArray<uint8_t> &code);
// Keeps code for key in place of any kept before; false, with the writer's
// warning, when it cannot be written.
bool Write(const key_t &key, const uint8_t *code, size_t size);

}  // namespace zavScriptCodeCache
