// Ogg Vorbis files written in memory with libvorbisenc: exact sample counts,
// any comments, and the same bytes on every run (a fixed stream serial; links
// of a chained file need serials of their own).
// Shared by the sound tests and the package generator; link vorbisenc.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// `samples` frames of sample(i, channel) in -1..1 at the given VBR quality
// (-0.1 .. 1.0); the comments are "TAG=value" texts. False with an empty
// result when the encoder refuses the format.
inline bool WriteOggVorbis(int channels, int rate, long samples, const std::vector<std::string> &comments,
                           const std::function<float(long, int)> &sample, float quality, std::vector<uint8_t> &out,
                           int serial = 1234) {
    out.clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string &c : comments) {
        vorbis_comment_add(&vc, c.c_str());
    }
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page og;
    auto emit = [&out](const ogg_page &page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &og) != 0) {
        emit(og);
    }
    auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    emit(og);
                }
            }
        }
    };
    const long step = 1024;
    for (long done = 0; done < samples; done += step) {
        long n = samples - done < step ? samples - done : step;
        float **buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
        for (long i = 0; i < n; i++) {
            for (int c = 0; c < channels; c++) {
                buffer[c][i] = sample(done + i, c);
            }
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og) != 0) {
        emit(og);
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}
