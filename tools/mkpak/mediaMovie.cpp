// The intro movie: the title rising out of rings of light over a swelling
// chord, encoded with the FFmpeg libraries as MPEG-4 part 2 pictures and
// 16-bit PCM sound in an AVI file, the container and codecs the game's movie
// player reads. Bit-exact encoding keeps the bytes the same from build to build.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media.h"
#include "mediaCanvas.h"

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
        c.Disc(WIDTH / 2.0, HEIGHT / 2.0, radius,
               {120, 160, 255, static_cast<uint8_t>(180.0 * fade)}, 3.0);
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
                const uint8_t *p =
                    &image.rgba[(static_cast<size_t>(2 * y + k / 2) * WIDTH + 2 * x + k % 2) * 4];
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

// The writer's state; everything is freed by the destructor.
struct MovieWriter {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool headerWritten = false;

    ~MovieWriter() {
        if (format != nullptr && format->pb != nullptr) {
            avio_closep(&format->pb);
        }
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Sends one frame (null to drain) and writes every packet that comes out.
    bool Encode(AVCodecContext *codec, AVStream *stream, const AVFrame *in) {
        if (avcodec_send_frame(codec, in) < 0) {
            return false;
        }
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            if (r < 0) {
                return false;
            }
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
    }

    AVCodecContext *Open(AVCodecID id, AVStream **stream, const char *what, std::string &error,
                         void (*setup)(AVCodecContext *)) {
        const AVCodec *codec = avcodec_find_encoder(id);
        if (codec == nullptr) {
            error = std::string("no ") + what + " encoder";
            return nullptr;
        }
        *stream = avformat_new_stream(format, nullptr);
        AVCodecContext *ctx = avcodec_alloc_context3(codec);
        if (*stream == nullptr || ctx == nullptr) {
            error = "out of memory";
            avcodec_free_context(&ctx);
            return nullptr;
        }
        setup(ctx);
        ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, ctx) < 0) {
            error = std::string("cannot open the ") + what + " encoder";
            avcodec_free_context(&ctx);
            return nullptr;
        }
        (*stream)->time_base = ctx->time_base;
        return ctx;
    }
};

}  // namespace

bool WriteIntroMovie(const std::string &path, double seconds, std::string &error) {
    MovieWriter w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "avi", path.c_str()) < 0 || w.format == nullptr) {
        error = "no AVI muxer";
        return false;
    }
    w.format->flags |= AVFMT_FLAG_BITEXACT;
    w.video = w.Open(AV_CODEC_ID_MPEG4, &w.videoStream, "MPEG-4", error, [](AVCodecContext *c) {
        c->width = WIDTH;
        c->height = HEIGHT;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, FPS};
        c->framerate = AVRational{FPS, 1};
        c->gop_size = FPS;
        c->max_b_frames = 0;
        c->bit_rate = 800000;
    });
    if (w.video == nullptr) {
        return false;
    }
    w.audio = w.Open(AV_CODEC_ID_PCM_S16LE, &w.audioStream, "PCM", error, [](AVCodecContext *c) {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = AUDIO_RATE;
        av_channel_layout_default(&c->ch_layout, 1);
        c->time_base = AVRational{1, AUDIO_RATE};
    });
    if (w.audio == nullptr) {
        return false;
    }
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (w.frame == nullptr || w.packet == nullptr) {
        error = "out of memory";
        return false;
    }
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        error = "cannot create " + path;
        return false;
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "fflags", "+bitexact", 0);
    const bool header = avformat_write_header(w.format, &options) >= 0;
    av_dict_free(&options);
    if (!header) {
        error = "cannot write the movie's header";
        return false;
    }

    const int frames = static_cast<int>(seconds * FPS);
    const long samplesPerFrame = AUDIO_RATE / FPS;
    AVFrame *picture = av_frame_alloc();
    AVFrame *sound = av_frame_alloc();
    bool ok = picture != nullptr && sound != nullptr;
    if (ok) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = WIDTH;
        picture->height = HEIGHT;
        sound->format = AV_SAMPLE_FMT_S16;
        sound->sample_rate = AUDIO_RATE;
        sound->nb_samples = static_cast<int>(samplesPerFrame);
        av_channel_layout_default(&sound->ch_layout, 1);
        ok = av_frame_get_buffer(picture, 0) >= 0 && av_frame_get_buffer(sound, 0) >= 0;
    }
    for (int i = 0; ok && i < frames; i++) {
        // The sound of this picture's time first, then the picture.
        ok = av_frame_make_writable(sound) >= 0;
        int16_t *pcm = reinterpret_cast<int16_t *>(sound->data[0]);
        for (long s = 0; ok && s < samplesPerFrame; s++) {
            pcm[s] = static_cast<int16_t>(std::lround(Sound(i * samplesPerFrame + s, seconds) * 30000.0));
        }
        sound->pts = i * samplesPerFrame;
        ok = ok && w.Encode(w.audio, w.audioStream, sound);
        ok = ok && av_frame_make_writable(picture) >= 0;
        if (ok) {
            ToYUV(Frame(static_cast<double>(i) / FPS, seconds), picture);
            picture->pts = i;
            ok = w.Encode(w.video, w.videoStream, picture);
        }
    }
    av_frame_free(&picture);
    av_frame_free(&sound);
    ok = ok && w.Encode(w.video, w.videoStream, nullptr) && w.Encode(w.audio, w.audioStream, nullptr);
    if (!ok || av_write_trailer(w.format) < 0) {
        error = "cannot encode the movie";
        return false;
    }
    return true;
}
