// The demo episode's sounds and music, synthesised from small recipes: a
// sound is a few tones (a waveform swept between two pitches, with noise,
// an attack and a decay), a music track a chord progression played as bass,
// arpeggio and pad. Effects are 22050 Hz mono; music is 22050 Hz stereo Ogg
// Vorbis with an intro bar before its "LOOP_START".
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media.h"
#include "writers/oggWriter.h"

namespace {

constexpr int RATE = 22050;
constexpr double PI = 3.14159265358979323846;

enum Wave { SINE, SQUARE, SAW, TRIANGLE, NOISE };

// One voice of a sound effect.
struct Tone {
    Wave wave;
    double f0, f1;     // pitch at the start and the end (exponential sweep), Hz
    double start;      // seconds into the sound
    double length;     // seconds
    double attack;     // seconds of rise
    double decay;      // exponential fall per second after the attack (0: none)
    double gain;       // peak, 0..1
    double noise;      // share of noise mixed into the waveform, 0..1
    double vibratoHz;  // pitch wobble rate, 0 for none
    double vibrato;    // pitch wobble depth, a fraction of the pitch
};

// A repeatable noise source (the same numbers on every machine).
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed) {}
    double Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t m_state;
};

double Oscillator(Wave wave, double phase, Noise &noise) {
    const double p = phase - std::floor(phase);
    switch (wave) {
        case SINE:
            return std::sin(2.0 * PI * p);
        case SQUARE:
            return p < 0.5 ? 0.6 : -0.6;
        case SAW:
            return 0.7 * (2.0 * p - 1.0);
        case TRIANGLE:
            return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
        case NOISE:
            return noise.Next();
    }
    return 0.0;
}

// Mixes a tone into the buffer (floats, -1..1 after clipping).
void AddTone(std::vector<double> &out, const Tone &t, uint32_t seed) {
    Noise noise(seed);
    const size_t first = static_cast<size_t>(t.start * RATE);
    const size_t count = static_cast<size_t>(t.length * RATE);
    if (out.size() < first + count) {
        out.resize(first + count, 0.0);
    }
    double phase = 0.0;
    double low = 0.0;
    for (size_t i = 0; i < count; i++) {
        const double s = static_cast<double>(i) / RATE;
        const double along = t.length > 0.0 ? s / t.length : 0.0;
        double f = t.f0 * std::pow(t.f1 / t.f0, along);
        if (t.vibratoHz > 0.0) {
            f *= 1.0 + t.vibrato * std::sin(2.0 * PI * t.vibratoHz * s);
        }
        phase += f / RATE;
        double v = Oscillator(t.wave, phase, noise);
        if (t.noise > 0.0) {
            // Noise through a one-pole low-pass set by the pitch: low tones rumble.
            const double k = std::fmin(1.0, 2.0 * PI * f * 4.0 / RATE);
            low += k * (noise.Next() - low);
            v = v * (1.0 - t.noise) + low * t.noise * 1.6;
        }
        double env = t.attack > 0.0 && s < t.attack ? s / t.attack : 1.0;
        if (t.decay > 0.0 && s >= t.attack) {
            env *= std::exp(-t.decay * (s - t.attack));
        }
        // A short fade at the end keeps the last sample from clicking.
        const double tail = t.length - s;
        if (tail < 0.005) {
            env *= tail / 0.005;
        }
        out[first + i] += v * env * t.gain;
    }
}

std::vector<int16_t> ToPCM(const std::vector<double> &mix) {
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); i++) {
        const double v = std::fmax(-1.0, std::fmin(1.0, mix[i]));
        pcm[i] = static_cast<int16_t>(std::lround(v * 32000.0));
    }
    return pcm;
}

std::vector<double> Render(const std::vector<Tone> &tones) {
    std::vector<double> mix;
    uint32_t seed = 12345;
    for (const Tone &t : tones) {
        AddTone(mix, t, seed);
        seed = seed * 69069u + 1u;
    }
    return mix;
}

// An Ogg Vorbis file of the channels (one vector each, the same length).
std::vector<uint8_t> EncodeOgg(const std::vector<std::vector<double>> &channels, const std::string &loopStart) {
    std::vector<std::string> comments = {"TITLE=zav demo"};
    if (!loopStart.empty()) {
        comments.push_back("LOOP_START=" + loopStart);
    }
    std::vector<uint8_t> out;
    const long frames = static_cast<long>(channels[0].size());
    WriteOggVorbis(
        static_cast<int>(channels.size()), RATE, frames, comments,
        [&channels](long i, int c) {
            const double v = channels[static_cast<size_t>(c)][static_cast<size_t>(i)];
            return static_cast<float>(std::fmax(-1.0, std::fmin(1.0, v)));
        },
        0.3f, out);
    return out;
}

