// Decoded pictures to RGB: the conversion on hand-made frames of each kind of
// pixel layout, and the first picture of real movies.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <cmath>
#include <memory>
#include <vector>

#include "movieTestSupport.h"
#include "support/skip.h"

using namespace movietest;

namespace {

struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

FramePtr MakeFrame(AVPixelFormat format, int w, int h) {
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    return f;
}

uint8_t Clamp(double v) {
    const int i = static_cast<int>(v);
    return static_cast<uint8_t>(i >= 255 ? 255 : (i <= 0 ? 0 : i));
}

// The JPEG coefficients, truncated then clamped.
void Expected(int Y, int U, int V, uint8_t out[3]) {
    out[0] = Clamp(Y + 1.402 * (V - 128.0));
    out[1] = Clamp(Y - 0.34414 * (U - 128.0) - 0.71414 * (V - 128.0));
    out[2] = Clamp(Y + 1.772 * (U - 128.0));
}

TEST(MoviePicture, Yuv420EveryPixelByTheFormula) {
    const int w = 7, h = 5;  // odd: the last chroma column and row are shared by one pixel
    FramePtr f = MakeFrame(AV_PIX_FMT_YUV420P, w, h);
    for (int r = 0; r < h; r++) {
        for (int x = 0; x < w; x++) {
            f->data[0][r * f->linesize[0] + x] = static_cast<uint8_t>(r * 40 + x * 30);
        }
    }
    for (int r = 0; r < (h + 1) / 2; r++) {
        for (int x = 0; x < (w + 1) / 2; x++) {
            f->data[1][r * f->linesize[1] + x] = static_cast<uint8_t>(r * 90 + x * 20);
            f->data[2][r * f->linesize[2] + x] = static_cast<uint8_t>(255 - r * 70 - x * 50);
        }
    }
    std::vector<uint8_t> rgb(w * h * 3, 7);
    ASSERT_TRUE(zavMoviePlayer::ConvertPictureToRGB(f.get(), rgb.data(), w, h));
    for (int r = 0; r < h; r++) {
        for (int x = 0; x < w; x++) {
            uint8_t want[3];
            Expected(f->data[0][r * f->linesize[0] + x], f->data[1][(r / 2) * f->linesize[1] + x / 2],
                     f->data[2][(r / 2) * f->linesize[2] + x / 2], want);
            const uint8_t *got = &rgb[(r * w + x) * 3];
            ASSERT_EQ(got[0], want[0]) << r << "," << x;
            ASSERT_EQ(got[1], want[1]) << r << "," << x;
            ASSERT_EQ(got[2], want[2]) << r << "," << x;
        }
    }
}

TEST(MoviePicture, OtherLayoutsConvertOrAreRefused) {
    struct Case {
        AVPixelFormat format;
        bool ok;
        uint8_t want[3];  // for a frame filled with one value per plane
    };
    // Planes filled with 200, 100, 50 (and 255 for alpha).
    uint8_t yuv[3];
    Expected(200, 100, 50, yuv);
    const Case cases[] = {
        {AV_PIX_FMT_YUVJ444P, true, {yuv[0], yuv[1], yuv[2]}},
        {AV_PIX_FMT_YUV422P, true, {yuv[0], yuv[1], yuv[2]}},
        {AV_PIX_FMT_YUV410P, true, {yuv[0], yuv[1], yuv[2]}},
        {AV_PIX_FMT_GRAY8, true, {200, 200, 200}},
        {AV_PIX_FMT_GBRP, true, {50, 200, 100}},  // planes G, B, R
        {AV_PIX_FMT_PAL8, false, {0, 0, 0}},
        {AV_PIX_FMT_YUV420P10LE, false, {0, 0, 0}},
        {AV_PIX_FMT_MONOWHITE, false, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        FramePtr f = MakeFrame(c.format, 6, 4);
        const uint8_t fill[4] = {200, 100, 50, 255};
        const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(c.format);
        for (int p = 0; p < 4 && f->data[p]; p++) {
            const bool chroma = (p == 1 || p == 2) && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
            const int rows = chroma ? -((-4) >> d->log2_chroma_h) : 4;
            const size_t size =
                (d->flags & AV_PIX_FMT_FLAG_PAL) && p == 1 ? 1024 : static_cast<size_t>(f->linesize[p]) * rows;
            std::memset(f->data[p], fill[p], size);
        }
        std::vector<uint8_t> rgb(6 * 4 * 3, 7);
        ASSERT_EQ(zavMoviePlayer::ConvertPictureToRGB(f.get(), rgb.data(), 6, 4), c.ok);
        for (int i = 0; i < 6 * 4; i++) {
            if (c.ok) {
                ASSERT_EQ(rgb[i * 3], c.want[0]);
                ASSERT_EQ(rgb[i * 3 + 1], c.want[1]);
                ASSERT_EQ(rgb[i * 3 + 2], c.want[2]);
            } else {
                ASSERT_EQ(rgb[i * 3], 7);  // left alone
            }
        }
    }
    // Packed RGB layouts.
    FramePtr bgra = MakeFrame(AV_PIX_FMT_BGRA, 3, 2);
    for (int r = 0; r < 2; r++) {
        for (int x = 0; x < 3; x++) {
            uint8_t *p = bgra->data[0] + r * bgra->linesize[0] + x * 4;
            p[0] = 10;  // B
            p[1] = 20;  // G
            p[2] = 30;  // R
            p[3] = 40;
        }
    }
    std::vector<uint8_t> rgb(3 * 2 * 3);
    ASSERT_TRUE(zavMoviePlayer::ConvertPictureToRGB(bgra.get(), rgb.data(), 3, 2));
    EXPECT_EQ(rgb[0], 30);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 10);
}

TEST(MoviePicture, OnlyTheSharedPartIsWritten) {
    FramePtr big = MakeFrame(AV_PIX_FMT_GRAY8, 10, 10);
    for (int r = 0; r < 10; r++) {
        std::memset(big->data[0] + r * big->linesize[0], 90, 10);
    }
    // A frame larger than the picture buffer (a size change mid-stream).
    std::vector<uint8_t> small(4 * 3 * 3 + 16, 1);
    ASSERT_TRUE(zavMoviePlayer::ConvertPictureToRGB(big.get(), small.data(), 4, 3));
    for (size_t i = 0; i < 4 * 3 * 3; i++) {
        ASSERT_EQ(small[i], 90);
    }
    for (size_t i = 4 * 3 * 3; i < small.size(); i++) {
        ASSERT_EQ(small[i], 1);
    }
    // A smaller frame leaves the rest alone.
    FramePtr tiny = MakeFrame(AV_PIX_FMT_GRAY8, 2, 1);
    std::memset(tiny->data[0], 30, 2);
    std::vector<uint8_t> rgb(4 * 3 * 3, 1);
    ASSERT_TRUE(zavMoviePlayer::ConvertPictureToRGB(tiny.get(), rgb.data(), 4, 3));
    EXPECT_EQ(rgb[0], 30);
    EXPECT_EQ(rgb[5], 30);
    EXPECT_EQ(rgb[6], 1);
    EXPECT_EQ(rgb[12], 1);
    EXPECT_FALSE(zavMoviePlayer::ConvertPictureToRGB(nullptr, rgb.data(), 4, 3));
}

class MovieFirstPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!StartMovieDir(s_dir)) {
            return;
        }
        // Red, with the top-left quarter blue; sound is one tone.
        const std::string red =
            "-f lavfi -i color=c=red:size=64x32:rate=25:duration=1 "
            "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 "
            "-vf drawbox=x=0:y=0:w=32:h=16:color=blue:t=fill ";
        s_made = s_dir->Make("j420.avi", red + "-c:v mjpeg -pix_fmt yuvj420p -q:v 2 -c:a pcm_s16le -shortest") &&
                 s_dir->Make("j444.avi", red + "-c:v mjpeg -pix_fmt yuvj444p -q:v 2 -c:a pcm_s16le -shortest") &&
                 s_dir->Make("m4.avi", red + "-c:v mpeg4 -q:v 2 -c:a pcm_s16le -shortest") &&
                 s_dir->Make("raw.avi", red + "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -shortest");
    }
    static void TearDownTestSuite() { EndMovieDir(s_dir); }
    void SetUp() override { UseMovieDir(s_dir, s_made); }
    static inline MovieDir *s_dir = nullptr;
    static inline bool s_made = false;
};

