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
// code and a seal of both, and at most MAX_BYTES; any file that does not hold
// what this key asks for (another key, truncated, corrupt, too large) is
// passed over with a warning naming it, and the scripts are compiled.
//
// The code goes to the script library's reader, which trusts it: so only
// code this install wrote may get there. The seal is an HMAC-SHA256 keyed
// with this install's secret (SECRET_NAME: random bytes made on first need,
// owner-only, and bound to that very file, so a copy brought from elsewhere
// is another secret); a file made elsewhere or changed by hand cannot carry
// it. Should the reader still fail on a kept file, it fails once: a marker
// (READING_NAME) stands while the code is in the reader, and a start that
// finds it passes the kept file over and compiles.
//
//   zavScriptCodeCache::key_t key = zavScriptCodeCache::Key(engine, sections, length);
//   zavArray<uint8_t> code;
//   if (zavScriptCodeCache::Read(key, code) && zavScriptCodeCache::BeginReading()) {
//       module->LoadByteCode(...);
//       zavScriptCodeCache::EndReading();
//   } else { ...compile, then... zavScriptCodeCache::Write(key, bytes, size); }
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
// This install's secret, under the base path; exactly SECRET_BYTES.
constexpr const char *SECRET_NAME = "cache/corescripts.key";
constexpr int SECRET_BYTES = 32;
// There while kept code is in the script library's reader.
constexpr const char *READING_NAME = "cache/corescripts.reading";
// A larger file is not read.
constexpr int MAX_BYTES = 16 << 20;

// What is registered in the engine, as counts of every kind and of each
// type's members: part of any key of compiled code.
zavStr RegistrationKey(asIScriptEngine *engine);
// The key of the code built from these sections (each name, length and
// text, in order) on this engine, by this build of the program.
key_t Key(asIScriptEngine *engine, const char *sections, size_t length);
// Stands in for the program's build id and the script library's version in
// every key made after it (null: the real one), so that a test can be
// another build; both null again when it is done.
void SetBuildStamp(const char *program, const char *library);
// Whether kept code can be read or written at all: false with no base path
// (a test's engine), silently.
bool Available();
// The path on the host of a file of the kept scripts, for messages.
zavStr Where(const char *name = FILE_NAME);
// The kept code for key; false when there is none (silently) or the file
// does not hold it, was not sealed by this install or was being read when
// the game stopped (each with a warning naming the file).
bool Read(const key_t &key, zavArray<uint8_t> &code);
// Puts up the marker before Read's code goes to the script library's reader;
// false, with the writer's warning, when it cannot be written: the code is
// then not read.
bool BeginReading();
// Takes the marker down once the reader came back, whatever it said.
void EndReading();
// Keeps code for key in place of any kept before; false, with the writer's
// warning, when it cannot be written.
bool Write(const key_t &key, const uint8_t *code, size_t size);

}  // namespace zavScriptCodeCache
