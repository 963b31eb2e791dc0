// zavSpriteMake: packs every TGA and PNG image of a folder into one sprite
// sheet, written as "<name>.png" and "<name>_sprite.txt" under the base path
// (the sheet file that zavSprite reads). The console command
// "makesprite <folder> <name> [width] [height]" runs it on `spriteMake`.
//
//   spriteMake.GenerateSprite("art/smoke", "sprites/smoke", 0, 0);
//   // -> sprites/smoke.png and sprites/smoke_sprite.txt, found as zavSprite::Find("smoke")
//
// Images are placed in list order, each at the lowest (then leftmost) spot of
// a skyline of column heights; the sheet starts square, large enough for the
// images' total area (4 to 8192 a side) unless width or height (above 0)
// say otherwise, and shrinks afterwards to the powers of two that hold what
// was placed. The size stays for the next run where the area cannot choose
// one.
//
// The folder and the images come from outside: a folder or sheet name that
// leaves the base path is refused; an image that cannot be read or that does
// not fit the sheet is left out with a warning; a sheet larger than
// MAX_SHEET_SIDE a side or MAX_SHEET_PIXELS in all is refused. Each file is
// made in memory and written beside the old one, then renamed over it; only
// a file so written is reported as "wrote". Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/array.h"
#include "framework/str.h"

class zavSpriteMake {
public:
    static constexpr int MAX_SHEET_SIDE = 16384;
    static constexpr int64_t MAX_SHEET_PIXELS = int64_t(8192) * 8192;

    struct spriteInfo_s {
        int32_t x, y, w, h;
    };

    void GenerateSprite(const char *directory, const char *name, int width, int height);

    // A size argument raised to the smallest power of two from 1 to 2^29 that
    // is equal to or greater than it; larger values are returned unchanged.
    static int PowerOfTwo(int value);

    int SheetWidth() const { return m_sheetWidth; }
    int SheetHeight() const { return m_sheetHeight; }

    struct loadedImage_s;  // an image read for the sheet

private:
    // The steps of GenerateSprite on one run's images; each false one warns
    // and ends the run.
    struct sheetRun_s;
    bool LoadImages(sheetRun_s &run);
    bool ChooseSheetSize(const sheetRun_s &run, int width, int height);
    bool Pack(sheetRun_s &run);
    void WriteSheetImage(const char *name, const sheetRun_s &run) const;
    void WriteSheetText(const char *name) const;

    // The lowest, then leftmost, spot for a w x h image on the column heights;
    // false when there is none inside the sheet.
    bool Place(int w, int h, int &x, int &y);
    void FreeLists();

    zavArray<spriteInfo_s> m_infos;  // by sprite, in packing order
    zavArray<zavStr> m_files;        // the image of each sprite
    zavArray<int32_t> m_columns;     // sheet-width heights, for one run
    int m_sheetWidth = 0;
    int m_sheetHeight = 0;
};

extern zavSpriteMake spriteMake;