struct Effect {
    const char *name;
    std::vector<Tone> tones;
};

// Pitches of the equal-tempered scale, A4 = 440 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

std::vector<Effect> Effects() {
    //            wave      f0      f1    start length attack decay gain noise vibHz vib
    return {
        {"sounds/weapons/pistol_fire.wav",
         {{NOISE, 900, 300, 0.0, 0.25, 0.002, 18, 0.8, 0, 0, 0}, {SINE, 140, 50, 0.0, 0.2, 0.002, 12, 0.7, 0, 0, 0}}},
        {"sounds/weapons/launcher_fire.ogg",
         {{SAW, 200, 60, 0.0, 0.6, 0.01, 4, 0.5, 0.5, 0, 0}, {NOISE, 600, 200, 0.0, 0.5, 0.005, 6, 0.5, 0, 0, 0}}},
        {"sounds/weapons/impact.wav", {{NOISE, 2000, 400, 0.0, 0.12, 0.001, 30, 0.8, 0, 0, 0}}},
        {"sounds/weapons/explode.ogg",
         {{NOISE, 400, 60, 0.0, 1.4, 0.005, 3, 0.9, 0, 0, 0}, {SINE, 70, 28, 0.0, 1.2, 0.005, 3, 0.8, 0, 0, 0}}},
        {"sounds/weapons/empty.wav", {{SQUARE, 1500, 1400, 0.0, 0.03, 0.001, 60, 0.4, 0, 0, 0}}},
        {"sounds/weapons/switch.wav",
         {{SQUARE, 900, 900, 0.0, 0.04, 0.001, 50, 0.4, 0, 0, 0},
          {SQUARE, 1300, 1300, 0.08, 0.05, 0.001, 50, 0.4, 0, 0, 0}}},
        {"sounds/enemies/grunt_alert.wav", {{SAW, 180, 260, 0.0, 0.5, 0.03, 1, 0.6, 0.2, 7, 0.04}}},
        {"sounds/enemies/grunt_attack.wav", {{SAW, 220, 120, 0.0, 0.35, 0.01, 4, 0.6, 0.4, 0, 0}}},
        {"sounds/enemies/grunt_pain.wav", {{SAW, 300, 200, 0.0, 0.3, 0.01, 3, 0.6, 0.1, 18, 0.08}}},
        {"sounds/enemies/grunt_death.wav", {{SAW, 200, 55, 0.0, 0.9, 0.02, 2, 0.6, 0.3, 5, 0.05}}},
        {"sounds/enemies/spitter_alert.ogg", {{SQUARE, 600, 900, 0.0, 0.4, 0.02, 2, 0.4, 0, 12, 0.05}}},
        {"sounds/enemies/spitter_attack.ogg",
         {{SINE, 900, 300, 0.0, 0.4, 0.005, 5, 0.5, 0.4, 0, 0}, {NOISE, 3000, 800, 0.0, 0.2, 0.002, 15, 0.4, 0, 0, 0}}},
        {"sounds/enemies/spitter_pain.ogg", {{SQUARE, 800, 500, 0.0, 0.3, 0.01, 4, 0.4, 0, 20, 0.06}}},
        {"sounds/enemies/spitter_death.ogg", {{SQUARE, 700, 100, 0.0, 1.0, 0.01, 2, 0.4, 0.2, 9, 0.08}}},
        {"sounds/pickups/health.wav",
         {{SINE, Note(3), Note(3), 0.0, 0.1, 0.005, 10, 0.5, 0, 0, 0},
          {SINE, Note(7), Note(7), 0.08, 0.1, 0.005, 10, 0.5, 0, 0, 0},
          {SINE, Note(10), Note(10), 0.16, 0.2, 0.005, 8, 0.5, 0, 0, 0}}},
        {"sounds/pickups/armour.wav", {{TRIANGLE, 392, 784, 0.0, 0.35, 0.005, 6, 0.6, 0, 30, 0.02}}},
        {"sounds/pickups/ammo.wav",
         {{SQUARE, 440, 440, 0.0, 0.06, 0.002, 20, 0.4, 0, 0, 0},
          {SQUARE, 660, 660, 0.07, 0.08, 0.002, 20, 0.4, 0, 0, 0}}},
        {"sounds/pickups/weapon.wav",
         {{SAW, 220, 220, 0.0, 0.45, 0.01, 4, 0.4, 0, 0, 0},
          {SAW, 330, 330, 0.0, 0.45, 0.01, 4, 0.3, 0, 0, 0},
          {SAW, 440, 440, 0.1, 0.35, 0.01, 5, 0.3, 0, 0, 0}}},
        {"sounds/pickups/key.ogg",
         {{SINE, Note(10), Note(10), 0.0, 0.5, 0.003, 5, 0.4, 0, 0, 0},
          {SINE, Note(14), Note(14), 0.1, 0.5, 0.003, 5, 0.4, 0, 0, 0},
          {SINE, Note(17), Note(17), 0.2, 0.5, 0.003, 5, 0.4, 0, 0, 0},
          {SINE, Note(22), Note(22), 0.3, 0.6, 0.003, 4, 0.4, 0, 0, 0}}},
        {"sounds/pickups/powerup.ogg", {{TRIANGLE, 300, 1200, 0.0, 0.8, 0.02, 1, 0.6, 0, 14, 0.04}}},
        {"sounds/player/jump.wav", {{SINE, 300, 520, 0.0, 0.15, 0.005, 8, 0.5, 0, 0, 0}}},
        {"sounds/player/land.wav",
         {{NOISE, 500, 200, 0.0, 0.1, 0.001, 30, 0.5, 0, 0, 0}, {SINE, 90, 50, 0.0, 0.12, 0.002, 20, 0.6, 0, 0, 0}}},
        {"sounds/player/pain.wav", {{SAW, 260, 180, 0.0, 0.25, 0.01, 5, 0.5, 0.1, 16, 0.06}}},
        {"sounds/player/death.wav", {{SAW, 240, 55, 0.0, 1.2, 0.02, 1.5, 0.6, 0.2, 6, 0.05}}},
        {"sounds/player/footstep.wav", {{NOISE, 400, 150, 0.0, 0.08, 0.002, 40, 0.6, 0, 0, 0}}},
        // Water: a dive's splash, the strokes at the surface, the muffled
        // strokes under it, and the gasps of a swimmer coming up for air.
        {"sounds/water/splash_1.wav",
         {{NOISE, 1800, 300, 0.0, 0.6, 0.003, 6, 0.8, 0, 0, 0}, {SINE, 120, 60, 0.0, 0.3, 0.004, 10, 0.5, 0, 0, 0}}},
        {"sounds/water/splash_2.wav", {{NOISE, 1400, 500, 0.0, 0.3, 0.01, 10, 0.5, 0, 0, 0}}},
        {"sounds/water/splash_3.wav",
         {{NOISE, 1100, 400, 0.0, 0.35, 0.02, 8, 0.45, 0, 0, 0},
          {SINE, 400, 700, 0.05, 0.05, 0.002, 40, 0.2, 0, 0, 0}}},
        {"sounds/water/swim_1.wav", {{NOISE, 300, 120, 0.0, 0.5, 0.08, 5, 0.5, 0, 0, 0}}},
        {"sounds/water/swim_2.wav",
         {{NOISE, 250, 100, 0.0, 0.4, 0.05, 6, 0.5, 0, 0, 0}, {SINE, 500, 900, 0.1, 0.06, 0.002, 40, 0.15, 0, 0, 0}}},
        {"sounds/player/gasp_small.wav", {{NOISE, 2500, 1500, 0.0, 0.35, 0.05, 6, 0.35, 0, 0, 0}}},
        {"sounds/player/gasp_big.wav",
         {{NOISE, 2600, 1200, 0.0, 0.7, 0.08, 3, 0.45, 0, 0, 0}, {SAW, 220, 170, 0.0, 0.5, 0.05, 4, 0.2, 0.3, 0, 0}}},
        // A warp: a rising sweep under a shimmer.
        {"sounds/world/warp.ogg",
         {{SINE, 150, 1200, 0.0, 1.0, 0.05, 1.5, 0.5, 0, 6, 0.05},
          {TRIANGLE, 300, 2400, 0.0, 1.0, 0.05, 2, 0.25, 0, 11, 0.04}}},
        {"sounds/menu/move.wav", {{SINE, 880, 880, 0.0, 0.05, 0.002, 30, 0.4, 0, 0, 0}}},
        {"sounds/menu/select.wav",
         {{SINE, 660, 660, 0.0, 0.12, 0.002, 12, 0.35, 0, 0, 0}, {SINE, 990, 990, 0.03, 0.1, 0.002, 14, 0.3, 0, 0, 0}}},
        {"sounds/menu/back.wav", {{SINE, 440, 330, 0.0, 0.1, 0.002, 15, 0.4, 0, 0, 0}}},
    };
}

