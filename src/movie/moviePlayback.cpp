// Playback of a loaded movie on the main thread: the loop over input, frame
// pacing, picture decoding and drawing, with the picture slaved to the sound.
#include "movie/moviePlayer.h"

#include <cerrno>
#include <cmath>

#include "framework/console.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "math/mathlib.h"
#include "movie/ffmpeg/ffmpegLibrary.h"
#include "platform/eventQueue.h"
#include "platform/input.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "rhi/rhiMatrixStack.h"
#include "rhi/rhiShader.h"
#include "rhi/rhiState.h"
#include "rhi/rhiTexture.h"
#include "sound/sound.h"

namespace {

// Enter, Escape or Space, or a click of a mouse button (not a wheel step).
bool IsSkipEvent(const gameEvent_s &ev) {
    if (ev.type == ev_keydown) {
        return ev.data1 == 13 || ev.data1 == 27 || ev.data1 == 32;
    }
    return ev.type == ev_mousedown && ev.data1 >= 1 && ev.data1 <= 3;
}

// From PlayVideo to the movie's sound; its first picture comes 100 ms later.
constexpr double PAUSE_BEFORE_SOUND_MS = 500.0;

// Pictures are paced by their time stamps, but never more than a second apart.
constexpr double MAX_FRAME_DELAY_MS = 1000.0;

struct zavMovieVertex {
    float x, y, z;
    float s, t;
    uint8_t r, g, b, a;
};
static_assert(sizeof(zavMovieVertex) == 24, "the batched-vertex layout");

}  // namespace

// ---------------------------------------------------------------------------
// The loop

void zavMoviePlayer::PlayVideo(const char *file) {
    // A quit (the window closed, SIGTERM) while the movie loads or plays
    // stops it: its reader thread and its resources go before the program,
    // whose end would otherwise pull the thread service from under them.
    inputSys->holdQuit = true;
    Play(file);
    inputSys->holdQuit = false;
    if (inputSys->quitHeld) {
        inputSys->quitHeld = false;
        sys->Shutdown();
    }
}

void zavMoviePlayer::Play(const char *file) {
    // The pause before the sound runs from the movie's turn: what is left of
    // its libraries' opening and its reading (both begun during start-up)
    // and the first picture's drawing are done in it.
    const uint64_t pauseStart = timerSys->GetPerformanceCounter();
    // Without the libraries nothing is shown, so no key is the movie's.
    if (!LibrariesReady(file)) {
        CancelPreload();
        return;
    }
    if (SkipKeyQueued()) {
        CancelPreload();
        return;
    }
    m_currentPacketPts = AV_NOPTS_VALUE;
    // A huge movie takes long to open and read, and each of its pictures long
    // to decode: the skip keys are read throughout, never more than a picture apart.
    m_bAnswerKeys = true;
    if (!LoadAnsweringKeys(file) || m_stop || !CreatePictureTexture()) {
        m_bAnswerKeys = false;
        Close();
        return;
    }
    StartClocks();

    PrepareDrawing();
    const double paused = timerSys->MeasureMS(timerSys->GetPerformanceCounter() - pauseStart);
    WaitAnsweringKeys(paused < PAUSE_BEFORE_SOUND_MS ? static_cast<int>(PAUSE_BEFORE_SOUND_MS - paused) : 0);
    if (!m_timerClock && !m_stop) {
        soundSystem->SetMovieAudioSource(this);
        m_bAudioSourceSet = true;
        soundSystem->PlayMovieAudio(m_sampleRate, m_outChannels);
    }
    WaitAnsweringKeys(100);

    m_bOpen = true;
    m_playStart = ffmpeg.av_gettime();
    m_clockStart = 0;
    while (!((m_videoDone && m_audioDone) || m_stop)) {
        PollSkipKeys();
        UpdateTimerClock();
        if (WaitForNextFrame()) {
            continue;
        }
        DrawFrame();
    }
    m_bAnswerKeys = false;
    Close();
    rhiState->ResetTextureBinding();
    timerSys->Sleep(500);
}

void zavMoviePlayer::WaitAnsweringKeys(int ms) {
    const int64_t end = ffmpeg.av_gettime() + static_cast<int64_t>(ms) * 1000;
    while (!m_stop && ffmpeg.av_gettime() < end) {
        PollSkipKeys();
        timerSys->Sleep(1);
    }
}

// Records before a skip key are consumed; those after it stay queued.
bool zavMoviePlayer::SkipKeyQueued() {
    gameEvent_s ev;
    while (session.m_eventQueue.Read(ev)) {
        if (IsSkipEvent(ev)) {
            return true;
        }
    }
    return false;
}

