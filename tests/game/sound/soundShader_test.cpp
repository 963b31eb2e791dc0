/*
 * Feeds sound shader text to the parser and to the shader table, and checks the entries, flags,
 * record ids and messages that come out. The parser tests go through Parse, ParseOne or
 * ParseFatal, which open a text buffer as a lexer and fill a block owned by the caller. The table
 * tests mount a package or write a loose file, then look names up with SoundShader_FindShader or
 * load the listed files with SoundShader_LoadShaders. The table outlives a single test, so these
 * tests use unique names and compare counts and ids with a count taken beforehand. A fatal parse
 * error leaves its lexer open, and whoever caught the error must close it before the next check.
 */
#include "game/sound/soundShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "framework/dataTestSupport.h"
#include "framework/memHeap.h"
#include "framework/parser.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "renderer/rendererFixtures.h"
#include "support/fatalCapture.h"

namespace {

// Gives each test its own base path and puts the shared parser, package and cvar state back
// afterwards. The shader table is not emptied here, so a test must not assume that it starts with
// no records.
class SoundShader : public ::testing::Test {
protected:
    // Loose files are looked for under this path, so a test that writes into m_dir can have its
    // file found.
    void SetUp() override { Cvar_Set("zf_basepath", m_dir.Path().c_str()); }
    void TearDown() override {
        // A fatal error leaves Parse before its Close, so a failing text can leave a lexer on the
        // stack. A leftover would upset the tests that expect NumLexers() to be 0.
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
        zavPakFile::Shutdown();
        Cvar_Set("developer", 0);
        Cvar_Set("zf_basepath", "");
    }

    // Parses text as the file "sounds/shaders/t.zsnd" into shader.
    static void Parse(const std::string &text, soundShaderBlock_s &shader) {
        // The extra byte holds the terminating null, which std::string keeps behind its
        // characters. The length handed to OpenBuffer leaves that byte out: for "sounds [0 }" 12
        // bytes are copied and 11 are announced.
        char *buf = static_cast<char *>(zavMalloc(static_cast<int>(text.size()) + 1, &g_heapStatic));
        std::memcpy(buf, text.data(), text.size() + 1);
        // The file name is fixed because it becomes the start of each error message the tests
        // compare.
        SoundShader_ParseShader(zavParser::OpenBuffer("sounds/shaders/t.zsnd", buf, static_cast<int>(text.size())),
                                shader);
        // Reached only when the parse succeeds. After a fatal error the lexer stays open for the
        // caller or TearDown to close.
        zavParser::Close();
    }
    // The one entry of "sounds [1] = { { body } }".
    static soundShaderEntry_s ParseOne(const std::string &body) {
        soundShaderBlock_s shader;
        Parse("sounds [1] = {\n{ " + body + " }\n}\n", shader);
        // An ASSERT_ macro returns without a value and so cannot stand in a function that returns
        // one. The count is therefore tested again below before entries[0] is touched, and a
        // default entry is returned if it is wrong.
        EXPECT_EQ(shader.entries.Length(), 1u);
        return shader.entries.Length() == 1 ? shader.entries[0] : soundShaderEntry_s();
    }
    // Returns the fatal message, or "<no fatal error>" when the text parses. The block is local,
    // so whatever was parsed before the error is thrown away with it.
    static std::string ParseFatal(const std::string &text) {
        soundShaderBlock_s shader;
        return zavCatchFatal([&] { Parse(text, shader); });
    }

