// FFmpeg's libraries are opened when a movie first plays. Without them the
// movie is skipped with a warning naming what is missing, and the keys typed
// meanwhile stay the game's; once they can be found, movies play again.
// Its own executable: the libraries must not have been loaded before.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "framework/session.h"
#include "movie/ffmpeg/ffmpegLibrary.h"
#include "movieTestSupport.h"
#include "platform/eventQueue.h"
#include "rhi/fakeGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "rhi/rhiContext.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "support/fakeInput.h"
#include "writers/movieWriter.h"

using namespace movietest;

namespace {

// Counts the polls; posts nothing.
class CountingInput : public zavFakeInput {
public:
    int polls = 0;
    void PollInput() override { ++polls; }
};

TEST(MovieLibraries, MissingOnesSkipTheMovieWithAWarningAndLeaveTheKeysToTheGame) {
    ASSERT_FALSE(ffmpeg.Loaded()) << "an earlier step of this program loaded the libraries";
    MovieDir dir;
    zavMovieShape shape;
    shape.frames = 10;
    std::string error;
    ASSERT_TRUE(WriteMovie(dir.Path("m.avi"), shape, error)) << error;

    FakeGL gl;
    rhiContext->Init();
    rhiState->Init();
    rhiMatrixStack.Init();
    rhiShaderManager->Init();
    zavInput *previousInput = inputSys;
    CountingInput input;
    inputSys = &input;

    // A library that is not there, and one that is there without FFmpeg's functions.
    struct Case {
        int library;
        const char *name;
        const char *named;  // what the warning must name
    };
    const Case cases[] = {
        {1, "libzav-no-such-avcodec.so.59", "libzav-no-such-avcodec.so.59"},
        {0, "libzav-no-such-avutil.so.57", "libzav-no-such-avutil.so.57"},
        {2, "libz.so.1", "av_probe_input_buffer2 in libz.so.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ffmpeg.SetLibraryName(c.library, c.name);
        ScopedRecorder rec;
        zavEventQueue &q = session.m_eventQueue;
        q.Clear();
        // A game key, a skip key and another game key, typed as the window appeared.
        q.Post(gameEvent_s{ev_keydown, 'w', 0, 0, 0});
        q.Post(gameEvent_s{ev_keydown, 27, 0, 0, 0});
        q.Post(gameEvent_s{ev_keydown, 'e', 0, 0, 0});
        moviePlayer.PlayVideo("movies/m.avi");
        ASSERT_EQ(rec.recorder.warnings.size(), 1u);
        const std::string &w = rec.recorder.warnings[0];
        EXPECT_NE(w.find("movies/m.avi is skipped"), std::string::npos) << w;
        EXPECT_NE(w.find(c.named), std::string::npos) << w;
        EXPECT_FALSE(ffmpeg.Loaded());
        EXPECT_EQ(gl.Count("glTexImage2D"), 0);
        EXPECT_EQ(gl.swaps, 0);
        // Every key is still the game's, in order.
        std::vector<int> keys;
        gameEvent_s ev;
        while (q.Read(ev)) {
            keys.push_back(ev.data1);
        }
        EXPECT_EQ(keys, (std::vector<int>{'w', 27, 'e'}));
        // The steps the tools and tests use refuse too, with the same warning.
        TestPlayer player;
        EXPECT_FALSE(player.OpenMovie("movies/m.avi"));
        EXPECT_EQ(rec.recorder.warnings.size(), 2u);
        ffmpeg.SetLibraryName(c.library, nullptr);
    }
    EXPECT_EQ(input.polls, 0) << "nothing to skip, so no key is read";

    // Found again, the same player plays the movie to its end.
    {
        ScopedRecorder rec;
        moviePlayer.PlayVideo("movies/m.avi");
        EXPECT_TRUE(rec.recorder.warnings.empty()) << rec.recorder.warnings[0];
        EXPECT_TRUE(ffmpeg.Loaded());
        EXPECT_EQ(gl.Count("glTexImage2D"), 1);
        EXPECT_GT(gl.swaps, 0);
        EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
    }
    // Opened by their own sonames: those the program was built against.
    for (int i = 0; i < zavFFmpegLibrary::LIBRARIES; i++) {
        void *h = dlopen(ffmpeg.LibraryName(i), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(h, nullptr) << ffmpeg.LibraryName(i);
        if (h != nullptr) {
            dlclose(h);
        }
    }
    inputSys = previousInput;
    rhiShaderManager->Shutdown();
    static_cast<zavRHIShaderManagerGL *>(rhiShaderManager)->Clear();
}

}  // namespace