bool EndsWith(const std::string &s, const char *tail) {
    const std::string t = tail;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A loop of `loopSeconds` after a fade-in of `introSeconds`; fill writes one
// sample at time t (seconds from the loop's start, wrapping), and is made so
// that the loop's end meets its start.
std::vector<uint8_t> AmbientLoop(double introSeconds, double loopSeconds,
                                 const std::function<double(size_t loopIndex)> &sample) {
    const size_t intro = static_cast<size_t>(introSeconds * RATE);
    const size_t loop = static_cast<size_t>(loopSeconds * RATE);
    std::vector<double> out(intro + loop);
    for (size_t i = 0; i < out.size(); i++) {
        // The intro plays the loop's last part under a fade-in, so the loop
        // start follows it without a seam.
        const size_t inLoop = (i + loop - intro) % loop;
        const double fade = i < intro ? static_cast<double>(i) / static_cast<double>(intro) : 1.0;
        out[i] = sample(inLoop) * fade;
    }
    return EncodeOgg({out}, std::to_string(intro));
}

std::vector<uint8_t> Hum() {
    // 4 seconds hold whole cycles of 55, 110, 165 Hz and of the 0.25 Hz swell.
    return AmbientLoop(0.5, 4.0, [](size_t i) {
        const double t = static_cast<double>(i) / RATE;
        const double swell = 0.8 + 0.2 * std::sin(2.0 * PI * 0.25 * t);
        return swell * (0.35 * std::sin(2.0 * PI * 55.0 * t) + 0.2 * std::sin(2.0 * PI * 110.0 * t) +
                        0.08 * std::sin(2.0 * PI * 165.0 * t));
    });
}

std::vector<uint8_t> Water() {
    const double loopSeconds = 5.0;
    const size_t loop = static_cast<size_t>(loopSeconds * RATE);
    // Low-passed noise that repeats exactly: the filter runs over two rounds
    // of the same noise and the second, settled round is kept.
    std::vector<double> noise(loop);
    Noise source(777);
    for (double &n : noise) {
        n = source.Next();
    }
    std::vector<double> bed(loop);
    double low = 0.0, lower = 0.0;
    for (int round = 0; round < 2; round++) {
        for (size_t i = 0; i < loop; i++) {
            low += 0.08 * (noise[i] - low);
            lower += 0.02 * (low - lower);
            bed[i] = (low - lower) * 2.2;
        }
    }
    // Bubbles: short rising chirps at fixed places.
    const double bubbles[][3] = {{0.3, 500, 0.05}, {1.1, 700, 0.04}, {1.6, 420, 0.06}, {2.4, 900, 0.03},
                                 {3.0, 600, 0.05}, {3.7, 800, 0.04}, {4.4, 520, 0.05}};
    for (const auto &b : bubbles) {
        Tone t = {SINE, b[1], b[1] * 2.0, b[0], b[2], 0.002, 40, 0.25, 0, 0, 0};
        std::vector<double> chirp;
        AddTone(chirp, t, 1);
        for (size_t i = static_cast<size_t>(b[0] * RATE); i < chirp.size() && i < loop; i++) {
            bed[i] += chirp[i];
        }
    }
    return AmbientLoop(0.5, loopSeconds, [&bed](size_t i) { return bed[i]; });
}

struct Track {
    const char *name;
    double bpm;
    int root;                 // semitones from A4 of the first chord's root
    std::vector<int> chords;  // root offsets of the four looping bars
    std::vector<bool> minor;  // minor third per chord
    Wave lead;
    int notesPerBeat;  // arpeggio speed
};

// One bar (four beats) of a chord into the two channels at `at` seconds.
void PlayBar(std::vector<double> &left, std::vector<double> &right, double at, double beat, int root, bool minor,
             const Track &track, bool withBass, uint32_t seed) {
    const int third = minor ? 3 : 4;
    const int chord[4] = {0, third, 7, 12};
    std::vector<double> lead, pad, bass;
    const int steps = 4 * track.notesPerBeat;
    const double step = beat / track.notesPerBeat;
    for (int i = 0; i < steps; i++) {
        const double f = Note(root + chord[(i * 3) % 4] + 12);
        AddTone(lead, {track.lead, f, f, i * step, step * 0.95, 0.005, 6, 0.18, 0, 0, 0}, seed + i);
    }
    for (int k = 0; k < 3; k++) {
        const double f = Note(root + chord[k]);
        AddTone(pad, {TRIANGLE, f, f, 0.0, 4 * beat, 0.3, 0.3, 0.07, 0, 5, 0.003}, seed + 100 + k);
    }
    if (withBass) {
        for (int b = 0; b < 4; b++) {
            const double f = Note(root - 24 + (b == 2 ? 7 : 0));
            AddTone(bass, {SAW, f, f, b * beat, beat * 0.8, 0.01, 3, 0.22, 0.3, 0, 0}, seed + 200 + b);
        }
    }
    const size_t first = static_cast<size_t>(at * RATE);
    auto mix = [&](const std::vector<double> &v, double toLeft, double toRight) {
        for (size_t i = 0; i < v.size() && first + i < left.size(); i++) {
            left[first + i] += v[i] * toLeft;
            right[first + i] += v[i] * toRight;
        }
    };
    mix(lead, 0.8, 0.45);
    mix(pad, 0.6, 0.8);
    mix(bass, 0.7, 0.7);
}

std::vector<uint8_t> Music(const Track &track) {
    const double beat = 60.0 / track.bpm;
    const double bar = 4.0 * beat;
    const size_t introFrames = static_cast<size_t>(bar * RATE);
    const size_t total = introFrames + static_cast<size_t>(bar * RATE) * track.chords.size();
    std::vector<double> left(total, 0.0), right(total, 0.0);
    // The intro bar: the first chord without the bass; then the loop.
    PlayBar(left, right, 0.0, beat, track.root + track.chords[0], track.minor[0], track, false, 1);
    for (size_t i = 0; i < track.chords.size(); i++) {
        const double at = static_cast<double>(introFrames) / RATE + bar * static_cast<double>(i);
        PlayBar(left, right, at, beat, track.root + track.chords[i], track.minor[i], track, true,
                static_cast<uint32_t>(10 + i * 1000));
    }
    return EncodeOgg({left, right}, std::to_string(introFrames));
}

}  // namespace