    // Google Test builds a new fixture object for each test, so files written here are not seen by
    // the next one.
    zavScratchDir m_dir;
};

// A shader file name not used before in this process: the table keeps every
// shader it has made, also across repeated runs of a test.
std::string Fresh(const char *name) {
    // The counter moves on at each call, so two calls with the same name give two paths, such as
    // r0_gone.zsnd and r1_gone.zsnd. A test that needs a path twice has to keep the returned
    // string.
    static int s_run = 0;
    return "sounds/shaders/r" + std::to_string(s_run++) + "_" + name;
}

// A failure in here is reported at these lines and not at the caller's, so callers that loop over
// cases need a SCOPED_TRACE to tell which one failed.
void ExpectDefaultEnvelope(const soundShaderEnvelope_s &e) {
    EXPECT_EQ(e.max, 1.0f);
    EXPECT_EQ(e.start, 1.0f);
    EXPECT_EQ(e.end, 1.0f);
    EXPECT_EQ(e.duration, 0);
    EXPECT_EQ(e.envStartTime, 0);
}

// These defaults are the baseline for the tests below: a priority of 50 or flags of 0 there means
// that the key was not applied.
TEST_F(SoundShader, AnEmptyEntryHasTheDefaults) {
    const soundShaderEntry_s e = ParseOne("");
    EXPECT_STREQ(e.wavefile.c_str(), "");  // an entry without wavefile keeps an empty name
    EXPECT_EQ(e.delay, 0);
    EXPECT_EQ(e.priority, 50);
    EXPECT_EQ(e.random, 1.0f);
    ExpectDefaultEnvelope(e.volumeEnvelope);
    ExpectDefaultEnvelope(e.pitchEnvelope);
    EXPECT_EQ(e.radioVolume, 1);
    EXPECT_EQ(e.flags, 0u);
}

// Each case parses its own fresh entry, so a field that a case does not set must still hold its
// default, and the order of the cases does not matter.
TEST_F(SoundShader, EveryKeyGoesToItsField) {
    struct keyCase {
        // What stands between the braces of the single entry; ParseOne adds the rest.
        const char *body;
        std::function<void(const soundShaderEntry_s &)> check;
    };
    // The fractions used, such as 0.25 and 0.125, are exact in binary, so the checks can compare
    // floats for equality without a tolerance.
    const keyCase cases[] = {
        {"wavefile = \"sounds/weapons/pistol.wav\"",
         [](const soundShaderEntry_s &e) { EXPECT_STREQ(e.wavefile.c_str(), "sounds/weapons/pistol.wav"); }},
        {"delay = 30", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.delay, 30); }},
        {"delay = -4", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.delay, -4); }},
        {"priority = 100", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.priority, 100); }},
        {"random = 0.25", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.random, 0.25f); }},
        {"random = 1", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.random, 1.0f); }},
        {"radioVolume = 0", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.radioVolume, 0); }},
        {"radioVolume = 2", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.radioVolume, 2); }},
        {"volume_envelope = { max = 0.5 start = 0.75 end = 0.125 duration = 120 envStartTime = 6 }",
         [](const soundShaderEntry_s &e) {
             // The five values differ from one another, so two keys that wrote into each other's
             // fields would be noticed.
             EXPECT_EQ(e.volumeEnvelope.max, 0.5f);
             EXPECT_EQ(e.volumeEnvelope.start, 0.75f);
             EXPECT_EQ(e.volumeEnvelope.end, 0.125f);
             EXPECT_EQ(e.volumeEnvelope.duration, 120);
             EXPECT_EQ(e.volumeEnvelope.envStartTime, 6);
             // The two envelopes share their key names, so this makes sure the values went to the
             // volume envelope alone.
             ExpectDefaultEnvelope(e.pitchEnvelope);
         }},
        {"pitch_envelope = { envStartTime = 2 duration = 3 end = 1.5 start = 0.5 max = 2 }",
         [](const soundShaderEntry_s &e) {
             // The keys are given in the reverse order of the case above: the parser must go by
             // the key and not by its place in the list.
             EXPECT_EQ(e.pitchEnvelope.max, 2.0f);
             EXPECT_EQ(e.pitchEnvelope.start, 0.5f);
             EXPECT_EQ(e.pitchEnvelope.end, 1.5f);
             EXPECT_EQ(e.pitchEnvelope.duration, 3);
             EXPECT_EQ(e.pitchEnvelope.envStartTime, 2);
             ExpectDefaultEnvelope(e.volumeEnvelope);
         }},
        // Keys not given in an envelope keep their values.
        {"pitch_envelope = { start = 0.5 }",
         [](const soundShaderEntry_s &e) {
             // The field starts at 1, not 0, so a block that cleared the envelope before reading
             // its keys would fail here.
             EXPECT_EQ(e.pitchEnvelope.max, 1.0f);
             EXPECT_EQ(e.pitchEnvelope.start, 0.5f);
             EXPECT_EQ(e.pitchEnvelope.duration, 0);
         }},
        // Envelope keys that are not in the list are skipped.
        {"volume_envelope = { gain = 3 max = 0.5 shape \"x\" }",
         [](const soundShaderEntry_s &e) { EXPECT_EQ(e.volumeEnvelope.max, 0.5f); }},
        // A key given twice: the later value wins.
        {"delay = 1 delay = 2 wavefile = \"a.wav\" wavefile = \"b.wav\"",
         [](const soundShaderEntry_s &e) {
             // The same rule is checked for a number and for a string, since the string has to
             // replace the older name and not be added to it.
             EXPECT_EQ(e.delay, 2);
             EXPECT_STREQ(e.wavefile.c_str(), "b.wav");
         }},
        {"volume_envelope = { max = 0.5 start = 1 } volume_envelope = { start = 0.25 }",
         [](const soundShaderEntry_s &e) {
             // A second block changes the envelope without resetting it. max is still 0.5 from the
             // first block, while start goes from 1 to 0.25; a reset would have put max back to 1.
             EXPECT_EQ(e.volumeEnvelope.max, 0.5f);
             EXPECT_EQ(e.volumeEnvelope.start, 0.25f);
         }},
        // An unknown key is skipped without a message, and the token after it
        // is read as a key.
        {"volume = 0.5 priority = 7",
         [](const soundShaderEntry_s &e) {
             // "volume", "=" and "0.5" are each passed over as unknown keys, which brings the
             // reader to "priority" in time to read 7.
             EXPECT_EQ(e.priority, 7);
             // "volume" is not short for the envelope's max, so 0.5 must not turn up there.
             EXPECT_EQ(e.volumeEnvelope.max, 1.0f);
         }},
        {"volume priority = 8", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.priority, 8); }},
        {"Delay = 5 \"odd\" 12 ; , ( )", [](const soundShaderEntry_s &e) { EXPECT_EQ(e.delay, 0); }},
    };
    // The last case also shows that keys are case sensitive: "Delay" is unknown, so delay stays 0,
    // and the loose string, number and punctuation after it are passed over too.
    for (const keyCase &c : cases) {
        // The lambdas and ExpectDefaultEnvelope report their own lines, so the body is added to
        // say which case was running.
        SCOPED_TRACE(c.body);
        c.check(ParseOne(c.body));
    }
}

