// The intro movie: the title rising out of rings of light over a swelling
// chord, encoded with the FFmpeg libraries as MPEG-4 part 2 pictures and
// 16-bit PCM sound in an AVI file, the container and codecs the game's movie
// player reads. Bit-exact encoding keeps the bytes the same from build to build.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media.h"
#include "mediaCanvas.h"
#include "writers/movieWriter.h"

namespace {

using namespace mkpakCanvas;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int FPS = 25;
constexpr int AUDIO_RATE = 22050;
constexpr double PI = 3.14159265358979323846;

// One picture at time t of a movie `length` seconds long.
mkpakImage Frame(double t, double length) {
    Canvas c(WIDTH, HEIGHT);
    c.Gradient(0, 0, WIDTH, HEIGHT, {30, 16, 60, 255}, {6, 4, 14, 255});
    // Rings of light spreading from the middle, one every half second.
    for (int k = 0; k < 8; k++) {
        const double age = t - 0.5 * k;
        if (age < 0.0) {
            continue;
        }
        const double radius = 20.0 + age * 90.0;
        const double fade = std::fmax(0.0, 1.0 - age / 2.0);
        c.Disc(WIDTH / 2.0, HEIGHT / 2.0, radius, {120, 160, 255, static_cast<uint8_t>(180.0 * fade)}, 3.0);
    }
    const double rise = std::fmin(1.0, t / 1.2);
    const uint8_t alpha = static_cast<uint8_t>(255.0 * rise);
    c.Text("ZAV", WIDTH / 2, static_cast<int>(70 + 20 * (1.0 - rise)), 10, {255, 220, 120, alpha});
    if (t > 1.2) {
        const double show = std::fmin(1.0, (t - 1.2) / 0.6);
        c.Text("a demo episode", WIDTH / 2, 170, 2, {200, 200, 230, static_cast<uint8_t>(255.0 * show)});
    }
    // The last half second fades to black.
    const double out = std::fmax(0.0, std::fmin(1.0, (length - t) / 0.5));
    if (out < 1.0) {
        c.Rect(0, 0, WIDTH, HEIGHT, {0, 0, 0, static_cast<uint8_t>(255.0 * (1.0 - out))});
    }
    return c.Image();
}

// The sound at sample i: an A minor chord swelling and fading, a chime at 0.4 s.
double Sound(long i, double length) {
    const double t = static_cast<double>(i) / AUDIO_RATE;
    const double swell = std::fmin(1.0, t / 1.0) * std::fmax(0.0, std::fmin(1.0, (length - t) / 0.7));
    double v = 0.0;
    for (double f : {110.0, 220.0, 261.63, 329.63}) {
        v += 0.12 * std::sin(2.0 * PI * f * t) * (1.0 + 0.2 * std::sin(2.0 * PI * 0.7 * t));
    }
    v *= swell;
    if (t > 0.4) {
        const double d = t - 0.4;
        v += 0.25 * std::sin(2.0 * PI * 1318.5 * d) * std::exp(-3.0 * d);
    }
    return std::fmax(-1.0, std::fmin(1.0, v));
}

// RGBA to planar YUV 4:2:0, full range (the player converts back with the
// same coefficients).
void ToYUV(const mkpakImage &image, AVFrame *frame) {
    for (int y = 0; y < HEIGHT; y++) {
        for (int x = 0; x < WIDTH; x++) {
            const uint8_t *p = &image.rgba[(static_cast<size_t>(y) * WIDTH + x) * 4];
            const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(std::lround(luma));
        }
    }
    for (int y = 0; y < HEIGHT / 2; y++) {
        for (int x = 0; x < WIDTH / 2; x++) {
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; k++) {
                const uint8_t *p = &image.rgba[(static_cast<size_t>(2 * y + k / 2) * WIDTH + 2 * x + k % 2) * 4];
                r += p[0] / 4.0;
                g += p[1] / 4.0;
                b += p[2] / 4.0;
            }
            const double u = 128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b;
            const double v = 128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b;
            frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(std::lround(std::fmin(255.0, u)));
            frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(std::lround(std::fmin(255.0, v)));
        }
    }
}

}  // namespace

bool WriteIntroMovie(const std::string &path, double seconds, std::string &error) {
    zavMovieShape shape;
    shape.width = WIDTH;
    shape.height = HEIGHT;
    shape.fps = FPS;
    shape.frames = static_cast<int>(seconds * FPS);
    shape.audioRate = AUDIO_RATE;
    shape.audioChannels = 1;
    shape.bitRate = 800000;
    shape.picture = [seconds](int i, AVFrame *picture) {
        ToYUV(Frame(static_cast<double>(i) / FPS, seconds), picture);
    };
    shape.sound = [seconds](long i, int) { return Sound(i, seconds); };
    return WriteMovie(path, shape, error);
}
