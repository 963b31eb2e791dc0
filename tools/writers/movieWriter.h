// Movies written in memory order with the FFmpeg libraries: MPEG-4 part 2
// pictures and 16-bit PCM sound (or none) in an AVI file, the container and
// codecs the game's movie player reads. Bit-exact encoding keeps the bytes the
// same from run to run. Shared by the movie tests, the fuzz seeds and the
// package generator; link avformat, avcodec and avutil.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

// Encodes a movie into an AVI file at a given path, with pictures and sound supplied by callbacks.
// WriteMovie has Open make an encoder and a stream for the video and, if wanted, the sound; both
// must exist before the header is written, because the muxer reads the streams there. Each frame
// then goes through Encode, which moves the finished packets to the muxer through one reused
// packet. At the end the encoders are drained before the trailer. A failure at any step returns
// false, and the state's destructor cleans up.
struct zavMovieShape {
    int width = 64;
    int height = 48;
    // Must be above zero, as it divides audioRate.
    int fps = 25;
    int frames = 25;
    int audioRate = 22050;
    int audioChannels = 1;   // 0: no sound stream
    long audioSamples = -1;  // per channel; -1: as long as the pictures
    int bitRate = 200000;
    // Fills planar YUV 4:2:0 picture i (Y, U and V planes with their line sizes).
    std::function<void(int i, AVFrame *picture)> picture;
    // Sample i of channel c, in -1..1.
    std::function<double(long i, int c)> sound;
};

namespace zavMovieWriterDetail {

// The writer's state; everything is freed by the destructor.
struct zavMovieWriterState {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    // The streams belong to format and are freed with it.
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVPacket *packet = nullptr;

    ~zavMovieWriterState() {
        // The file hangs on format, so it has to be closed before format is freed. The calls below
        // accept null, which lets WriteMovie return early at any stage.
        if (format != nullptr && format->pb != nullptr) {
            avio_closep(&format->pb);
        }
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
    }

    // Sends one frame (null to drain) and writes every packet that comes out.
    bool Encode(AVCodecContext *codec, AVStream *stream, const AVFrame *in) {
        if (avcodec_send_frame(codec, in) < 0) {
            return false;
        }
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            // Neither is a failure: EAGAIN means the encoder wants another frame, EOF that it is
            // fully drained.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            if (r < 0) {
                return false;
            }
            // Writing the header may change the stream's time base from the one Open set, so
            // timestamps are converted for each packet.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so it can be reused
            // without an unref.
            if (av_interleaved_write_frame(format, packet) < 0) {
                return false;
            }
        }
    }

    // Returns an encoder the caller owns, or null with a message in error. The setup callback runs
    // before avcodec_open2, which needs the format and rates already filled in.
    AVCodecContext *Open(AVCodecID id, AVStream **stream, const char *what, std::string &error,
                         const std::function<void(AVCodecContext *)> &setup) {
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
        // Such containers want the codec's headers once, in the stream parameters, instead of in
        // the packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) {
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // The parameters are copied after opening because the encoder may add its header data only
        // then.
        if (avcodec_open2(ctx, codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, ctx) < 0) {
            error = std::string("cannot open the ") + what + " encoder";
            avcodec_free_context(&ctx);
            return nullptr;
        }
        (*stream)->time_base = ctx->time_base;
        return ctx;
    }
};

}  // namespace zavMovieWriterDetail