// Runs each key with each value, then checks that several keys in one entry add up.
TEST_F(SoundShader, BooleanKeysSetTheirBitWhenAboveZero) {
    struct flagCase {
        const char *key;
        uint32_t bit;
    };
    const flagCase flags[] = {
        {"bLoop", SSF_LOOP},
        {"bEnablePitchEnvelope", SSF_PITCH_ENVELOPE},
        {"bEnableVolumeEnvelope", SSF_VOLUME_ENVELOPE},
        {"bFadeIfObstructed", SSF_FADE_IF_OBSTRUCTED},
        {"bUpdateNoEnvelope", SSF_UPDATE_NO_ENVELOPE},
        {"bFullVolume", SSF_FULL_VOLUME},
        {"bLinkToEnvelope", SSF_LINK_TO_ENVELOPE},
        {"bOneInstancePerSource", SSF_ONE_INSTANCE_PER_SOURCE},
    };
    struct valueCase {
        const char *value;
        bool set;
    };
    // "2" shows that the test is above zero and not equal to 1. "0.9" is above zero as a fraction
    // and still leaves the bit clear, which fits a value cut to the integer 0 before it is
    // compared.
    const valueCase values[] = {{"1", true}, {"2", true}, {"0", false}, {"-1", false}, {"0.9", false}};
    for (const flagCase &f : flags) {
        for (const valueCase &v : values) {
            const std::string body = std::string(f.key) + " = " + v.value;
            SCOPED_TRACE(body);
            // The whole flag word is compared, so a key that set a second bit by mistake fails as
            // well.
            EXPECT_EQ(ParseOne(body).flags, v.set ? f.bit : 0u);
        }
        // Never cleared by a later 0.
        EXPECT_EQ(ParseOne(std::string(f.key) + " = 1 " + f.key + " = 0").flags, f.bit);
    }
    // The bits of separate keys are joined with OR. 3 counts as set like 1, and the key given as 0
    // adds nothing.
    EXPECT_EQ(ParseOne("bLoop = 1 bFullVolume = 3 bOneInstancePerSource = 1 bFadeIfObstructed = 0").flags,
              SSF_LOOP | SSF_FULL_VOLUME | SSF_ONE_INSTANCE_PER_SOURCE);
    // 2 is stored as the loop bit and not as the number 2, so HasFlag must answer yes for that bit
    // and no for another.
    const soundShaderEntry_s e = ParseOne("bLoop = 2");
    EXPECT_TRUE(e.HasFlag(SSF_LOOP));
    EXPECT_FALSE(e.HasFlag(SSF_FULL_VOLUME));
}

// Also covers both comment styles, which must not disturb the count or the order of the entries.
TEST_F(SoundShader, EntriesKeepFileOrder) {
    soundShaderBlock_s shader;
    Parse(
        "// the pistol\n"
        "sounds [3] = {\n"
        "  { wavefile = \"one.wav\" priority = 10 }\n"
        "  { wavefile = \"two.wav\" /* looping */ bLoop = 1 }\n"
        "  { }\n"
        "}\n",
        shader);
    // ASSERT_ and not EXPECT_, because the lines below index the entries and would read past the
    // end if the count were wrong.
    ASSERT_EQ(shader.entries.Length(), 3u);
    EXPECT_STREQ(shader.entries[0].wavefile.c_str(), "one.wav");
    EXPECT_EQ(shader.entries[0].priority, 10);
    EXPECT_EQ(shader.entries[0].flags, 0u);
    EXPECT_STREQ(shader.entries[1].wavefile.c_str(), "two.wav");
    // The second entry gives no priority, so it must show the default 50 and not the 10 of the
    // entry before it.
    EXPECT_EQ(shader.entries[1].priority, 50);
    // The flag comes right after a comment inside the entry, so a comment that swallowed the next
    // token would lose it.
    EXPECT_EQ(shader.entries[1].flags, SSF_LOOP);
    EXPECT_STREQ(shader.entries[2].wavefile.c_str(), "");

    // Text after the final brace is not read; the tightest layout parses.
    Parse("sounds[2]={{}{priority=1}} trailing words", shader);
    // The same block is parsed into twice. A count of 2 and not 5 shows that the second text
    // replaced the first three entries.
    ASSERT_EQ(shader.entries.Length(), 2u);
    EXPECT_EQ(shader.entries[1].priority, 1);
}

// The first text sets values that differ from the defaults, so anything left over from it can be
// told apart.
TEST_F(SoundShader, ParsingReplacesEarlierEntries) {
    soundShaderBlock_s shader;
    Parse("sounds [2] = { { priority = 9 bLoop = 1 } { } }", shader);
    Parse("sounds [1] = { { } }", shader);
    ASSERT_EQ(shader.entries.Length(), 1u);
    // 9 here would mean that the storage of the first parse was reused without setting the
    // defaults again.
    EXPECT_EQ(shader.entries[0].priority, 50);
    EXPECT_EQ(shader.entries[0].flags, 0u);
    // A count of zero must empty the block too, not just leave it as it was.
    Parse("sounds [0 }", shader);
    EXPECT_EQ(shader.entries.Length(), 0u);
}

// With a count of 0 the parser goes straight from the number to the closing brace, so "sounds [0
// }" is the form it accepts and a "]" is refused.
TEST_F(SoundShader, CountZeroReadsNoClosingBracket) {
    soundShaderBlock_s shader;
    Parse("sounds [0 }", shader);
    EXPECT_EQ(shader.entries.Length(), 0u);
    // The whole message is compared here, with its position. The "]" is the tenth character, and
    // pos is the column after the token that was read, so it is 11.
    EXPECT_EQ(ParseFatal("sounds [0] }"),
              "sounds/shaders/t.zsnd : Expected }, but found: ] (16 : 12)\n(line = 1, pos = 11)");
    // rfind with a start of 0 can match only at the beginning, so this tests for a prefix and
    // ignores the position that follows.
    EXPECT_EQ(ParseFatal("sounds [0] = { }").rfind("sounds/shaders/t.zsnd : Expected }, but found: ]", 0), 0u);
}

