// Movie files that are broken, cut short or lie about themselves: each is
// refused with a warning or plays what it holds, never crashes (run under the
// sanitizers too).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "movieTestSupport.h"
#include "support/skip.h"

using namespace movietest;

namespace {

// Builds five small AVI files once for the suite, keeps the bytes of three in static vectors, and
// has the tests damage copies of them, write these back into the same folder and run them through
// a player without a display. PlayHeadless drives the steps in their order: open, read, start the
// clocks, decode the pictures, pull the sound, close. A refusal counts as a pass only when the
// player has said why. The suite's set-up must come first, since the tests share its folder and
// bytes.
class MovieCraftedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!StartMovieDir(s_dir)) {
            return;
        }
        // The && chain stops at the first file that cannot be made, so s_made is true only when
        // all five were. The first three pair different picture and sound codecs, so one kind of
        // damage goes through several decoders; nosound.avi and deep.avi each serve one warning in
        // EachWarningNamesTheMovie.
        s_made =
            s_dir->Make("good.avi", std::string(TEST_VIDEO) + STEREO_TONE + "-c:v mpeg4 -c:a pcm_s16le -shortest") &&
            s_dir->Make("goodmp3.avi",
                        std::string(TEST_VIDEO) + STEREO_TONE + "-c:v mjpeg -c:a libmp3lame -shortest") &&
            s_dir->Make("goodraw.avi",
                        std::string(TEST_VIDEO) + STEREO_TONE + "-c:v rawvideo -pix_fmt bgr24 -c:a mp2 -shortest") &&
            s_dir->Make("nosound.avi", std::string(TEST_VIDEO) + "-c:v mpeg4") &&
            s_dir->Make("deep.avi", "-f lavfi -i testsrc=size=32x24:rate=25:duration=1 " + std::string(STEREO_TONE) +
                                        "-c:v ffv1 -pix_fmt gray16le -c:a pcm_s16le -shortest");
        if (s_made) {
            s_good = ReadFile(s_dir->Path("good.avi"));
            s_goodMp3 = ReadFile(s_dir->Path("goodmp3.avi"));
            s_goodRaw = ReadFile(s_dir->Path("goodraw.avi"));
        }
    }
    static void TearDownTestSuite() { EndMovieDir(s_dir); }
    void SetUp() override { UseMovieDir(s_dir, s_made); }

    // Opens, reads and decodes the whole file as the player would; true when
    // it loaded. Every warning must be the player's own.
    static bool PlayHeadless(const std::string &name, RecordingSystem &rec) {
        TestPlayer player;
        const bool loaded = player.OpenMovie(("movies/" + name).c_str());
        if (loaded) {
            player.ReadMovie();
            player.StartClocks();
            player.DecodeAll();
            EXPECT_TRUE(player.VideoDone());
            bool finished = false;
            player.SetTimerClock(false);
            // The count is capped so that a player which never reports the end of its sound fails
            // the check below instead of hanging the run.
            for (int i = 0; i < 100000 && !finished; i++) {
                player.GetAudioBuffer(&finished);
            }
            EXPECT_TRUE(finished);
        } else {
            EXPECT_FALSE(rec.warnings.empty());
        }
        player.Close();
        for (const std::string &w : rec.warnings) {
            EXPECT_EQ(w.rfind("zavMoviePlayer::", 0), 0u) << w;
            EXPECT_NE(w.find(s_dir->ShownName(name)), std::string::npos) << "the movie is not named: " << w;
        }
        return loaded;
    }

    static inline MovieDir *s_dir = nullptr;
    static inline bool s_made = false;
    static inline std::vector<uint8_t> s_good, s_goodMp3, s_goodRaw;
};

// Little-endian, the byte order of RIFF files: byte i is x shifted right by 8 * i, so 100000
// (0x186a0) is stored as a0 86 01 00. Bytes past the end of v are dropped, so a field beyond a
// short file writes nothing.
void PutLE32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4 && at + i < v.size(); i++) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}
void PutLE16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 2 && at + i < v.size(); i++) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