void zavMoviePlayer::PollSkipKeys(zavEventQueue *typed, zavEventQueue *afterSkip) {
    inputSys->PollInput();
    gameEvent_s ev;
    zavEventTime when;
    while (session.m_eventQueue.Read(ev, when)) {
        // A movie that never plays answers no key: the load keeps them all,
        // and what a skip key would consume only once the movie is there.
        if (typed != nullptr) {
            typed->Post(ev, when);
        }
        if (IsSkipEvent(ev)) {
            if (!m_bKeyLatch) {
                m_stop = true;
                m_bKeyLatch = true;
            }
            if (afterSkip != nullptr) {
                afterSkip->Clear();
            }
            continue;
        }
        if (ev.type == ev_keyup || ev.type == ev_mouseup) {
            m_bKeyLatch = false;
        }
        if (afterSkip != nullptr) {
            afterSkip->Post(ev, when);
        }
    }
    if (inputSys->quitHeld) {
        m_stop = true;
    }
}

// After reading: the sound stands at its start, just above 0, so the first
// picture decodes and the sound waits for it. With no sound stream to follow
// (no sound system, or nothing decoded) the clock follows the time instead.
void zavMoviePlayer::StartClocks() {
    m_videoClock = 0.0;
    m_audioPtsClock = 1e-6;
    m_audioDone = false;
    m_timerClock = !soundSystem->IsInitialized() || m_queuedAudioBytes == 0;
}

void zavMoviePlayer::UpdateTimerClock() {
    const int64_t now = ffmpeg.av_gettime();
    if (!m_timerClock) {
        if (m_audioPulled && m_audioDone) {
            // The sound ended before the pictures (less sound than pictures, or
            // a damaged file): they go on by the clock from where it stopped,
            // a microsecond early, so that the sound stays counted as over.
            m_timerClock = true;
            const double heard = m_audioPtsClock - m_audioStart;
            m_clockStart = now - static_cast<int64_t>((heard > 0.0 ? heard : 0.0) * 1e6) - 1;
        } else if (m_audioPulled || now - m_playStart < 2000000) {
            // A sound stream that never asks for sound (it failed to start)
            // would leave the picture waiting for ever.
            return;
        } else {
            m_timerClock = true;
        }
    }
    if (m_clockStart == 0) {
        if (m_videoClock <= 0.0 && !m_videoDone) {
            return;
        }
        m_clockStart = now;
    }
    const double elapsed = static_cast<double>(now - m_clockStart) / 1e6;
    const double bytesPerSecond = static_cast<double>(m_sampleRate) * m_outChannels * 2;
    const double duration = static_cast<double>(m_queuedAudioBytes) / bytesPerSecond;
    m_audioPtsClock = m_audioStart + elapsed + 1e-6;
    m_audioDone = elapsed >= duration && (duration > 0.0 || m_videoDone);
}

// ---------------------------------------------------------------------------
// Pictures

bool zavMoviePlayer::IsVideoBehindAudio() {
    const double v = m_videoClock;
    const double a = m_audioPtsClock;
    return v > 0.0 && a > 0.0 && a > v;
}

