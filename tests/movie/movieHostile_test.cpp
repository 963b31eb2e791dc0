// Movie files that are playlists or scripts naming other files: HLS playlists,
// ffconcat lists and a bare concat script whose entries lead to a real movie
// outside the game's folder (climbing out, absolute, as "file:" URLs) or to
// one beside them. The player reads the one file the movie's name resolves to
// and nothing else: each is refused with a warning naming it, and inotify,
// watching the outside folder and the movies folder, sees nothing else opened.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "movieTestSupport.h"
#include "support/folderWatch.h"
#include "support/scratchDir.h"
#include "writers/movieWriter.h"

using namespace movietest;

namespace {

constexpr const char *MOVIE = "movies/Orvenlake.avi";

struct Hostile {
    const char *what;
    std::string text;    // the movie file's bytes; OUT stands for the outside folder
    const char *format;  // the demuxer libavformat would run, null: none would take it
};

class MovieHostileTest : public ::testing::Test {
protected:
    // root/base/movies holds the movie and a real one beside it; root/outside
    // holds a real movie and a playlist that names it.
    void SetUp() override {
        ASSERT_TRUE(m_scratch.Made());
        m_root = m_scratch.Path();
        m_outside = m_root + "/outside";
        m_movies = m_root + "/base/movies";
        std::filesystem::create_directories(m_outside);
        std::filesystem::create_directories(m_movies);
        zavMovieShape shape;
        shape.frames = 5;
        std::string error;
        ASSERT_TRUE(WriteMovie(m_outside + "/secret.avi", shape, error)) << error;
        ASSERT_TRUE(WriteMovie(m_movies + "/beside.avi", shape, error)) << error;
        Write(m_outside + "/secret.m3u8", Playlist("secret.avi"));
        zf_basepath.Set((m_root + "/base").c_str());
        ASSERT_TRUE(m_watch.Add(m_outside, {}));
        ASSERT_TRUE(m_watch.Add(m_movies, {"Orvenlake.avi"}));
    }
    void TearDown() override {
        zf_basepath.Set("");
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    static std::string Playlist(const std::string &entry) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n" + entry +
               "\n#EXT-X-ENDLIST\n";
    }
    static void Write(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::vector<Hostile> Cases() const {
        const std::string out = m_outside;
        return {
            {"hls, climbing out", Playlist("../../outside/secret.avi"), "hls"},
            {"hls, absolute", Playlist(out + "/secret.avi"), "hls"},
            {"hls, file: URL", Playlist("file:" + out + "/secret.avi"), "hls"},
            {"hls, a variant playlist outside",
             "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\nfile:" + out + "/secret.m3u8\n", "hls"},
            {"ffconcat, climbing out", "ffconcat version 1.0\nfile '../../outside/secret.avi'\n", "concat"},
            {"ffconcat, file: URL", "ffconcat version 1.0\nfile 'file:" + out + "/secret.avi'\n", "concat"},
            {"ffconcat, a movie beside it", "ffconcat version 1.0\nfile 'beside.avi'\n", "concat"},
            {"concat script without its header", "file '" + out + "/secret.avi'\nduration 1\n", nullptr},
        };
    }

    struct Outcome {
        bool opened;
        std::vector<std::string> warnings;
        int refusedOpens;  // files the demuxer asked the player for
    };
    // The case as the movie, opened (and read, when it opens) by a player of its own.
    Outcome Play(const Hostile &c, bool anyContainer) {
        Write(m_movies + "/Orvenlake.avi", c.text);
        ScopedRecorder rec;
        TestPlayer player;
        if (anyContainer) {
            player.AcceptAnyContainer();
        }
        const bool opened = player.OpenMovie(MOVIE);
        if (opened) {
            player.ReadMovie();
        }
        player.Close();
        return {opened, rec.recorder.warnings, player.RefusedOpens()};
    }

    // The movie as warnings name it: as the system writes it.
    std::string ShownName() const { return m_movies + "/Orvenlake.avi"; }

    // What the watch saw since the last call.
    std::vector<std::string> SeenSince() {
        const std::vector<std::string> seen = m_watch.Seen();
        const std::vector<std::string> fresh(seen.begin() + static_cast<std::ptrdiff_t>(m_seenBefore), seen.end());
        m_seenBefore = seen.size();
        return fresh;
    }
    zavScratchDir m_scratch{"zavmoviehostile"};

    std::string m_root, m_outside, m_movies;
    zavTest::FolderWatch m_watch;
    size_t m_seenBefore = 0;
};

// The inotify watch sees an open the way the test expects it to.
TEST_F(MovieHostileTest, TheWatchSeesAnOpenOutside) {
    std::ifstream(m_outside + "/secret.avi").get();
    EXPECT_EQ(m_watch.Seen(), std::vector<std::string>{m_outside + ": secret.avi opened"});
}

// Only AVI files play: a playlist or script is refused by its format before
// its demuxer reads a line, so it asks for nothing.
TEST_F(MovieHostileTest, PlaylistsAndScriptsAreRefusedBeforeTheyRun) {
    for (const Hostile &c : Cases()) {
        SCOPED_TRACE(c.what);
        const Outcome o = Play(c, false);
        EXPECT_EQ(SeenSince(), std::vector<std::string>{}) << "a file other than the movie was opened";
        EXPECT_FALSE(o.opened);
        const std::string expected = c.format ? "zavMoviePlayer::LoadVideo: Couldn't load " + ShownName() +
                                                    ": its format (" + c.format + ") is not AVI\n"
                                              : "zavMoviePlayer::LoadVideo: Couldn't load " + ShownName() + "\n";
        EXPECT_EQ(o.warnings, std::vector<std::string>{expected}) << "the container check let it through";
        EXPECT_EQ(o.refusedOpens, 0) << "its demuxer ran and asked for other files";
    }
}

// Behind the container check, the demuxers themselves get no file but the
// movie's: HLS asks through the player, which refuses and names the movie;
// concat opens its entries its own way, with no protocol allowed.
TEST_F(MovieHostileTest, ADemuxerLetThroughGetsNoOtherFile) {
    for (const Hostile &c : Cases()) {
        SCOPED_TRACE(c.what);
        const Outcome o = Play(c, true);
        EXPECT_EQ(SeenSince(), std::vector<std::string>{}) << "a file other than the movie was opened";
        EXPECT_FALSE(o.opened) << "it played what it names";
        const std::string w = o.warnings.empty() ? "(no warning)" : o.warnings[0];
        EXPECT_EQ(w.rfind("zavMoviePlayer::", 0), 0u) << w;
        EXPECT_NE(w.find(ShownName()), std::string::npos) << "the movie is not named: " << w;
        if (c.format && std::string(c.format) == "hls") {
            EXPECT_GE(o.refusedOpens, 1);
            EXPECT_EQ(w.rfind("zavMoviePlayer::LoadVideo: " + ShownName() + " asks for another file (", 0), 0u)
                << "the demuxer's request for another file went unseen: " << w;
        }
    }
}

}  // namespace