// Offset of the data of the n-th chunk with that tag (after tag and size).
size_t FindChunk(const std::vector<uint8_t> &v, const char *tag, int n = 0) {
    // Scans byte by byte instead of following the chunk structure, so it finds tags nested in
    // lists. n drops only on a match, because && evaluates n-- last: with n = 1 the first strf is
    // passed over and the second is returned.
    for (size_t i = 0; i + 8 <= v.size(); i++) {
        if (std::memcmp(&v[i], tag, 4) == 0 && n-- == 0) {
            return i + 8;
        }
    }
    // ADD_FAILURE marks the test failed but lets it go on; with v.size() as the offset, PutLE32
    // and PutLE16 then write nothing.
    ADD_FAILURE() << "no chunk " << tag;
    return v.size();
}

struct Craft {
    const char *name;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> make;
    const char *refusal;    // the warning it must give, or null: refused or played, either is fine
    bool mustPlay = false;  // what it holds plays
};

TEST_F(MovieCraftedTest, BrokenFilesAreRefusedOrPlayed) {
    // A fixed seed makes a failure repeatable. The generator is shared by reference between the
    // garbage and the corrupt packets crafts, so reordering the table or the base files changes
    // the bytes they get.
    std::mt19937 rng(1234);
    const Craft crafts[] = {
        {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>(); },
         "zavMoviePlayer::LoadVideo: Couldn't load"},
        {"garbage",
         [&rng](std::vector<uint8_t>) {
             std::vector<uint8_t> v(4096);
             for (uint8_t &b : v) {
                 b = static_cast<uint8_t>(rng());
             }
             return v;
         },
         nullptr},
        {"cut 12",
         [](std::vector<uint8_t> v) {
             v.resize(12);
             return v;
         },
         nullptr},
        {"cut 300",
         [](std::vector<uint8_t> v) {
             v.resize(300);
             return v;
         },
         nullptr},
        {"cut 3000",
         [](std::vector<uint8_t> v) {
             v.resize(3000);
             return v;
         },
         nullptr},
        {"cut half",
         [](std::vector<uint8_t> v) {
             v.resize(v.size() / 2);
             return v;
         },
         nullptr, true},
        {"cut before index",
         [](std::vector<uint8_t> v) {
             // FindChunk points at the data, so taking off 8 also removes the index's own tag and
             // size; the file ends where the index would begin.
             v.resize(FindChunk(v, "idx1") - 8);
             return v;
         },
         nullptr, true},
        {"zero size",
         [](std::vector<uint8_t> v) {
             // The size stands in two places, the main header and the picture stream's format, and
             // both are changed so that they agree whichever one a reader uses.
             const size_t avih = FindChunk(v, "avih"), strf = FindChunk(v, "strf");
             PutLE32(v, avih + 32, 0);
             PutLE32(v, avih + 36, 0);
             PutLE32(v, strf + 4, 0);
             PutLE32(v, strf + 8, 0);
             return v;
         },
         nullptr},
        {"absurd size",
         [](std::vector<uint8_t> v) {
             const size_t avih = FindChunk(v, "avih"), strf = FindChunk(v, "strf");
             PutLE32(v, avih + 32, 100000);
             PutLE32(v, avih + 36, 100000);
             PutLE32(v, strf + 4, 100000);
             // The largest signed 32-bit value: times a width of 100000 the area no longer fits in
             // 32 bits, nor do the bytes of such a picture.
             PutLE32(v, strf + 8, 0x7fffffff);
             return v;
         },
         nullptr},
        {"no channels",
         [](std::vector<uint8_t> v) {
             // The second strf belongs to the sound stream; its channel count is the 16-bit field
             // at offset 2, after the format tag.
             PutLE16(v, FindChunk(v, "strf", 1) + 2, 0);
             return v;
         },
         nullptr},
        {"many channels",
         [](std::vector<uint8_t> v) {
             PutLE16(v, FindChunk(v, "strf", 1) + 2, 300);
             return v;
         },
         nullptr},
        {"no rate",
         [](std::vector<uint8_t> v) {
             PutLE32(v, FindChunk(v, "strf", 1) + 4, 0);
             return v;
         },
         nullptr},
        {"odd codec",
         [](std::vector<uint8_t> v) {
             std::memcpy(&v[FindChunk(v, "strf") + 16], "ZZZZ", 4);
             return v;
         },
         nullptr},
        {"huge frame count",
         [](std::vector<uint8_t> v) {
             PutLE32(v, FindChunk(v, "avih") + 16, 0xffffffff);
             PutLE32(v, FindChunk(v, "strh") + 32, 0xffffffff);
             return v;
         },
         nullptr},
        {"scale zero",
         [](std::vector<uint8_t> v) {
             const size_t strh = FindChunk(v, "strh");
             PutLE32(v, strh + 20, 0);  // dwScale
             PutLE32(v, strh + 24, 0);  // dwRate
             return v;
         },
         nullptr},
        {"corrupt packets",
         [&rng](std::vector<uint8_t> v) {
             // Starting inside the movi list leaves the headers whole, which is why the file must
             // still load. From there one byte in 37 is replaced up to the end, so chunk tags,
             // sizes and the index can be hit as well as packet data.
             const size_t movi = FindChunk(v, "movi");
             for (size_t i = movi + 64; i < v.size(); i += 37) {
                 v[i] = static_cast<uint8_t>(rng());
             }
             return v;
         },
         nullptr, true},
    };
    for (const Craft &c : crafts) {
        for (const std::vector<uint8_t> *base : {&s_good, &s_goodMp3, &s_goodRaw}) {
            SCOPED_TRACE(std::string(c.name) + (base == &s_good      ? " (mpeg4, pcm)"
                                                : base == &s_goodMp3 ? " (mjpeg, mp3)"
                                                                     : " (raw, mp2)"));
            WriteFile(s_dir->Path("crafted.avi"), c.make(*base));
            ScopedRecorder rec;
            const bool loaded = PlayHeadless("crafted.avi", rec.recorder);
            if (c.refusal) {
                EXPECT_FALSE(loaded);
                EXPECT_TRUE(rec.recorder.Warned(c.refusal));
            }
            if (c.mustPlay) {
                EXPECT_TRUE(loaded);
            }
        }
    }
}