void zavMoviePlayer::DecodeVideo() {
    const double a = m_audioPtsClock;
    if (!m_videoContext || m_videoDone || m_videoClock > a || a <= 0.0) {
        return;
    }
    AVFrame *frame = ffmpeg.av_frame_alloc();
    AVFrame *shown = ffmpeg.av_frame_alloc();
    if (!frame || !shown) {
        ffmpeg.av_frame_free(&frame);
        ffmpeg.av_frame_free(&shown);
        return;
    }
    bool catchUp = m_audioDone ? true : IsVideoBehindAudio();
    bool gotPicture = false;
    bool anyPicture = false;
    while (!(gotPicture && !catchUp)) {
        gotPicture = false;
        const int r = ffmpeg.avcodec_receive_frame(m_videoContext, frame);
        if (r == AVERROR_EOF) {
            m_videoDone = true;
            break;
        }
        if (r != 0) {
            if (m_bVideoDraining) {
                // Nothing more can come out of a drained decoder.
                m_videoDone = true;
                break;
            }
            AVPacket *packet = nullptr;
            if (!m_videoQueue->Get(&packet)) {
                // The end marker: the decoder gives up what it still holds.
                ffmpeg.avcodec_send_packet(m_videoContext, nullptr);
                m_bVideoDraining = true;
                continue;
            }
            if (!packet) {
                break;
            }
            m_currentPacketPts = packet->pts;
            // A packet the decoder refuses is dropped.
            ffmpeg.avcodec_send_packet(m_videoContext, packet);
            ffmpeg.av_packet_free(&packet);
            continue;
        }

        gotPicture = true;
        anyPicture = true;
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) {
            ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : m_currentPacketPts;
        }
        double pts = ts != AV_NOPTS_VALUE ? static_cast<double>(ts) * m_videoTimeBase : 0.0;
        if (!std::isfinite(pts)) {
            pts = 0.0;
        }
        if (pts != 0.0) {
            m_videoClock = pts;
        } else {
            pts = m_videoClock;
        }
        const double d = m_frameDuration;
        const int repeat = frame->repeat_pict > 0 && frame->repeat_pict < 64 ? frame->repeat_pict : 0;
        m_videoClock = m_videoClock + d + repeat * d * 0.5;
        m_frameDelayMs = (pts - m_lastPts) * 1000.0;
        m_lastPts = pts;
        m_frameTime = ffmpeg.av_gettime();
        catchUp = IsVideoBehindAudio();

        ffmpeg.av_frame_unref(shown);
        ffmpeg.av_frame_move_ref(shown, frame);
        if (catchUp && m_bAnswerKeys) {
            PollSkipKeys();
            if (m_stop) {
                break;
            }
        }
    }
    // Of the pictures decoded in one call only the last is shown.
    if (anyPicture && !m_stop) {
        if (ConvertPictureToRGB(shown, m_picture, m_width, m_height)) {
            if (m_texture) {
                m_texture->Update(m_picture, 0, 0, m_width, m_height);
            }
        } else if (!m_bBadPixelFormat) {
            m_bBadPixelFormat = true;
            const char *name = ffmpeg.av_get_pix_fmt_name(static_cast<AVPixelFormat>(shown->format));
            sys->Warning("zavMoviePlayer::DecodeVideo: pixel format %s of %s can't be shown\n", name ? name : "?",
                         m_shownPath.c_str());
        }
    }
    ffmpeg.av_frame_free(&frame);
    ffmpeg.av_frame_free(&shown);
}

// Any 8-bit format FFmpeg describes: YUV (JPEG coefficients, as the movies
// are made) or grey read through the component table, RGB copied.
bool zavMoviePlayer::ConvertPictureToRGB(const AVFrame *frame, uint8_t *rgb, int width, int height) {
    if (!frame || !rgb || width <= 0 || height <= 0 || !ffmpeg.Load()) {
        return false;
    }
    const AVPixFmtDescriptor *desc = ffmpeg.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) ||
        desc->nb_components < 1) {
        return false;
    }
    const bool isRGB = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const int components = desc->nb_components >= 3 ? 3 : 1;
    if (isRGB && components < 3) {
        return false;
    }
    for (int c = 0; c < components; c++) {
        const AVComponentDescriptor &comp = desc->comp[c];
        if (comp.depth != 8 || comp.shift != 0 || comp.plane < 0 || comp.plane >= AV_NUM_DATA_POINTERS ||
            !frame->data[comp.plane] || comp.step < 1) {
            return false;
        }
    }
    const int w = frame->width < width ? frame->width : width;
    const int h = frame->height < height ? frame->height : height;
    if (w <= 0 || h <= 0) {
        return false;
    }
    auto sample = [frame, desc](int c, int row, int x) -> int {
        const AVComponentDescriptor &comp = desc->comp[c];
        // Chroma of YUV is subsampled; RGB and luma are not.
        const bool sub = c > 0 && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int r = sub ? row >> desc->log2_chroma_h : row;
        const int col = sub ? x >> desc->log2_chroma_w : x;
        const uint8_t *p = frame->data[comp.plane] + static_cast<ptrdiff_t>(r) * frame->linesize[comp.plane] +
                           static_cast<ptrdiff_t>(col) * comp.step + comp.offset;
        return *p;
    };
    auto clamp = [](double v) -> uint8_t {
        const int i = static_cast<int>(v);
        return static_cast<uint8_t>(i >= 255 ? 255 : (i <= 0 ? 0 : i));
    };
    for (int r = 0; r < h; r++) {
        uint8_t *out = rgb + static_cast<size_t>(r) * width * 3;
        for (int x = 0; x < w; x++) {
            if (isRGB) {
                out[0] = static_cast<uint8_t>(sample(0, r, x));
                out[1] = static_cast<uint8_t>(sample(1, r, x));
                out[2] = static_cast<uint8_t>(sample(2, r, x));
            } else {
                const double Y = sample(0, r, x);
                const double U = components == 3 ? sample(1, r, x) : 128;
                const double V = components == 3 ? sample(2, r, x) : 128;
                out[0] = clamp(Y + 1.402 * (V - 128.0));
                out[1] = clamp(Y - 0.34414 * (U - 128.0) - 0.71414 * (V - 128.0));
                out[2] = clamp(Y + 1.772 * (U - 128.0));
            }
            out += 3;
        }
    }
    return true;
}

