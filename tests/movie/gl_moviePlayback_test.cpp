// Movie pictures on a real OpenGL context (Xvfb or SDL's offscreen driver):
// the picture lands upright, aspect kept and centred; a whole movie plays
// without GL errors.
#include "../rhi/glFixture.h"

#include "movieTestSupport.h"

using namespace movietest;

namespace {

class GLPlayer : public TestPlayer {
public:
    using zavMoviePlayer::DrawFrame;
};

class MovieGLTest : public RHIGLTest {
protected:
    static void SetUpTestSuite() {
        if (!StartMovieDir(s_dir)) {
            return;
        }
        // 2:1, red with the top-left quarter blue.
        s_made = s_dir->Make("flag.avi",
                             "-f lavfi -i color=c=red:size=64x32:rate=25:duration=1 "
                             "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 "
                             "-vf drawbox=x=0:y=0:w=32:h=16:color=blue:t=fill "
                             "-c:v mjpeg -pix_fmt yuvj420p -q:v 2 -c:a pcm_s16le -shortest");
    }
    static void TearDownTestSuite() { EndMovieDir(s_dir); }
    void SetUp() override {
        RHIGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        UseMovieDir(s_dir, s_made);
    }

    static inline MovieDir *s_dir = nullptr;
    static inline bool s_made = false;
};

TEST_F(MovieGLTest, PictureIsUprightFittedAndCentred) {
    // The back buffer is read after the draw: the system object has no
    // window of its own, so its swap presents nothing.
    GLPlayer player;
    ASSERT_TRUE(player.LoadVideo("movies/flag.avi"));
    player.ReadMovie();
    player.StartClocks();
    player.DrawFrame();
    ASSERT_GT(player.VideoClock(), 0.0);
    const std::vector<uint8_t> px = ReadWindow();
    // Window 128 x 96; the 2:1 movie is drawn 128 x 64 from y = 16 (top-down).
    auto at = [&](int x, int yFromTop) { return Pixel(px, WIDTH, x, HEIGHT - 1 - yFromTop); };
    auto expect = [&](int x, int y, int r, int g, int b) {
        const uint8_t *p = at(x, y);
        EXPECT_NEAR(p[0], r, 16) << x << "," << y;
        EXPECT_NEAR(p[1], g, 16) << x << "," << y;
        EXPECT_NEAR(p[2], b, 16) << x << "," << y;
    };
    expect(64, 4, 0, 0, 0);      // black bar above
    expect(64, 91, 0, 0, 0);     // black bar below
    expect(16, 24, 0, 0, 255);   // top-left quarter blue
    expect(100, 24, 255, 0, 0);  // top right red
    expect(16, 70, 255, 0, 0);   // bottom left red
    player.Close();
}

TEST_F(MovieGLTest, WholeMoviePlays) {
    ScopedRecorder rec;
    const int textures = rhiState->GetStats().allocTextures;
    moviePlayer.PlayVideo("movies/flag.avi");
    EXPECT_TRUE(rec.recorder.warnings.empty());
    EXPECT_EQ(rhiState->GetStats().allocTextures, textures);
}

}  // namespace