// Each kind of warning names the movie it is about: one that is missing,
// lacks a sound stream, has a codec no decoder reads, a picture past the
// limit, more than the memory limit, or pictures that cannot be shown.
TEST_F(MovieCraftedTest, EachWarningNamesTheMovie) {
    std::vector<uint8_t> odd = s_good;
    std::memcpy(&odd[FindChunk(odd, "strf") + 16], "ZZZZ", 4);
    WriteFile(s_dir->Path("oddcodec.avi"), odd);
    const struct {
        const char *file;
        size_t memoryLimit;   // 0: the default
        int pictureLimit;     // 0: the default
        const char *warning;  // how it starts
    } cases[] = {
        {"none.avi", 0, 0, "zavMoviePlayer::LoadVideo: Couldn't load "},
        {"nosound.avi", 0, 0, "zavMoviePlayer::SetupCodecContext: Couldn't find stream in "},
        {"oddcodec.avi", 0, 0, "zavMoviePlayer::SetupCodecContext: Unsupported codec "},
        {"good.avi", 0, 100, "zavMoviePlayer::LoadVideo: Bad video size "},
        {"good.avi", 30000, 0, "zavMoviePlayer::ReadThread: "},
        {"deep.avi", 0, 0, "zavMoviePlayer::DecodeVideo: pixel format gray16le of "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        ScopedRecorder rec;
        TestPlayer player;
        if (c.memoryLimit) {
            player.SetMemoryLimit(c.memoryLimit);
        }
        if (c.pictureLimit) {
            player.SetPictureLimit(c.pictureLimit);
        }
        // Some of these warnings come while opening, others only once the movie is read or its
        // pictures are decoded, so a movie that opens is taken through those steps.
        if (player.OpenMovie((std::string("movies/") + c.file).c_str())) {
            player.ReadMovie();
            player.StartClocks();
            player.DecodeAll();
        }
        player.Close();
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        const std::string &w = rec.recorder.warnings[0];
        EXPECT_EQ(w.rfind(c.warning, 0), 0u) << w;
        EXPECT_NE(w.find(s_dir->ShownName(c.file)), std::string::npos) << "the movie is not named: " << w;
    }
}

TEST_F(MovieCraftedTest, ThingsThatAreNotMovieFilesAreRefused) {
    mkdir(s_dir->Path("folder.avi").c_str(), 0755);
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing does
    // here, so a player that opened it plainly would hang.
    mkfifo(s_dir->Path("fifo.avi").c_str(), 0644);
    for (const char *name : {"folder.avi", "fifo.avi", "none.avi"}) {
        SCOPED_TRACE(name);
        ScopedRecorder rec;
        EXPECT_FALSE(PlayHeadless(name, rec.recorder));
        EXPECT_TRUE(rec.recorder.Warned("zavMoviePlayer::LoadVideo: Couldn't load"));
    }
}

TEST_F(MovieCraftedTest, GoodFilesPlayToTheEnd) {
    for (const char *name : {"good.avi", "goodmp3.avi", "goodraw.avi"}) {
        SCOPED_TRACE(name);
        ScopedRecorder rec;
        EXPECT_TRUE(PlayHeadless(name, rec.recorder));
        EXPECT_TRUE(rec.recorder.warnings.empty());
    }
}

}  // namespace