std::vector<uint8_t> EncodeWAV(const std::vector<int16_t> &samples, int rate) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> v(44 + dataBytes);
    auto put = [&v](size_t at, uint32_t x, int bytes) {
        for (int i = 0; i < bytes; i++) {
            v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
        }
    };
    const char *tags[4] = {"RIFF", "WAVE", "fmt ", "data"};
    const size_t tagAt[4] = {0, 8, 12, 36};
    for (int i = 0; i < 4; i++) {
        for (int c = 0; c < 4; c++) {
            v[tagAt[i] + static_cast<size_t>(c)] = static_cast<uint8_t>(tags[i][c]);
        }
    }
    put(4, 36 + dataBytes, 4);
    put(16, 16, 4);  // fmt chunk size
    put(20, 1, 2);   // PCM
    put(22, 1, 2);   // mono
    put(24, static_cast<uint32_t>(rate), 4);
    put(28, static_cast<uint32_t>(rate) * 2, 4);  // bytes a second
    put(32, 2, 2);                                // bytes a frame
    put(34, 16, 2);                               // bits
    put(40, dataBytes, 4);
    for (size_t i = 0; i < samples.size(); i++) {
        put(44 + 2 * i, static_cast<uint16_t>(samples[i]), 2);
    }
    return v;
}