// Each text must stop at its first fault, so the message shows how far the parser got.
TEST_F(SoundShader, MalformedFilesAreFatalWithTheirMessage) {
    struct badCase {
        const char *text;
        const char *message;  // prefix of "file : message\n(line = L, pos = P)"
    };
    // The first word must be exactly "sounds": a missing s or a capital is refused. Of the counts,
    // 6 is refused for "{{}{}}" because six entries need at least 12 characters of braces and 10
    // are left after the number. The twenty nines do not fit an int, and the message must still
    // repeat the digits as written.
    const badCase cases[] = {
        {"", "sounds/shaders/t.zsnd : ParseShader: Expected 'sound', found \n"},
        {"sound [1] = { { } }", "sounds/shaders/t.zsnd : ParseShader: Expected 'sound', found sound\n"},
        {"Sounds [0 }", "sounds/shaders/t.zsnd : ParseShader: Expected 'sound', found Sounds\n"},
        {"sounds 1", "sounds/shaders/t.zsnd : Expected [, but found: 1 (1 : 15)"},
        {"sounds [", "sounds/shaders/t.zsnd :  is not a number"},
        {"sounds [ x ]", "sounds/shaders/t.zsnd : x is not a number"},
        {"sounds [1 = {", "sounds/shaders/t.zsnd : Expected ], but found: = (10 : 16)"},
        {"sounds [1] {", "sounds/shaders/t.zsnd : Invalid token: {"},
        {"sounds [1] = [", "sounds/shaders/t.zsnd : Expected {, but found: [ (15 : 11)"},
        {"sounds [1] = { x }", "sounds/shaders/t.zsnd : Expected {, but found: x (18 : 11)"},
        {"sounds [2] = { { } }", "sounds/shaders/t.zsnd : Expected {, but found: } (12 : 11)"},
        {"sounds [1] = { { } ", "sounds/shaders/t.zsnd : Expected }, but found:  (0 : 12)"},
        {"sounds [1] = { { } { } }", "sounds/shaders/t.zsnd : Expected }, but found: { (11 : 12)"},
        // Values of the wrong kind.
        {"sounds [1] = { { wavefile = 5 } }", "sounds/shaders/t.zsnd : Expected a string, but found: 5 (1 : 2)"},
        {"sounds [1] = { { wavefile \"a.wav\" } }", "sounds/shaders/t.zsnd : Invalid token: a.wav"},
        {"sounds [1] = { { delay : 5 } }", "sounds/shaders/t.zsnd : Invalid token: :"},
        {"sounds [1] = { { delay = x } }", "sounds/shaders/t.zsnd : x is not a number"},
        {"sounds [1] = { { priority = \"5\" } }", "sounds/shaders/t.zsnd : 5 is not a number"},
        {"sounds [1] = { { radioVolume = } }", "sounds/shaders/t.zsnd : } is not a number"},
        {"sounds [1] = { { bLoop = yes } }", "sounds/shaders/t.zsnd : yes is not a number"},
        {"sounds [1] = { { random = y } }", "sounds/shaders/t.zsnd : y is not a float"},
        {"sounds [1] = { { volume_envelope { } } }", "sounds/shaders/t.zsnd : Invalid token: {"},
        {"sounds [1] = { { volume_envelope = 5 } }", "sounds/shaders/t.zsnd : Expected {, but found: 5 (1 : 11)"},
        {"sounds [1] = { { pitch_envelope = { max = z } } }", "sounds/shaders/t.zsnd : z is not a float"},
        {"sounds [1] = { { pitch_envelope = { start 1 } } }", "sounds/shaders/t.zsnd : Invalid token: 1"},
        {"sounds [1] = { { pitch_envelope = { end = } } }", "sounds/shaders/t.zsnd : } is not a float"},
        {"sounds [1] = { { pitch_envelope = { duration = x } } }", "sounds/shaders/t.zsnd : x is not a number"},
        {"sounds [1] = { { pitch_envelope = { envStartTime = w } } }", "sounds/shaders/t.zsnd : w is not a number"},
        // The text ends inside an entry or an envelope.
        {"sounds [1] = { { wavefile = \"a.wav\"", "sounds/shaders/t.zsnd : Expected }, but found:  (0 : 12)"},
        {"sounds [1] = { { volume_envelope = { max = 1", "sounds/shaders/t.zsnd : Expected }, but found:  (0 : 12)"},
        {"sounds [1] = { { wavefile = \"a.wav", "sounds/shaders/t.zsnd : string is not terminated"},
        // Counts the text cannot hold are refused before anything is made for them.
        {"sounds [-1] = { }", "sounds/shaders/t.zsnd : Bad sound count: -1"},
        {"sounds [6] = {{}{}}", "sounds/shaders/t.zsnd : Bad sound count: 6"},
        {"sounds [2000000000] = { { } }", "sounds/shaders/t.zsnd : Bad sound count: 2000000000"},
        {"sounds [99999999999999999999] = { }", "sounds/shaders/t.zsnd : Bad sound count: 99999999999999999999"},
    };
    for (const badCase &c : cases) {
        SCOPED_TRACE(c.text);
        // A text that parses after all gives "<no fatal error>", which matches no expected prefix
        // and so fails the case.
        const std::string message = ParseFatal(c.text);
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << "fatal message was: " << message;
        // TearDown runs once for the whole test, so the lexer that this case left open is closed
        // here before the next case opens its own.
        while (zavParser::NumLexers() > 0) {
            zavParser::Close();
        }
    }
}