// FFmpeg's own complaints about a movie whose pictures are garbled (its
// decoder's errors, which it would print on stderr) reach the game's log,
// each under the movie's name, at most a bounded number each time the player
// reports; nothing of FFmpeg's reaches stderr.
TEST_F(MovieCraftedTest, FFmpegsMessagesGoThroughTheLogNotStderr) {
    std::vector<uint8_t> garbled = s_good;
    // The last two thirds of every picture's bytes, noise.
    for (size_t at = FindChunk(garbled, "movi"); at + 8 <= garbled.size(); at++) {
        if (std::memcmp(&garbled[at], "00dc", 4) != 0) {
            continue;
        }
        const size_t size = garbled[at + 4] | garbled[at + 5] << 8 | garbled[at + 6] << 16;
        // The first third stays intact so that the start of the picture can still be read. The
        // last four bytes stay too: with a size of 900, the offsets 300 to 895 of the data are
        // overwritten.
        for (size_t k = at + 8 + size / 3; k + 4 < at + 8 + size && k < garbled.size(); k++) {
            garbled[k] = static_cast<uint8_t>(k * 37);
        }
        // Together with the loop's own increment this moves 8 + size bytes, past the whole chunk.
        // A padding byte after an odd size is stepped over by the byte-wise scan.
        at += 7 + size;
    }
    WriteFile(s_dir->Path("garbled.avi"), garbled);

    ScopedRecorder rec;
    std::fflush(stderr);
    const int saved = dup(2);
    FILE *caught = std::tmpfile();
    ASSERT_NE(caught, nullptr);
    // The descriptor is replaced, not the stream, so writes to stderr by libraries in this process
    // are caught too.
    dup2(fileno(caught), 2);
    PlayHeadless("garbled.avi", rec.recorder);
    // The flush must come while descriptor 2 still leads to the temporary file; after the switch
    // back the text would land on the real stderr.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string errors(1 << 16, '\0');
    // dup2 shares the file offset, which stands after the last byte written, so it has to go back
    // to the start before reading.
    std::rewind(caught);
    errors.resize(std::fread(&errors[0], 1, errors.size(), caught));
    std::fclose(caught);

    const std::string prefix = "zavMoviePlayer: FFmpeg on " + s_dir->ShownName("garbled.avi") + ": ";
    int said = 0, decoder = 0, leftOut = 0;
    for (const std::string &p : rec.recorder.prints) {
        if (p.rfind(prefix, 0) == 0) {
            said++;
            decoder += p.find("[mpeg4 @ ") != std::string::npos ? 1 : 0;
            leftOut += p.find(" more messages left out\n") != std::string::npos ? 1 : 0;
        }
    }
    EXPECT_GE(decoder, 1) << "the decoder's errors in the log";
    // Two errors a picture, most of them as the pictures decode: more than
    // one report takes. The load's report, the reading's and the closing's
    // are each a bounded batch and a count of the rest.
    EXPECT_GE(leftOut, 1) << "a flood of FFmpeg's messages is counted, not printed";
    EXPECT_LE(said, 3 * (zavFFmpegLibrary::MAX_MESSAGES + 1));
    EXPECT_EQ(errors.find("mpeg4"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Error at MB"), std::string::npos) << errors;
}
