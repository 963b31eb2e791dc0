// zavVisBuilder: precomputes, for every sector of a map, which static-mesh
// placements can be seen from anywhere inside it. The console command
// "buildvis <file.map> [spacing]" runs it.
//
// Each placement is drawn in its own flat colour ("progs/vistest") from many
// sample points of the sector (its corners and a grid of points about the
// spacing apart), in several directions and heights; the frames are read back
// and every colour found marks its placement visible. The result is one bit
// row per sector, bit i for placement i in map order (cells in order,
// placements in order within a cell). It is written as "visibility.bin" (a
// lump of one block: the rows file) and appended to a copy of the map,
// written as "out.map", where the map loader takes it as the visibility block.
//
//   zavVisBuilder::Run("maps/e1m1.map", "6", *visBuildHost);   // spacing 6 x 10.24
//
//   zavLumpFile map;                                           // or on a lump in memory
//   ...
//   int rows = zavVisBuilder::Build(map, zavVisBuilder::DEFAULT_SPACING, host);
//
// The map comes from outside: its blocks, record sizes and every index are
// checked before anything is drawn; a bad map is a warning and no block is
// added. Main thread only; the main loop is blocked while it runs, and
// Escape (polled before every view drawn) ends it at once with the rows of
// the sectors done so far; the sector it came in gets no row. The end is
// logged: the files written, their rows and sizes, or why nothing was.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "math/mathlib.h"

class zavLumpFile;

// What the builder needs of the window and the session. Tests pass their own.
class zavVisBuildHost {
public:
    virtual ~zavVisBuildHost() = default;
    // The frame that is drawn and read back, in pixels, and its aspect.
    virtual int WindowWidth() = 0;
    virtual int WindowHeight() = 0;
    virtual float WindowAspect() = 0;
    // Polls input and drains the session's events; whether Escape was
    // pressed. Called before every view, so it must be cheap.
    virtual bool EscapePressed() = 0;
    // The read-out after each sample point, then the buffer swap.
    virtual void ShowProgress(int point, int numPoints, int sector, int numSectors) = 0;
};

// The game window: the rendering interface's window size, the system's
// aspect, the console font in yellow at the top left.
class zavVisBuildHostLocal : public zavVisBuildHost {
public:
    int WindowWidth() override;
    int WindowHeight() override;
    float WindowAspect() override;
    bool EscapePressed() override;
    void ShowProgress(int point, int numPoints, int sector, int numSectors) override;
};

extern zavVisBuildHost *visBuildHost;

class zavVisBuilder {
public:
    // The command's spacing argument counts in these units.
    static constexpr float GAME_SCALE = 10.24f;
    static constexpr float DEFAULT_SPACING = 3.0f * GAME_SCALE;
    // The command's usage line, as the console reference names its arguments.
    static constexpr const char *USAGE = "buildvis <file.map> [spacing (default = 3)]\n";
    // The identification colour of the first placement of a run.
    static constexpr uint32_t FIRST_COLOR_ID = 0x198E9;
    // Bounds on the subdivision of one sector, so that a sector far larger
    // than the spacing (or with coordinates that never halve below it) ends.
    static constexpr int MAX_SUBDIVISIONS = 1 << 20;
    static constexpr int MAX_SAMPLE_POINTS = 1 << 16;

    // The command: reads fileName whole (loose, under the base path),
    // builds on a copy and writes "out.map" (and "visibility.bin"). A map
    // that cannot be read is a warning naming it, and nothing is written.
    // subdivArg is the optional second argument (spacing / GAME_SCALE); a
    // spacing that is not above 0 prints the usage line and does nothing.
    static void Run(const char *fileName, const char *subdivArg, zavVisBuildHost &host);

    // Builds the rows of map with the given spacing, writes "visibility.bin"
    // and appends the rows file as the map's visibility block (block 7: a
    // visibility block the map already had is replaced). The number of rows
    // appended, or -1 when nothing was added (no "progs/vistest", no
    // placements, a bad map), or STOPPED when a quit signal ended it:
    // nothing is written or added then. Escape ends it with the rows of the
    // sectors done, written and added like a whole build's.
    static constexpr int STOPPED = -2;
    static int Build(zavLumpFile &map, float spacing, zavVisBuildHost &host);

    // The sample points of a triangle: its corners, then points of its
    // subdivision no closer than spacing to the points before them. False
    // when the subdivision was cut short by the bounds above.
    static bool SamplePoints(const zavVec3 corners[3], float spacing, zavArray<zavVec3> &points);
    // The identification colour after id.
    static uint32_t NextColorId(uint32_t id);
    // The read-back value (0xAABBGGRR) of a colour with channels in 0..1.
    static uint32_t ColorValue(const zavVec3 &color);
    // Bytes of a row of count bits: whole 64-bit words.
    static int RowBytes(int count);
    // Height of the plane through the three points at (x, y); the points'
    // mean height when the plane is vertical.
    static float PlaneHeight(const zavVec3 corners[3], float x, float y);
};