TEST_F(SoundShader, ErrorsNameTheLineAndColumn) {
    EXPECT_EQ(ParseFatal("sounds [1] = {\n  {\n    delay = 5\n    random = oops\n  }\n}\n"),
              "sounds/shaders/t.zsnd : oops is not a float\n(line = 4, pos = 18)");
}

TEST_F(SoundShader, AMissingShaderIsEmptyAndNotLookedForAgain) {
    const std::string name = Fresh("missing.zsnd");
    // Records of earlier tests may still be in the table, so ids and counts are compared with this
    // number and not with fixed values.
    const int before = SoundShader_NumShaders();
    soundShaderBlock_s *s = SoundShader_FindShader(name.c_str());
    ASSERT_NE(s, nullptr);
    // loaded tells a missing file from a good file without sounds, since both have no entries.
    EXPECT_FALSE(s->loaded);
    EXPECT_EQ(s->entries.Length(), 0u);
    EXPECT_STREQ(s->name.c_str(), name.c_str());
    // Ids count up from 1 in the order the records are made, so the new one is the old count plus
    // one.
    EXPECT_EQ(s->id, before + 1);
    // A file that cannot be opened must not leave a lexer behind.
    EXPECT_EQ(zavParser::NumLexers(), 0);

    // The file turning up later changes nothing: the lookup finds the record.
    MountedPak pak({{name, "sounds [1] = { { wavefile = \"late.wav\" } }"}});
    ASSERT_TRUE(pak.ok);
    // The same pointer must come back: callers may hold on to the record, and a failed lookup is
    // remembered as well as a good one.
    EXPECT_EQ(SoundShader_FindShader(name.c_str()), s);
    EXPECT_FALSE(s->loaded);
    EXPECT_EQ(s->entries.Length(), 0u);
    EXPECT_EQ(SoundShader_NumShaders(), before + 1);

    // An empty name is a shader like any other.
    soundShaderBlock_s *empty = SoundShader_FindShader("");
    // The empty name gets a record that stays not loaded, and the second lookup returns that same
    // record.
    EXPECT_FALSE(empty->loaded);
    EXPECT_EQ(SoundShader_FindShader(""), empty);
}

// A shader that no package holds is named once, with who asked for it, in
// every mode; the file system's own lookups add nothing to it.
TEST_F(SoundShader, AMissingShaderIsNamedOnceWithWhoAskedInEveryMode) {
    // A package is mounted so that the lookups really search one and fail, instead of having
    // nothing to search.
    MountedPak pak({{"sounds/here.wav", "RIFF"}});
    ASSERT_TRUE(pak.ok);
    for (int developer : {0, 1}) {
        SCOPED_TRACE(developer);
        Cvar_Set("developer", developer);
        // A new name for each mode. With the same name the second round would be answered from the
        // table and print nothing.
        const std::string name = Fresh("roar.zsnd");
        zavPrintCapture prints;
        SoundShader_FindShader(name.c_str(), "Game.PlaySound in scripts/mymod.txt, line 4");
        // The second asker must not appear in the output, because the record from the first lookup
        // answers without a new search.
        SoundShader_FindShader(name.c_str(), "testsoundshader");
        const std::string expected = "Snd_FindShader: " + name +
                                     " was not found (asked for by Game.PlaySound in scripts/mymod.txt, line 4); it "
                                     "plays no sound\n";
        const std::string &text = zavPrintCapture::Text();
        // This must hold for the checks below to mean anything, since find and rfind are also
        // equal when both find nothing.
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        // The first and the last occurrence being at the same place means that there is exactly
        // one.
        EXPECT_EQ(text.find("Snd_FindShader"), text.rfind("Snd_FindShader")) << "asked twice, named once:\n" << text;
        EXPECT_EQ(text.find("zavParser"), std::string::npos) << text;
        // The warning itself contains the name once, so a second message about the file from any
        // other layer would give a second match.
        EXPECT_EQ(text.find(name), text.rfind(name)) << "the name once only:\n" << text;
    }
    // No asker: the source object, else the game.
    zavPrintCapture prints;
    const std::string nobody = Fresh("nobody.zsnd");
    SoundShader_FindShader(nobody.c_str());
    // Without a second argument the text in brackets falls back to "the game".
    EXPECT_TRUE(prints.Contains("Snd_FindShader: " + nobody + " was not found (asked for by the game)"))
        << zavPrintCapture::Text();
    // An empty name asks for nothing.
    const std::string before = zavPrintCapture::Text();
    // before is a copy of the output so far, so anything this lookup printed would make the two
    // texts differ.
    SoundShader_FindShader("");
    EXPECT_EQ(zavPrintCapture::Text(), before);
}