std::vector<mkpakFile> MakeDemoSounds() {
    std::vector<mkpakFile> files;
    for (const Effect &e : Effects()) {
        const std::vector<double> mix = Render(e.tones);
        mkpakFile f;
        f.name = e.name;
        f.data = EndsWith(f.name, ".ogg") ? EncodeOgg({mix}, "") : EncodeWAV(ToPCM(mix), RATE);
        files.push_back(std::move(f));
    }
    files.push_back({"sounds/ambience/hum.ogg", Hum()});
    files.push_back({"sounds/ambience/water.ogg", Water()});
    // A minor, E minor, C major, F major; roots as semitones from A4.
    const Track tracks[] = {
        {"music/hub.ogg", 90, -12, {0, -4, 3, -2}, {true, false, false, false}, SINE, 2},
        {"music/arena.ogg", 132, -5, {0, -4, -2, -5}, {true, false, false, true}, SQUARE, 4},
        {"music/training.ogg", 110, -9, {0, -3, -7, -5}, {false, true, false, false}, TRIANGLE, 2},
        {"music/credits.ogg", 72, -4, {0, 2, -1, -4}, {false, false, true, true}, SINE, 1},
    };
    for (const Track &t : tracks) {
        files.push_back({t.name, Music(t)});
    }
    return files;
}
