// What the playthrough reads off the screen: the mean colour, spread and
// pixels of a region of a frame (in fractions of the window, y from the top),
// and the checks made after each frame the game draws: the HUD's numbers
// against the game's, and the credits' lines against the end line.
//
//   const regionColour sky = RegionMean(frame, 0.3, 0.0, 0.7, 0.06);
//   hudNumbers.CheckFrame();  // after each frame; hudNumbers.firstWrong says what was off
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/image.h"

namespace zavPlaythrough {

// Pixels of a region that must change for a model to count as drawn.
constexpr int SEEN_PIXELS = 40;

// The mean colour of a region given in fractions of the window, y from the
// top; the image is bottom row first.
struct regionColour {
    double r = 0.0, g = 0.0, b = 0.0;
    double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
    double DistanceTo(const regionColour &o) const {
        return std::fabs(r - o.r) + std::fabs(g - o.g) + std::fabs(b - o.b);
    }
};

// The standard deviation of the luma of the image's pixels: 0 for a frame of
// one colour.
double LumaSpread(const zavImage &image);
regionColour RegionMean(const zavImage &image, double left, double top, double right, double bottom);
// The RGB bytes of a region, row by row, to compare two frames.
std::vector<uint8_t> RegionPixels(const zavImage &image, double left, double top, double right, double bottom);
// How many pixels of two same-sized regions differ by more than a step.
int ChangedPixels(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);
// The share of a region's pixels (RegionPixels) within a few steps of a colour.
double ShareOf(const std::vector<uint8_t> &pixels, const regionColour &c);

// The numbers the HUD drew in its health and ammunition boxes, read after
// each frame it drew and checked against what the player object holds: the
// pawn's health, or a third of the armour (rounded up, at least 1) while there
// is armour; the current weapon's ammunition.
class hudNumberCheck {
public:
    void CheckFrame();
    int checked = 0;
    std::string firstWrong;
    // The first number below zero the HUD drew (health, ammunition, lives, life force).
    std::string firstNegative;

private:
    void Check(const char *text, float x, float y);
};
extern hudNumberCheck hudNumbers;

// The end-of-demo line and the credits' lines, both as drawn after each frame
// of the roll: the line's band and every credit line on screen, in the
// credits' 320 x 240 units (the HUD's messages are laid out in 640 x 480).
// A credit line drawn across the message line while it shows is an overlap.
class endLineCheck {
public:
    void CheckFrame();
    int framesShown = 0;  // frames of the roll that drew the end line
    std::string firstOverlap;
};
extern endLineCheck endLine;

// The effects being drawn, by file, with their largest scale: what a slow
// frame was drawing.
std::string EffectsSummary();

}  // namespace zavPlaythrough