// A script can ask for names without end: past a cap, a missing name is not
// kept (the table stops growing, one warning says so), while shaders that
// exist still load and missing names are kept again once the table is new.
TEST_F(SoundShader, MissingNamesPastTheirCapAreNotKept) {
    // The name is made and its file mounted before the flood, so the lookup near the end can show
    // that the cap does not block a file that exists.
    const std::string real = Fresh("real.zsnd");
    MountedPak pak({{real, "sounds [1] = {\n  { wavefile = \"sounds/here.wav\" }\n}\n"}, {"sounds/here.wav", "RIFF"}});
    ASSERT_TRUE(pak.ok);
    // Missing names kept by earlier tests would count towards the cap, so the table is started
    // anew to have the full number free.
    SoundShader_DeleteShaders();
    zavPrintCapture prints;
    const int before = SoundShader_NumShaders();
    // How many lookups go past the cap, enough to show that the growth has stopped and that the
    // warning is not repeated.
    constexpr int PAST = 100;
    for (int i = 0; i < SOUND_SHADERS_MISSING_KEPT + PAST; i++) {
        // Each name is new, so no lookup is answered by an earlier record. The result is checked
        // at once and not kept for later rounds.
        const soundShaderBlock_s *s = SoundShader_FindShader(Fresh("gone.zsnd").c_str(), "a flood");
        // Callers get a usable empty shader past the cap too, never a null pointer.
        ASSERT_NE(s, nullptr) << "lookup " << i;
        ASSERT_TRUE(s->entries.Length() == 0 && !s->loaded) << "lookup " << i;
    }
    // The loop asks for the cap plus 100 names. The table must grow by exactly the cap, so the
    // last 100 add nothing.
    EXPECT_EQ(SoundShader_NumShaders() - before, SOUND_SHADERS_MISSING_KEPT)
        << "missing names kept past the cap of " << SOUND_SHADERS_MISSING_KEPT;
    const std::string &text = zavPrintCapture::Text();
    const std::string cap =
        "Snd_FindShader: at most " + std::to_string(SOUND_SHADERS_MISSING_KEPT) + " missing sound shaders kept";
    // A failure prints just the last 2000 characters, since a flood of warnings would bury the
    // result.
    EXPECT_NE(text.find(cap), std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_EQ(text.find(cap), text.rfind(cap)) << "the cap named more than once";
    const soundShaderBlock_s *found = SoundShader_FindShader(real.c_str());
    EXPECT_TRUE(found->loaded && found->entries.Length() == 1) << "a shader that exists, past the cap";
    SoundShader_DeleteShaders();
    // The count is read again after the deletion and not taken to be 0, so the check below depends
    // on the difference alone.
    const int fresh = SoundShader_NumShaders();
    SoundShader_FindShader(Fresh("gone.zsnd").c_str(), "a flood");
    EXPECT_EQ(SoundShader_NumShaders(), fresh + 1) << "a new table keeps missing names again";
}

// Follows one shader from the package into the table, then asks again for the record, and also
// loads a file that holds no sounds.
TEST_F(SoundShader, FindLoadsOnceFromThePackages) {
    const std::string pistol = Fresh("ready_pistol.zsnd");
    const std::string nothing = Fresh("empty.zsnd");
    MountedPak pak({{pistol,
                     "sounds [2] = {\n"
                     "  { wavefile = \"sounds/weapons/pistol_ready.wav\" priority = 60\n"
                     "    bOneInstancePerSource = 1 }\n"
                     "  { wavefile = \"sounds/weapons/click.wav\" random = 0.5 delay = 30 }\n"
                     "}\n"},
                    {nothing, "sounds [0 }"}});
    ASSERT_TRUE(pak.ok);
    const int before = SoundShader_NumShaders();
    soundShaderBlock_s *s = SoundShader_FindShader(pistol.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->loaded);
    // The id is tied to the table's growth: with before at 7, this shader gets 8 and the next new
    // one 9.
    EXPECT_EQ(s->id, before + 1);
    EXPECT_STREQ(s->name.c_str(), pistol.c_str());
    ASSERT_EQ(s->entries.Length(), 2u);
    EXPECT_STREQ(s->entries[0].wavefile.c_str(), "sounds/weapons/pistol_ready.wav");
    EXPECT_EQ(s->entries[0].priority, 60);
    // The key stands on a second line of the entry, so an entry is not limited to one line.
    EXPECT_EQ(s->entries[0].flags, SSF_ONE_INSTANCE_PER_SOURCE);
    EXPECT_EQ(s->entries[1].random, 0.5f);
    EXPECT_EQ(s->entries[1].delay, 30);
    // The lookup opens a lexer for the file and has to close it before returning, or a parser
    // already running would lose its place.
    EXPECT_EQ(zavParser::NumLexers(), 0);

    // A second lookup returns the same record and makes none.
    EXPECT_EQ(SoundShader_FindShader(pistol.c_str()), s);
    EXPECT_EQ(SoundShader_NumShaders(), before + 1);

    soundShaderBlock_s *empty = SoundShader_FindShader(nothing.c_str());
    // A file with a count of 0 is a good file: loaded is true with no entries, unlike a missing
    // one.
    EXPECT_TRUE(empty->loaded);
    EXPECT_EQ(empty->entries.Length(), 0u);
    // 2 and not 3, because the repeated lookup of the first shader used up no id.
    EXPECT_EQ(empty->id, before + 2);
}

TEST_F(SoundShader, NamesDifferingInCaseAreTwoShaders) {
    // Called once so that both names share the same prefix, such as "sounds/shaders/r7_", and
    // differ in the one letter alone.
    const std::string stem = Fresh("");
    MountedPak pak({{stem + "Door.zsnd", "sounds [1] = { { wavefile = \"upper.wav\" } }"},
                    {stem + "door.zsnd", "sounds [1] = { { wavefile = \"lower.wav\" } }"}});
    ASSERT_TRUE(pak.ok);
    soundShaderBlock_s *upper = SoundShader_FindShader((stem + "Door.zsnd").c_str());
    soundShaderBlock_s *lower = SoundShader_FindShader((stem + "door.zsnd").c_str());
    // Different pointers are needed first; with one shared record, the later checks would compare
    // a shader with itself.
    ASSERT_NE(upper, lower);
    EXPECT_NE(upper->id, lower->id);
    ASSERT_EQ(upper->entries.Length(), 1u);
    ASSERT_EQ(lower->entries.Length(), 1u);
    // The contents are checked as well as the records, because the right record could still have
    // been filled from the other file.
    EXPECT_STREQ(upper->entries[0].wavefile.c_str(), "upper.wav");
    EXPECT_STREQ(lower->entries[0].wavefile.c_str(), "lower.wav");
    // A third spelling matches neither the records nor the files in the package, so it becomes a
    // missing shader of its own.
    EXPECT_FALSE(SoundShader_FindShader((stem + "DOOR.zsnd").c_str())->loaded);
}

TEST_F(SoundShader, LongNamesAreComparedWhole) {
    // The table keys keep 511 characters; names alike up to there still differ.
    const std::string stem = Fresh("") + std::string(600, 'a');
    // The shared part is over 600 characters long, so the names first differ well beyond the 511
    // characters a key keeps. No package holds either name, as the records alone matter here.
    soundShaderBlock_s *a = SoundShader_FindShader((stem + "1.zsnd").c_str());
    soundShaderBlock_s *b = SoundShader_FindShader((stem + "2.zsnd").c_str());
    EXPECT_NE(a, b);
    // Asking again in the same order shows that each name finds its own record, although the cut
    // keys are equal.
    EXPECT_EQ(SoundShader_FindShader((stem + "1.zsnd").c_str()), a);
    EXPECT_EQ(SoundShader_FindShader((stem + "2.zsnd").c_str()), b);
    // The record keeps the full name, not the cut key; without it the two could not be told apart.
    EXPECT_STREQ(b->name.c_str(), (stem + "2.zsnd").c_str());
}

// A damaged shader from a package plays no sound: a warning names the file
// and the fault, the shader stays empty and not loaded, and the shaders
// listed after it still load.
TEST_F(SoundShader, DamagedFilesAreRefusedWithAWarning) {
    struct Case {
        const char *text;
        const char *message;
    };
    // As a warning the position follows on the same line after a blank, while the fatal messages
    // above put it on a new line. In the first text soon takes columns 11 to 14, so pos is 15.
    const Case cases[] = {
        {"sounds [1] = {\n{ delay = soon }\n}\n", " : soon is not a number (line = 2, pos = 15)"},
        {"sounds [-5] = { { } }", " : Bad sound count: -5"},
        {"sounds [2] = { { wavefile = \"a.wav\" } { priority = ", " :  is not a number"},
        {"sounds [1] = { { volume_envelope = { max = 1", " : Expected }"},
        {"music [1] = { }", " : ParseShader: Expected 'sound', found music"},
    };
    std::vector<zipItem> files;
    std::vector<std::string> names;
    for (const Case &c : cases) {
        // The names are kept by index, so names[i] and cases[i] belong together in the loop
        // further down.
        names.push_back(Fresh("damaged.zsnd"));
        files.push_back({names.back(), c.text});
    }
    const std::string good = Fresh("zz_after.zsnd");
    // Added last, so it is read after the damaged ones and shows that the load went on.
    files.push_back({good, "sounds [1] = { { wavefile = \"after.wav\" } }"});
    MountedPak pak(files);
    ASSERT_TRUE(pak.ok);
    zavPrintCapture prints;
    // The parse errors that are fatal in the tests above must come out of a load as warnings, so
    // that one bad file cannot stop the game.
    EXPECT_EQ(zavCatchFatal([] { SoundShader_LoadShaders(); }), "<no fatal error>");
    // Each refused file must have had its lexer closed, including those that end in the middle of
    // an entry.
    EXPECT_EQ(zavParser::NumLexers(), 0);
    for (size_t i = 0; i < names.size(); i++) {
        soundShaderBlock_s *s = SoundShader_FindShader(names[i].c_str());
        EXPECT_FALSE(s->loaded) << cases[i].text;
        // Entries read before the fault are dropped too: the third text has a complete first entry
        // with a.wav, and the shader still ends up empty.
        EXPECT_EQ(s->entries.Length(), 0u) << cases[i].text;
        EXPECT_TRUE(prints.Contains(names[i] + cases[i].message)) << cases[i].text << "\n" << zavPrintCapture::Text();
        // A second message tells what the fault means for the player, besides the parser's own
        // message with the place.
        EXPECT_TRUE(prints.Contains("Snd_FindShader: " + names[i] + " refused, it plays no sound"));
    }
    soundShaderBlock_s *after = SoundShader_FindShader(good.c_str());
    EXPECT_TRUE(after->loaded);
    ASSERT_EQ(after->entries.Length(), 1u);
    EXPECT_STREQ(after->entries[0].wavefile.c_str(), "after.wav");
}

// The package also holds a .zsnd file in another folder, placed between the two good ones.
TEST_F(SoundShader, LoadShadersReadsEveryListedFile) {
    const std::string a = Fresh("load_a.zsnd");
    const std::string b = Fresh("load_b.zsnd");
    MountedPak pak({{a, "sounds [1] = { { wavefile = \"a.wav\" } }"},
                    {"sounds/other/load_x.zsnd", "not a shader"},
                    {b, "sounds [2] = { { } { bLoop = 1 } }"}});
    ASSERT_TRUE(pak.ok);
    const int before = SoundShader_NumShaders();
    SoundShader_LoadShaders();
    // 2 and not 3: the file in sounds/other is not listed. Its text is no shader, so reading it
    // would also have printed a refusal.
    EXPECT_EQ(SoundShader_NumShaders(), before + 2);
    EXPECT_EQ(zavParser::NumLexers(), 0);
    soundShaderBlock_s *sa = SoundShader_FindShader(a.c_str());
    soundShaderBlock_s *sb = SoundShader_FindShader(b.c_str());
    EXPECT_EQ(SoundShader_NumShaders(), before + 2);  // both were made by the load
    EXPECT_TRUE(sa->loaded);
    EXPECT_TRUE(sb->loaded);
    EXPECT_EQ(sa->id, before + 1);  // listing order
    EXPECT_EQ(sb->id, before + 2);
    ASSERT_EQ(sb->entries.Length(), 2u);
    EXPECT_EQ(sb->entries[1].flags, SSF_LOOP);

    // Loading again finds them all.
    SoundShader_LoadShaders();
    // A second load must neither make new records nor give out new ids.
    EXPECT_EQ(SoundShader_NumShaders(), before + 2);
}

TEST_F(SoundShader, LoadShadersTakesLooseFilesInDeveloperMode) {
    const std::string name = Fresh("loose_only.zsnd");
    // Written under the scratch base path with no package mounted, so the load can get it from the
    // disk alone.
    WriteAll(m_dir / name, "sounds [1] = { { priority = 3 } }");
    // TearDown sets developer back to 0, so later tests do not pick up loose files.
    Cvar_Set("developer", 1);
    const int before = SoundShader_NumShaders();
    SoundShader_LoadShaders();
    EXPECT_EQ(SoundShader_NumShaders(), before + 1);
    soundShaderBlock_s *s = SoundShader_FindShader(name.c_str());
    EXPECT_TRUE(s->loaded);
    ASSERT_EQ(s->entries.Length(), 1u);
    EXPECT_EQ(s->entries[0].priority, 3);
}

// Freeing drops the contents but keeps the records, their names and their count, so pointers that
// callers hold stay usable.
TEST_F(SoundShader, FreeShadersEmptiesEveryShaderAndKeepsTheRecords) {
    const std::string a = Fresh("free_a.zsnd");
    const std::string b = Fresh("free_b.zsnd");
    MountedPak pak({{a, "sounds [1] = { { wavefile = \"a.wav\" } }"}, {b, "sounds [3] = { { } { } { } }"}});
    ASSERT_TRUE(pak.ok);
    soundShaderBlock_s *sa = SoundShader_FindShader(a.c_str());
    soundShaderBlock_s *sb = SoundShader_FindShader(b.c_str());
    // Both must be loaded first, otherwise the checks after the free would pass without it having
    // done anything.
    ASSERT_TRUE(sa->loaded && sb->loaded);
    const int count = SoundShader_NumShaders();
    SoundShader_FreeShaders();
    // Both are checked, since clearing just the first or the last record would pass a single
    // check.
    for (soundShaderBlock_s *s : {sa, sb}) {
        EXPECT_FALSE(s->loaded);
        EXPECT_EQ(s->entries.Length(), 0u);
    }
    // The freed record is found again by its name, so a free does not break the lookup.
    EXPECT_EQ(SoundShader_FindShader(a.c_str()), sa);
    EXPECT_STREQ(sa->name.c_str(), a.c_str());
    EXPECT_EQ(SoundShader_NumShaders(), count);
}

}  // namespace

