// Writes the seed corpus of the fuzz harnesses into the folder given as the
// only argument: one subfolder per harness.
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/binFile.h"
#include "framework/cvar.h"
#include "framework/lumpFile.h"
#include "framework/str.h"
#include "game/saveWriter.h"
#include "math/mathlib.h"
#include "sound/wavWriter.h"
#include "writers/animWriter.h"
#include "writers/mapWriter.h"
#include "writers/modelWriter.h"
#include "writers/movieWriter.h"
#include "writers/oggWriter.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;

void Seed(const char *harness, const std::string &name, const std::string &bytes) {
    fs::create_directories(g_root + "/" + harness);
    std::ofstream(g_root + "/" + harness + "/" + name, std::ios::binary) << bytes;
}

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Item {
    const char *name;
    std::string data;
    bool deflate;
};

std::string Zip(const std::vector<Item> &items) {
    const std::string path = g_root + "/tmp.zip";
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const Item &item : items) {
        zip_fileinfo info = {};
        zipOpenNewFileInZip64(zf, item.name, &info, nullptr, 0, nullptr, 0, nullptr, item.deflate ? Z_DEFLATED : 0,
                              item.deflate ? Z_DEFAULT_COMPRESSION : 0, 0);
        zipWriteInFileInZip(zf, item.data.data(), static_cast<unsigned>(item.data.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    std::string bytes = Slurp(path);
    fs::remove(path);
    return bytes;
}

void Put(std::string &s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) {
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// The first entry of a zip written by Zip(), damaged: its local header and
// directory record both get the field at localAt (of the local header) set.
std::string Both(std::string zip, size_t localAt, uint32_t v, int bytes) {
    const size_t cd = zip.find("PK\x01\x02");
    Put(zip, localAt, v, bytes);
    Put(zip, cd + localAt + 2, v, bytes);
    return zip;
}

// Packages whose copies of the older package's names cannot be read: an
// unsupported method, encryption, a size above the kind's cap, a stream that
// goes on past its size, a damaged local header; and empty ones.
void UnreadableZpfSeeds() {
    const std::string text = "pistol { damage 10 }\n" + std::string(200, ' ');
    const std::string zip = Zip({{"defs/a.txt", text, true}, {"defs/b.txt", "stored", false}});
    Seed("zpf", "bzip2.zpf", Both(zip, 8, 12, 2));
    Seed("zpf", "encrypted.zpf", Both(zip, 6, 1, 2));
    Seed("zpf", "overcap.zpf", Both(zip, 22, (16u << 20) + 1, 4));
    // Claims the first 20 bytes, with their CRC: the stream goes on.
    Seed("zpf", "longer.zpf",
         Both(Both(zip, 22, 20, 4), 14, crc32(0, reinterpret_cast<const Bytef *>(text.data()), 20), 4));
    std::string local = zip;
    local[0] = 'X';
    Seed("zpf", "badlocal.zpf", local);
    Seed("zpf", "music.zpf", Zip({{"music/theme.ogg", std::string(4000, 'o'), true}, {"default.cfg", "bind", false}}));
    Seed("zpf", "prefixed.zpf", "stub" + Zip({}));
}

std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string PngChunk(const char *type, const std::string &data) {
    const std::string body = type + data;
    return Be32(static_cast<uint32_t>(data.size())) + body +
           Be32(crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size())));
}

// Pictures whose headers claim more pixels than a picture may have, in a few
// bytes: a whole PNG of 1-bit rows, and TGA and BMP headers (one over only
// once padded to powers of two).
void OversizedImageSeeds() {
    const uint32_t side = 16384;
    std::string raw(side * (side / 8 + 1), '\0');
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef *>(&packed[0]), &packedSize, reinterpret_cast<const Bytef *>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    Seed("image", "huge.png",
         "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", Be32(side) + Be32(side) + std::string("\x01\0\0\0\0", 5)) +
             PngChunk("IDAT", packed) + PngChunk("IEND", ""));
    // 16000 x 4097, 24 bits.
    Seed("image", "padded.tga",
         std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x80\x3e\x01\x10\x18\0", 18) + std::string(12, '\x40'));
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put(bmp, 10, 54, 4);
    Put(bmp, 14, 40, 4);
    Put(bmp, 18, 8193, 4);
    Put(bmp, 22, 8192, 4);
    Put(bmp, 26, 1, 2);
    Put(bmp, 28, 24, 2);
    Seed("image", "wide.bmp", bmp + std::string(64, '\x20'));
}

std::string Bytes(const void *p, int n) { return std::string(static_cast<const char *>(p), static_cast<size_t>(n)); }

std::string Bytes(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

// A short Ogg Vorbis file of two tones (one per channel).
std::string Ogg(int channels, long samples, const std::vector<std::string> &comments) {
    std::vector<uint8_t> out;
    WriteOggVorbis(
        channels, 22050, samples, comments,
        [](long i, int c) { return 0.4f * std::sin(static_cast<float>(i) * 0.07f * (c + 1)); }, 0.1f, out);
    return Bytes(out);
}

// Ogg Vorbis files one after another, as `cat a.ogg b.ogg` chains them:
// {channels, rate, samples, serial} each, and comments for the first.
struct ChainLink {
    int channels, rate;
    long samples;
    int serial;
};
std::string Chain(const std::vector<ChainLink> &links, const std::vector<std::string> &comments = {}) {
    std::string out;
    for (const ChainLink &l : links) {
        std::vector<uint8_t> one;
        WriteOggVorbis(
            l.channels, l.rate, l.samples, out.empty() ? comments : std::vector<std::string>{},
            [](long i, int c) { return 0.4f * std::sin(static_cast<float>(i) * 0.07f * (c + 1)); }, 0.1f, one,
            l.serial);
        out += Bytes(one);
    }
    return out;
}

// WAV files as tools write them, Ogg Vorbis effects, music with loop points,
// chained Ogg Vorbis files, and small movies.
void MediaSeeds() {
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'z', 'a', 'v', 0};
    Seed("soundFile", "plain.wav", Bytes(MakeWav(1, 16, 22050, 400)));
    Seed("soundFile", "stereo8.wav", Bytes(MakeWav(2, 8, 11025, 300)));
    Seed("soundFile", "list.wav",
         Bytes(RiffWave({{"fmt ", FmtBody(1, 1, 22050, 16)}, {"LIST", list}, {"data", Ramp(200)}})));
    Seed("soundFile", "fmt18.wav", Bytes(RiffWave({{"fmt ", FmtBody(1, 2, 22050, 16, 0)}, {"data", Ramp(200)}})));
    Seed("soundFile", "pcm24.wav", Bytes(RiffWave({{"fmt ", FmtBody(1, 1, 48000, 24)}, {"data", Ramp(300)}})));
    Seed("soundFile", "pcm32.wav", Bytes(RiffWave({{"fmt ", FmtBody(1, 2, 22050, 32)}, {"data", Ramp(320)}})));
    Seed("soundFile", "float.wav",
         Bytes(RiffWave({{"fmt ", FmtBody(3, 1, 22050, 32, 0)}, {"fact", {50, 0, 0, 0}}, {"data", Ramp(200)}})));
    Seed("soundFile", "double.wav", Bytes(RiffWave({{"fmt ", FmtBody(3, 2, 22050, 64)}, {"data", Ramp(160)}})));
    Seed("soundFile", "surround.wav",
         Bytes(RiffWave({{"fmt ", ExtensibleFmt(1, 6, 48000, 24)}, {"data", Ramp(18 * 20)}})));
    Seed("soundFile", "mulaw.wav",
         Bytes(RiffWave({{"fmt ", FmtBody(7, 1, 8000, 8, 0)}, {"fact", {100, 0, 0, 0}}, {"data", Ramp(100)}})));
    Seed("soundFile", "odd.wav", Bytes(RiffWave({{"data", Ramp(101)}, {"fmt ", FmtBody(1, 1, 8000, 8)}}, false)));
    Seed("soundFile", "effect.ogg", Ogg(1, 3000, {}));
    Seed("soundFile", "loop.ogg", Ogg(2, 2500, {"LOOP_START=1000"}));
    // Files with nothing to play.
    Seed("soundFile", "empty.wav", "");
    Seed("soundFile", "bare.wav", Bytes(MakeWav(1, 16, 22050, 0)));
    // Links of other layouts, and links that share a serial.
    Seed("soundFile", "chain.ogg", Chain({{1, 22050, 1501, 1}, {2, 44100, 2000, 2}}));
    Seed("soundFile", "chainserial.ogg", Chain({{2, 22050, 1500, 5}, {1, 11025, 1000, 5}}));

    // The first byte says whether the music loops.
    const long samples = 3000;
    const std::string loopStarts[] = {"0", "1500", "2999", "2990", "3000", "-1", "99999999999999999999"};
    for (const std::string &start : loopStarts) {
        Seed("music", "loop" + start + ".ogg", "\x01" + Ogg(1, samples, {"TITLE=x", "LOOP_START=" + start}));
    }
    Seed("music", "stereo.ogg", "\x01" + Ogg(2, samples, {"LOOP_START=2000"}));
    Seed("music", "once.ogg", std::string("\x00", 1) + Ogg(1, samples, {"LOOP_START"}));
    // Chained: a loop point in a later link, links that share a serial.
    Seed("music", "chainloop.ogg",
         "\x01" + Chain({{1, 22050, 2001, 1}, {2, 44100, 3000, 2}, {1, 22050, 1000, 3}}, {"LOOP_START=2500"}));
    Seed("music", "chainserial.ogg",
         std::string("\x00", 1) + Chain({{2, 22050, 2001, 7}, {1, 22050, 3000, 7}, {2, 8000, 900, 7}}));

    // Movies: sound as long as the pictures, shorter, in stereo, or none.
    struct {
        const char *name;
        int frames, channels;
        long samples;
    } movies[] = {
        {"plain.avi", 8, 1, -1}, {"lesssound.avi", 10, 1, 800}, {"stereo.avi", 6, 2, -1}, {"silent.avi", 5, 0, -1}};
    for (const auto &m : movies) {
        zavMovieShape shape;
        shape.width = 32;
        shape.height = 24;
        shape.frames = m.frames;
        shape.audioRate = 8000;
        shape.audioChannels = m.channels;
        shape.audioSamples = m.samples;
        shape.bitRate = 50000;
        shape.sound = [](long i, int c) { return 0.3 * std::sin(i * 0.05 * (c + 1)); };
        const std::string path = g_root + "/tmp.avi";
        std::string error;
        if (!WriteMovie(path, shape, error)) {
            std::fprintf(stderr, "movie seed %s: %s\n", m.name, error.c_str());
            continue;
        }
        const std::string bytes = Slurp(path);
        Seed("movie", m.name, bytes);
        // A video codec no decoder reads (the fourcc of its stream format).
        const size_t strf = bytes.find("strf");
        if (std::string(m.name) == "plain.avi" && strf != std::string::npos && strf + 28 <= bytes.size()) {
            Seed("movie", "oddcodec.avi", std::string(bytes).replace(strf + 24, 4, "ZZZZ"));
        }
        fs::remove(path);
    }
    // Playlists and scripts that name other files, where a movie is expected:
    // refused by their format, and nothing they name is opened.
    const std::string hls = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n";
    Seed("movie", "hls.avi", hls + "../../outside/secret.avi\n#EXT-X-ENDLIST\n");
    Seed("movie", "hlsabsolute.avi", hls + "/nonexistent/secret.avi\n#EXT-X-ENDLIST\n");
    Seed("movie", "hlsurl.avi", hls + "file:/nonexistent/secret.avi\n#EXT-X-ENDLIST\n");
    Seed("movie", "hlsvariant.avi", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nfile:/nonexistent/list.m3u8\n");
    Seed("movie", "ffconcat.avi", "ffconcat version 1.0\nfile '../../outside/secret.avi'\nduration 1\n");
    Seed("movie", "ffconcaturl.avi", "ffconcat version 1.0\nfile 'file:/nonexistent/secret.avi'\n");
    Seed("movie", "concat.avi", "file '/nonexistent/secret.avi'\nfile 'plain.avi'\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    fs::create_directories(g_root);

    const std::string defs =
        "pistol { damage 10 sound \"gun/pistol\" }\n// comment\n/* block */\n\"two words\" { origin \"1 2 3\" }\n";
    const std::string indexed = "weapon 3 { ammo 25 icon \"w.png\" }\nimp 1 { health 60 }\n";
    {
        // A model with children, variants, an empty surface and morph objects.
        writtenModel_s m;
        m.nodes.resize(3);
        m.nodes[0].children = {1, 2};
        m.nodes[0].variants = {0, 1};
        writtenSurface_s quad = TriangleSurface("models/a/b");
        quad.indices = {0, 1, 2, 2, 1, 0};
        writtenSurface_s empty{"x", {0, 1, 2}, {}};
        m.nodes[0].objects = {writtenObject_s{{quad, empty}}, writtenObject_s{{TriangleSurface("c", 2)}},
                              writtenObject_s{{TriangleSurface("c", 4)}}};
        m.nodes[1].objects = {writtenObject_s{{TriangleSurface("d")}}};
        Seed("model", "tree.bin", WriteModel(m));
    }
    Seed("image", "rgb24.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) + std::string(6, '\x40'));
    Seed("image", "map32.tga",
         std::string("\0\1\1\0\0\2\0\x20\0\0\0\0\2\0\1\0\x08\0", 18) + std::string("\1\2\3\4\5\6\7\x08\1\0", 10));
    OversizedImageSeeds();
    Seed("decl", "plain.txt", defs);
    Seed("decl", "indexed.txt", indexed);
    Seed("decl", "open.txt", "a { x 1");

    Seed("lexer", "assign.txt", std::string(1, '\x09') + "width = 5 height = { 1 2 3 } name = \"x\"");
    Seed("lexer", "tokens.txt", std::string(1, '\x00') + "12 -1.5 abc \"s\" # : ; ' $ / = { } ( ) [ ] ,");
    Seed("lexer", "vectors.txt", std::string(1, '\x03') + "{ 1 2 3 } { 1 2 3 4 } \"1 2\" \"1 2 3\"");
    Seed("lexer", "arrays.txt", std::string(1, '\x0D') + "a = { 1 2 3 } b = { 0.5 }");

    Seed("zpf", "mixed.zpf", Zip({{"defs/a.txt", defs, true}, {"defs/b.txt", "stored", false}, {"dir/", "", false}}));
    Seed("zpf", "one.zpf", Zip({{"a/x.bin", std::string(300, 'x'), true}}));
    Seed("zpf", "empty.zpf", Zip({}));
    UnreadableZpfSeeds();

    zavChunkFile chunks;
    chunks.Create();
    const int32_t rec[3] = {1, 2, 3};
    chunks.AddChunk(rec, sizeof(rec));
    chunks.AddChunk(rec, sizeof(rec));
    zavLumpFile lump;
    lump.Create();
    lump.AddBlock("header", 6);
    lump.AddChunkFile(chunks);
    void *p;
    int n;
    lump.GetData(p, n);
    Seed("lump", "map.lump", Bytes(p, n));
    zavChunkFile outer;
    outer.Create();
    outer.AddLumpFile(lump);
    outer.GetData(p, n);
    Seed("lump", "nested.chunk", Bytes(p, n));
    zavLumpFile empty;
    empty.Create();
    empty.GetData(p, n);
    Seed("lump", "empty.lump", Bytes(p, n));

    const std::string bin = g_root + "/tmp.bin";
    zavBinFile w;
    Cvar_Set("zf_basepath", g_root.c_str());
    if (w.Create("tmp.bin")) {
        for (int i = 0; i < 9; i++) {
            w.Write8(i);
            w.Write32(i * 1000);
            w.WriteVector(zavVec3(1, 2, 3));
            w.WriteMatrix(zavMatrix());
            w.WriteString(zavStr("name"));
        }
        w.Close();
        Seed("binfile", "values.bin", Slurp(bin));
        fs::remove(bin);
    }
    Seed("binfile", "short.bin", std::string("\x07", 1));

    Seed("soundShader", "full.zsnd",
         "sounds [2] = {\n { wavefile = \"sounds/weapons/pistol.wav\" bLoop = 1 bOneInstancePerSource = 1 "
         "bEnableVolumeEnvelope = 1 bEnablePitchEnvelope = 1 bFadeIfObstructed = 1 bUpdateNoEnvelope = 1 "
         "bLinkToEnvelope = 1 bFullVolume = 1 delay = 30 priority = 80 random = 0.5 radioVolume = 2\n"
         " volume_envelope = { max = 1.0 start = 1.0 end = 0.0 duration = 60 envStartTime = 6 }\n"
         " pitch_envelope = { max = 1.0 start = 0.5 end = 1.5 duration = 30 envStartTime = 0 } volume = 3 }\n"
         " { }\n}\n");
    Seed("soundShader", "empty.zsnd", "sounds [0 }");

    Seed("fx", "effects.zfx",
         "fx [2] = {\n"
         " { scale = 1.5 lifeTime = 30 bBlood = 1 gravity = -3072 forwardSpeed = 60\n"
         "   translation = { 0 0 1 } whiteColor = { 1 0.5 0 } sprite = \"smoke\" shader = \"progs/fx\"\n"
         "   lensFlares = \"lensflares/fx.zlf\" trailDefinition_1 = \"trail\"\n"
         "   onImpact { fx = \"fx/puff.zfx\" [3] { sound = \"hit_stone\" damageClass = \"explode\" } }\n"
         "   onTick { [0] { damageClass = \"burn\" } } }\n"
         " { }\n"
         "}\n// trailing comment\nother [1] = { } fx [0] = { }\n");
    // The readers the seed above leaves out: a plain name, the last trail, a one-slot water event.
    Seed("fx", "names.zfx",
         "fx [1] = { { trailFile = \"trails/file.txt\" trailDefinition_4 = \"trail4\" bMuzzleEffect = 1\n"
         "   priority = 3 onWaterExpire { sound = \"splash\" } } }\n");
    Seed("translation", "strings.txt",
         "// seed\n\"Hello\", \"caf\xC3\xA9\\n\", \"a\\tb\\q\" 12 ; /* c */ \"\xE2\x82\xAC\"\n");
    Seed("translation", "key.txt", "$str_12");
    for (const auto &s : AnimSeeds()) {
        Seed("anim", s.first, s.second);
    }
    Seed("actorFx", "events.zafx",
         "Ev { $color({ 1 0 0 }, 1) $fade_trans(0, 8) $wait(1) $play_sound(0) $repeat }\n"
         "B { $fade_scale({ 1 2 3 }, 1, 0) $random_wait(1, 2) }\n");
    Seed("trail", "trails.txt",
         "fireball { lifeTime 2 fadeOutTime 0.5 edgeLifeTime 0.25 scale 1 bCloseEdges 1 edge_1 fbEdge edge_2 fbEdge }\n"
         "fbEdge { vertex_start fbTop vertex_end fbBottom }\n"
         "fbTop { pos \"0 0 1\" color \"1 0.5 0\" alpha 1 }\n"
         "fbBottom { pos \"0 0 -1\" color \"1 0 0\" alpha 0 }\nnaked { }\n");
    // Level scripts: the directives, an include, one that is refused, and
    // the files split at "@@" lines.
    Seed("script", "mapscripts.txt",
         "int count = 0;\n$script 1 {\n  count++;\n  delay(0.5);\n  $restart;\n}\n"
         "$script 2 { Game.HaltMapScript(1); }\n");
    Seed("script", "include.txt",
         "#include \"maps/inc1.txt\"\nint twice(int v) { return helper(v) * 2; }\n@@\n"
         "// the helper\nint helper(int v) { return v + 1; }\n");
    Seed("script", "cycle.txt", "#include \"maps/inc1.txt\"\n@@\n#include \"maps/fuzz.txt\"\n");
    Seed("script", "broken.txt", "#define X\n$script y { while (true) {} }\n");
    Seed("script", "classes.txt",
         "class Door { Door(zActor @a) {} void OnTick() { float f = GAME_SECONDS; } }\n"
         "array<int> a = {1, 2, 3};\nvoid f() { for (uint i = 0; i < a.length(); i++) { a[i]++; } }\n");
    // Nesting: past the preprocessor's limit and at it, in every bracket and
    // mixed, brackets in strings and comments that do not count, and an
    // include that is too deep while its includer is not.
    const auto rep = [](const std::string &s, int n) {
        std::string out;
        for (int i = 0; i < n; i++) {
            out += s;
        }
        return out;
    };
    Seed("script", "deepParens.txt", "int x = " + rep("(", 4000) + "1" + rep(")", 4000) + ";\n");
    // The nesting generator reads choices from any bytes: a few inputs that
    // pick long chains of every kind.
    for (int i = 0; i < 8; i++) {
        std::string bytes;
        for (int k = 0; k < 64; k++) {
            bytes += static_cast<char>((k * 37 + i * 11) & 0xFF);
            bytes += static_cast<char>(0xFF - k - i);
        }
        Seed("scriptNesting", "chains" + std::to_string(i) + ".bin", bytes);
    }
    Seed("script", "deepBraces.txt", "void f() " + rep("{", 8000) + rep("}", 8000) + "\n");
    Seed("script", "deepMixed.txt", "void f()\n" + rep("{([", 300) + rep("])}", 300) + "\n");
    Seed("script", "atLimit.txt", "int x = " + rep("(", 256) + "1" + rep(")", 256) + ";\n");
    Seed("script", "quotedBrackets.txt",
         "zStr a = \"" + rep("(", 2000) + "\";\nzStr b = '" + rep("[", 2000) + "';\n// " + rep("{", 2000) + "\n/* " +
             rep("(", 2000) + " */\nzStr c = \"\"\"\n" + rep("{", 2000) + "\n\"\"\";\nint x = 1;\n");
    Seed("script", "deepInclude.txt",
         "void f() {\n#include \"maps/inc1.txt\"\n}\n@@\nint x = " + rep("(", 1000) + "1" + rep(")", 1000) + ";\n");
    // Configuration files: what the writer writes, and lines it never does.
    Seed("config", "config.cfg",
         "bind w \"forward\"\nbind \"question mark\" \"jump\"\nbind f1 \"weapon 1; +weapnext\"\n"
         "bind mouse_left attack\nunbind w forward\nseta developer \"0\"\nseta cl_maxfps \"60\"\n");
    Seed("config", "bad.cfg",
         std::string("bind a \"open\nbind b ") + std::string(1100, 'x') +
             std::string("\nbind c \"z\0z\"\r\nquit\n;;\n", 23) + "bind d \"*t\" \"two words\"\tx\n");
    Seed("config", "tokens.cfg", "seta a\"b c\"d; seta \"\" x;seta caf\xc3\xa9 1\n");
    Seed("config", "comments.cfg",
         "// a note\n  // indented\nbind x \"say // not a comment\" // a comment\nseta zf_basepath \"/tmp\"//\n");
    // Names from outside, hostile and ordinary.
    Seed("resolver", "climb.txt", "../x");
    Seed("resolver", "absolute.txt", "/etc/passwd");
    Seed("resolver", "inner.txt", "a/../../x");
    Seed("resolver", "backslash.txt", "..\\x");
    Seed("resolver", "zero.txt", std::string("music/a.ogg\0../../x", 20));
    Seed("resolver", "long.txt", std::string(600, 'a'));
    Seed("resolver", "plain.txt", "music/hub.ogg");
    Seed("resolver", "dots.txt", "a/b..c/...d/.x");
    Seed("fileLookup", "lookup.txt",
         "Sounds { $0 = \"a.zsnd\" $3 = \"b.zsnd\" }\nMusic { $0 = \"m.ogg\" }\nFx { $1 = \"f.zfx\" }\n");
    {
        saveWriter::Save save;
        save.mapId = 1;
        save.weaponsOwned = {1, 0, 1};
        save.ammo = {10, 0, 0, 0, 5, 2};
        saveWriter::Hub first;
        first.secrets = {1, 2};
        first.sectorMasks = {"\x0f", ""};
        first.actorMasks = {"\x01\x02", ""};
        saveWriter::Hub second;
        second.secrets = {0, 0, 4};
        second.sectorMasks = {""};
        second.actorMasks = {"\x80"};
        save.hubs = {first, second};
        Seed("saveGame", "save.sav", saveWriter::Write(save));
    }
    for (const auto &s : MapSeeds()) {
        Seed("world", s.first, s.second);
    }
    // Calls on handles: three bytes a call (what, which handles, a number),
    // 255 ticks. Spawn and remove twice; the body, the camera's and the boss
    // bar's actor removed; a target removed under its holder; a thread's
    // instigator removed.
    Seed("scriptHandles", "spawnRemove.bin", std::string("\x00\x00\x05\x02\x00\x00\x02\x00\x00\xff\x00\x00", 12));
    Seed("scriptHandles", "body.bin",
         std::string("\x01\x01\x00\x02\x01\x00\x03\x01\x00\x05\x01\x00\x0f\x01\x00"
                     "\xff\x00\x00\x10\x01\x0f",
                     21));
    Seed("scriptHandles", "holders.bin",
         std::string("\x00\x00\x01\x00\x11\x09\x07\x10\x00\x08\x10\x00\x03\x01\x00"
                     "\x05\x01\x00\x02\x01\x00\x0d\x00\x01\x02\x00\x00\xff\x00\x00"
                     "\x0e\x00\x01\x06\x00\x00\x04\x00\x00",
                     39));

    // Text readers, seeded with the demo package's own files.
    const std::string pak = ZAV_PAK_SOURCE_DIR;
    for (const char *file : {"actors.zmat", "demo.zmat", "world.zmat"}) {
        Seed("material", file, Slurp(pak + "/materials/" + file));
    }
    Seed("material", "small.zmat",
         "material m { shader \"progs/world\" sort default depthtest blend cull back\n"
         " sampler \"uDiffuse\" 0 \"textures/a.png\" { filter nearest wrap clamp } }\n");
    Seed("lensFlare", "sunflare.zlf", Slurp(pak + "/lensflares/sunflare.zlf"));
    Seed("actorFx", "demo.zafx", Slurp(pak + "/actorfx/demo.zafx"));
    for (const char *file : {"glow_sprite.txt", "spark_sprite.txt"}) {
        Seed("sprite", file, Slurp(pak + "/sprites/" + file));
    }
    Seed("sprite", "many.txt",
         "texture \"sprites/glow.png\"\nsprite 0 0 0 32 32\nsprite 1 32 0 16 16\nsprite 7 0 32 8 8\n");
    Seed("font", "console.zfont",
         "filter nearest\ntexture \"fonts/confont.png\"\npadwidth 1\nscale 2\nmapchar\n{\n    32 0 32 6 16 0\n"
         "    65 8 32 6 16 0\n    66 16 32 6 16 2\n}\n");
    const char *const defFiles[] = {"ammoInfo.txt", "weaponInfo.txt", "mapInfo.txt", "environmentInfo.txt",
                                    "animActions.txt"};
    for (int i = 0; i < 5; i++) {
        // The first byte picks the file in the harness.
        Seed("gameDefs", defFiles[i], std::string(1, static_cast<char>(i)) + Slurp(pak + "/defs/" + defFiles[i]));
    }
    Seed("objImport", "box.obj",
         std::string("mtllib fuzz.mtl\no box\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                     "vn 0 0 1\nusemtl wood\nf 1/1/1 2/2/1 3/3/1\nf 2/2/1 4/1/1 3/3/1\ng other\nusemtl stone\n"
                     "f 1//1 2//1 4//1\n") +
             std::string(1, '\0') + "newmtl wood\nmap_Kd textures/wood.tga\nnewmtl stone\nmap_Kd textures/stone.png\n");
    MediaSeeds();
    return 0;
}