bool zavMoviePlayer::WaitForNextFrame() {
    const double elapsed = static_cast<double>(ffmpeg.av_gettime() - m_frameTime) / 1000.0;
    double delay = m_frameDelayMs;
    if (!std::isfinite(delay) || delay > MAX_FRAME_DELAY_MS) {
        delay = MAX_FRAME_DELAY_MS;
    } else if (delay < 0.0) {
        // Time stamps that go backwards show at once.
        delay = 0.0;
    }
    const double target = delay - m_frameLateness;
    if (target > elapsed) {
        if (target - elapsed > 3.0) {
            timerSys->Sleep(1);
        }
        return true;
    }
    m_audioTime = m_audioClock - m_audioPtsClock;
    m_videoTime = m_audioClock - m_videoClock;
    m_frameLateness = elapsed - delay;
    if (m_frameLateness < 0.0) {
        m_frameLateness = 0.0;
    }
    return false;
}

void zavMoviePlayer::FitToWindow(float W, float H, float w, float h, float &x, float &y, float &drawW, float &drawH) {
    if (W / H > w / h) {
        drawW = w * H / h;
        drawH = H;
    } else {
        drawH = h * W / w;
        drawW = W;
    }
    x = W > drawW ? (W - drawW) * 0.5f : 0.0f;
    y = H > drawH ? (H - drawH) * 0.5f : 0.0f;
}

void zavMoviePlayer::PrepareDrawing() {
    // Drawn into the back buffer, which the first frame clears: never seen.
    DrawPicture();
    rhiState->Finish();
}

void zavMoviePlayer::DrawFrame() {
    DecodeVideo();
    DrawPicture();
    if (cv_developer.GetBool()) {
        console->Draw();
        char text[64];
        std::snprintf(text, sizeof(text), "%f", m_videoTime);
        movieStatLines->DrawStatLine(32.0f, "video time", text);
        std::snprintf(text, sizeof(text), "%f", m_audioTime);
        movieStatLines->DrawStatLine(48.0f, "audio time", text);
    }
    rhiState->Finish();
    rhiState->SwapBuffers();
}

void zavMoviePlayer::DrawPicture() {
    rhiState->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    rhiState->Clear(RHI_CLEAR_COLOR);
    const float W = static_cast<float>(sys->m_width);
    const float H = static_cast<float>(sys->m_height);
    if (W > 0.0f && H > 0.0f && m_texture) {
        // Window pixels, origin at the top left.
        rhiMatrixStack.LoadIdentity(RHI_MATRIX_MODELVIEW);
        rhiMatrixStack.LoadIdentity(RHI_MATRIX_PROJECTION);
        zavMatrix ortho;
        for (float &v : ortho.m) {
            v = 0.0f;
        }
        ortho.m[0] = 2.0f / W;
        ortho.m[5] = -2.0f / H;
        ortho.m[10] = -1.0f;
        ortho.m[12] = -1.0f;
        ortho.m[13] = 1.0f;
        ortho.m[15] = 1.0f;
        rhiMatrixStack.LoadMatrixMode(RHI_MATRIX_PROJECTION, ortho);

        float x, y, dw, dh;
        FitToWindow(W, H, static_cast<float>(m_width), static_cast<float>(m_height), x, y, dw, dh);
        rhiState->SetDepthTest(false);
        rhiState->BindTexture(m_texture);
        rhiShaderManager->BindDefaultShader();
        const zavMovieVertex v[4] = {{x, y, 0.0f, 0.0f, 0.0f, 255, 255, 255, 255},
                                     {x + dw, y, 0.0f, 1.0f, 0.0f, 255, 255, 255, 255},
                                     {x, y + dh, 0.0f, 0.0f, 1.0f, 255, 255, 255, 255},
                                     {x + dw, y + dh, 0.0f, 1.0f, 1.0f, 255, 255, 255, 255}};
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        rhiState->DrawElements(false, v, indices, 4, 6, 3, static_cast<int>(sizeof(zavMovieVertex)), RHI_INDEX_16);
    }
}