// A shader naming a sound file nothing holds plays silence: its load says so
// once, naming the shader and the file; a file that is there, an entry with
// no file and a second entry of the same missing file add no warning.
TEST_F(SoundShader, AMissingWavefileIsNamedOnceWhenTheShaderLoads) {
    // Two shaders are used: one names a missing file twice, the other names just a file that
    // exists and must stay out of the output.
    const std::string name = Fresh("splash.zsnd");
    const std::string quiet = Fresh("quiet.zsnd");
    MountedPak pak({{name,
                     "sounds [4] = {\n"
                     "  { wavefile = \"sounds/here.wav\" }\n"
                     "  { wavefile = \"sounds/gone.wav\" }\n"
                     "  { }\n"
                     "  { wavefile = \"sounds/gone.wav\" delay = 5 }\n"
                     "}\n"},
                    {quiet, "sounds [1] = { { wavefile = \"sounds/here.wav\" } }"},
                    {"sounds/here.wav", "RIFF"}});
    ASSERT_TRUE(pak.ok);
    zavPrintCapture prints;
    SoundShader_LoadShaders();
    // The load has already made the record, so this lookup reads the result. A missing wavefile
    // does not count as damage to the shader.
    EXPECT_TRUE(SoundShader_FindShader(name.c_str())->loaded) << "the shader still loads";
    // One more lookup, to show that asking for a loaded shader does not repeat the warning.
    SoundShader_FindShader(name.c_str());
    const std::string warning =
        "Snd_FindShader: " + name + ": its wavefile sounds/gone.wav was not found; that sound plays nothing\n";
    const std::string &text = zavPrintCapture::Text();
    const size_t first = text.find(warning);
    EXPECT_NE(first, std::string::npos) << "no warning names the missing wavefile; printed:\n" << text;
    // The search starts one character after the first match, so it finds a second warning if there
    // is one. The fourth entry names the same missing file and would be the one to cause it.
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << "named once\n" << text;
    EXPECT_EQ(text.find("here.wav"), std::string::npos) << text;
    // The quiet shader's name must not be printed at all, as nothing is wrong with it.
    EXPECT_EQ(text.find(quiet), std::string::npos) << text;
}