TEST_F(MovieFirstPictureTest, SolidColoursComeOutInPlace) {
    struct Case {
        const char *file;
        int tolerance;
    } cases[] = {{"j420.avi", 12},
                 {"j444.avi", 12},
                 {"m4.avi", 40},
                 {"raw.avi", 4}};  // mpeg4 is limited range; raw is bottom-up BGR
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TestPlayer player;
        ASSERT_TRUE(player.OpenMovie((std::string("movies/") + c.file).c_str()));
        player.ReadMovie();
        player.StartClocks();
        player.DecodeVideo();
        ASSERT_GT(player.VideoClock(), 0.0);
        const uint8_t *p = player.Picture();
        auto near = [&](int x, int y, int r, int g, int b) {
            const uint8_t *px = p + (y * 64 + x) * 3;
            EXPECT_NEAR(px[0], r, c.tolerance) << x << "," << y;
            EXPECT_NEAR(px[1], g, c.tolerance) << x << "," << y;
            EXPECT_NEAR(px[2], b, c.tolerance) << x << "," << y;
        };
        near(8, 4, 0, 0, 255);   // top left: blue
        near(48, 4, 255, 0, 0);  // top right: red
        near(8, 28, 255, 0, 0);  // bottom left: red
        near(56, 28, 255, 0, 0);
    }
}

}  // namespace