// Writes the movie to path: for each picture, the sound of its time first (as
// long as there is sound left), then the picture. False with a message in error.
inline bool WriteMovie(const std::string &path, const zavMovieShape &shape, std::string &error) {
    zavMovieWriterDetail::zavMovieWriterState w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "avi", path.c_str()) < 0 || w.format == nullptr) {
        error = "no AVI muxer";
        return false;
    }
    w.format->flags |= AVFMT_FLAG_BITEXACT;
    w.video = w.Open(AV_CODEC_ID_MPEG4, &w.videoStream, "MPEG-4", error, [&shape](AVCodecContext *c) {
        c->width = shape.width;
        c->height = shape.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one picture, so the picture number serves as its pts.
        c->time_base = AVRational{1, shape.fps};
        c->framerate = AVRational{shape.fps, 1};
        c->gop_size = shape.fps;
        c->max_b_frames = 0;
        c->bit_rate = shape.bitRate;
    });
    if (w.video == nullptr) {
        return false;
    }
    if (shape.audioChannels > 0) {
        w.audio = w.Open(AV_CODEC_ID_PCM_S16LE, &w.audioStream, "PCM", error, [&shape](AVCodecContext *c) {
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            c->sample_rate = shape.audioRate;
            av_channel_layout_default(&c->ch_layout, shape.audioChannels);
            // One tick is one sample, so a sound frame's pts is the number of its first sample.
            c->time_base = AVRational{1, shape.audioRate};
        });
        if (w.audio == nullptr) {
            return false;
        }
    }
    w.packet = av_packet_alloc();
    if (w.packet == nullptr) {
        error = "out of memory";
        return false;
    }
    // Creating the file comes after the encoders are open, so a missing encoder leaves an existing
    // file at path untouched.
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        error = "cannot create " + path;
        return false;
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "fflags", "+bitexact", 0);
    const bool header = avformat_write_header(w.format, &options) >= 0;
    // The call above leaves the options it did not use in the dictionary, so it is freed whether
    // or not the header was written.
    av_dict_free(&options);
    if (!header) {
        error = "cannot write the movie's header";
        return false;
    }

    // Rounds down: 22050 / 25 gives 882. Choose a rate that is a multiple of fps to keep sound and
    // pictures the same length.
    const long samplesPerFrame = shape.audioRate / shape.fps;
    // With the defaults this is 25 * 882 = 22050. A larger explicit count is cut off, since the
    // loop below ends with the last picture.
    const long audioSamples = shape.audioSamples < 0 ? shape.frames * samplesPerFrame : shape.audioSamples;
    AVFrame *picture = av_frame_alloc();
    AVFrame *sound = av_frame_alloc();
    bool ok = picture != nullptr && sound != nullptr;
    if (ok) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = shape.width;
        picture->height = shape.height;
        ok = av_frame_get_buffer(picture, 0) >= 0;
    }
    if (ok && w.audio != nullptr) {
        sound->format = AV_SAMPLE_FMT_S16;
        sound->sample_rate = shape.audioRate;
        // The buffer is sized for a full frame; a shorter last one only lowers nb_samples.
        sound->nb_samples = static_cast<int>(samplesPerFrame);
        av_channel_layout_default(&sound->ch_layout, shape.audioChannels);
        ok = av_frame_get_buffer(sound, 0) >= 0;
    }
    for (int i = 0; ok && i < shape.frames; i++) {
        const long first = i * samplesPerFrame;
        if (w.audio != nullptr && first < audioSamples) {
            // The encoder may still hold a reference to the last frame's buffer; this gives the
            // frame a buffer of its own before it is overwritten.
            ok = av_frame_make_writable(sound) >= 0;
            // With 1000 samples and 882 per frame, picture 0 gets 882, picture 1 gets 118 and
            // later ones none.
            const long n = audioSamples - first < samplesPerFrame ? audioSamples - first : samplesPerFrame;
            sound->nb_samples = static_cast<int>(n);
            int16_t *pcm = reinterpret_cast<int16_t *>(sound->data[0]);
            for (long s = 0; ok && s < n; s++) {
                for (int c = 0; c < shape.audioChannels; c++) {
                    const double v = shape.sound ? shape.sound(first + s, c) : 0.0;
                    // Channels are interleaved. Scaling by 30000 keeps -1..1 inside the int16
                    // range of 32767, with a little room to spare.
                    pcm[s * shape.audioChannels + c] = static_cast<int16_t>(std::lround(v * 30000.0));
                }
            }
            sound->pts = first;
            ok = ok && w.Encode(w.audio, w.audioStream, sound);
        }
        ok = ok && av_frame_make_writable(picture) >= 0;
        if (ok) {
            if (shape.picture) {
                shape.picture(i, picture);
            } else {
                // Without a callback the picture is plain grey: chroma stays at the neutral 128
                // and luma rises by 8 a picture, from 248 at picture 31 back to 0 at 32.
                for (int p = 0; p < 3; p++) {
                    const int h = p == 0 ? shape.height : shape.height / 2;
                    for (int y = 0; y < h; y++) {
                        std::memset(picture->data[p] + y * picture->linesize[p], p == 0 ? (i * 8) & 0xFF : 128,
                                    static_cast<size_t>(picture->linesize[p]));
                    }
                }
            }
            picture->pts = i;
            ok = w.Encode(w.video, w.videoStream, picture);
        }
    }
    av_frame_free(&picture);
    av_frame_free(&sound);
    // A null frame makes an encoder give up the packets it still holds, which must be written
    // before the trailer.
    ok = ok && w.Encode(w.video, w.videoStream, nullptr) &&
         (w.audio == nullptr || w.Encode(w.audio, w.audioStream, nullptr));
    // The trailer needs the file still open, so closing it is left to the destructor.
    if (!ok || av_write_trailer(w.format) < 0) {
        error = "cannot encode the movie";
        return false;
    }
    return true;
}
