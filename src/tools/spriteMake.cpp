/*
 * Turns the images of a folder into one sheet picture and a text of rectangles. GenerateSprite
 * checks the folder and the name, then LoadImages fills the run, ChooseSheetSize sets the sheet's
 * sides from those images, and Pack gives each one its spot through Place; a false from one of
 * these steps ends the run before anything is written. Index i means the same sprite in the run's
 * packed list, in m_infos and in m_files, and both writers rely on that. The lists are emptied at
 * the end of a run, while the sheet's sides stay in the object.
 */
#include "tools/spriteMake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "framework/array.h"
#include "framework/cmd.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/system.h"
#include "renderer/image.h"
#include "tools/toolReport.h"

zavSpriteMake spriteMake;

namespace {

// Keeps the doubling in PowerOfTwo inside int: a value just above 2^30 would need 2^31, which a
// 32-bit int cannot hold.
constexpr int MAX_POWER = 1 << 29;

}  // namespace

struct zavSpriteMake::loadedImage_s {
    std::string file;
    std::unique_ptr<zavImage> image;
    int width;  // of the picture (TGA and BMP buffers are padded)
    int height;
};

// One run of the sheet maker: the folder, the images read and those packed.
struct zavSpriteMake::sheetRun_s {
    std::string dir;
    std::vector<loadedImage_s> images;
    // These point into images, so that vector must not grow or be reordered once Pack has filled
    // this list.
    std::vector<const loadedImage_s *> packed;
};

namespace {

using loadedImage_s = zavSpriteMake::loadedImage_s;

// The picture alone, without the reader's power-of-two padding.
const zavImage &Picture(const loadedImage_s &loaded, zavImage &crop) {
    // The result refers either to the loaded image or to the caller's crop, so both must outlive
    // its use.
    const zavImage &image = *loaded.image;
    if (loaded.width == image.width && loaded.height == image.height) {
        return image;
    }
    crop.colorType = image.colorType;
    crop.width = crop.origWidth = loaded.width;
    crop.height = crop.origHeight = loaded.height;
    crop.AllocPixels();
    const size_t bytes = size_t(image.BytesPerPixel());
    const size_t rowBytes = size_t(loaded.width) * bytes;
    // Source rows lie image.width pixels apart, crop rows only loaded.width. A picture 100 wide in
    // a buffer 128 wide, at 4 bytes a pixel, copies 400 bytes a row and steps 512 in the source.
    for (int r = 0; r < loaded.height; r++) {
        std::memcpy(crop.pixels + size_t(r) * rowBytes, image.pixels + size_t(r) * size_t(image.width) * bytes,
                    rowBytes);
    }
    return crop;
}

// A file name as one comment line of the sheet text: no byte may end the line.
std::string CommentText(const std::string &file) {
    std::string text = file;
    for (char &c : text) {
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative there and be replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

// Writes the whole PNG file of the image, or nothing.
bool WriteSheetPNG(const zavImage &sheet, const std::string &name, const char *path) {
    char *bytes = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&bytes, &size);
    if (mem == nullptr) {
        sys->Warning("Couldn't write %s: no memory to encode it\n", zavHostPath(path).c_str());
        return false;
    }
    const bool made = sheet.WritePNG(mem);
    // The stream is closed even after a failed encode, and before bytes and size are read, since
    // they are final only then.
    const bool closed = std::fclose(mem) == 0;
    bool ok = made && closed && size <= static_cast<size_t>(zavPakFile::MAX_FILE_SIZE);
    if (ok) {
        // The size was tested against the limit first, so the cast to int loses nothing.
        ok = zavWriteFile(name, "zavSpriteMake::GenerateSprite", bytes, static_cast<int>(size));
    } else if (made && closed) {
        sys->Warning("Couldn't write %s: the PNG would be larger than %d bytes\n", zavHostPath(path).c_str(),
                     zavPakFile::MAX_FILE_SIZE);
    } else {
        sys->Warning("Couldn't write %s: the sheet could not be encoded as PNG\n", zavHostPath(path).c_str());
    }
    // The buffer of open_memstream belongs to the caller, so it is freed on success and failure
    // alike.
    std::free(bytes);
    return ok;
}

}  // namespace

// Doubles from 1 until the value is reached: 100 gives 128, 128 stays 128, and 0 or a negative
// value gives 1.
int zavSpriteMake::PowerOfTwo(int value) {
    if (value > MAX_POWER) {
        return value;
    }
    int p = 1;
    while (p < value) {
        p <<= 1;
    }
    return p;
}

void zavSpriteMake::FreeLists() {
    m_infos.Reset();
    m_files.Reset();
    m_columns.Reset();
}

// Slides a window w columns wide over the skyline; the image rests on the highest column under it.
// With heights 4, 4, 2, 2 in a sheet 8 high and w = 2, column 0 offers 4, column 1 is no better,
// and column 2 offers 2, so the spot is x = 2, y = 2.
bool zavSpriteMake::Place(int w, int h, int &x, int &y) {
    const int sheetWidth = static_cast<int>(m_columns.Length());
    int best = m_sheetHeight;
    int bestX = -1;
    for (int cx = 0; cx + w <= sheetWidth; cx++) {
        int top = 0;
        bool below = true;
        for (int c = cx; c < cx + w; c++) {
            // Equal counts as no better, so the leftmost of equally low spots wins, and a column
            // already at the sheet's height is never used.
            if (m_columns[unsigned(c)] >= best) {
                below = false;
                break;
            }
            top = std::max(top, m_columns[unsigned(c)]);
        }
        if (below) {
            best = top;
            bestX = cx;
        }
    }
    // bestX stays -1 when the image is wider than the sheet or each window holds a full column. If
    // the lowest spot is too high for h, any other would be too, so no second search is needed.
    // The sum is made in 64 bits so it cannot overflow.
    if (bestX < 0 || int64_t(best) + h > m_sheetHeight) {
        return false;
    }
    for (int c = bestX; c < bestX + w; c++) {
        // The whole width rises to the image's lower edge, so a gap left under it is not offered
        // to later images.
        m_columns[unsigned(c)] = best + h;
    }
    x = bestX;
    y = best;
    return true;
}

// The images the folder lists, TGA and PNG, each read once; a warning for
// each that cannot be read, and for a folder without any.
bool zavSpriteMake::LoadImages(sheetRun_s &run) {
    const std::string &dir = run.dir;
    std::vector<loadedImage_s> &images = run.images;
    zavArray<zavStr> listed;
    zavPakFile::GetMatchingFiles(listed, dir.c_str());
    std::set<std::string> seen;
    int numListed = 0;
    for (unsigned i = 0; i < listed.Length(); i++) {
        const char *file = listed[i].c_str();
        if (zavStr::IndexOf(file, ".tga") < 0 && zavStr::IndexOf(file, ".png") < 0) {
            continue;
        }
        // The same entry in two packages is one image.
        if (!seen.insert(file).second) {
            continue;
        }
        // Counted before the read, so the closing message can tell a folder of unreadable images
        // from one without any.
        numListed++;
        loadedImage_s loaded{file, std::make_unique<zavImage>(), 0, 0};
        loaded.image->LoadFromFile(file);
        const zavImage &image = *loaded.image;
        // The smaller of the two sizes, so Picture never copies past the pixel buffer.
        loaded.width = std::min(image.origWidth, image.width);
        loaded.height = std::min(image.origHeight, image.height);
        if (image.pixels == nullptr || loaded.width <= 0 || loaded.height <= 0) {
            sys->Warning("zavSpriteMake::GenerateSprite: %s could not be read; left out\n", file);
            continue;
        }
        images.push_back(std::move(loaded));
    }
    if (!images.empty()) {
        return true;
    }
    sys->Warning("zavSpriteMake::GenerateSprite: no sprites found\n");
    if (numListed > 0) {
        Tool_NothingWritten("makesprite", "none of the %i images under %s could be read", numListed, dir.c_str());
    } else {
        Tool_NothingWritten(
            "makesprite", "no TGA or PNG image under %s in the packages%s", dir.c_str(),
            zavPakFile::DeveloperMode() ? " or under the base path" : " (loose files are read only with developer 1)");
    }
    return false;
}

// A square sheet twice the side whose square holds the total area, unless
// width or height say otherwise; false for a sheet too large.
bool zavSpriteMake::ChooseSheetSize(const sheetRun_s &run, int width, int height) {
    const std::vector<loadedImage_s> &images = run.images;
    int64_t area = 0;
    for (const loadedImage_s &loaded : images) {
        area += int64_t(loaded.width) * loaded.height;
    }
    // Starts from the last run's size, 0 before the first, which stands when the area is too large
    // for the loop below.
    int sheetWidth = m_sheetWidth;
    int sheetHeight = m_sheetHeight;
    bool sized = false;
    // Tries sides from 2 to 4096. Five images of 100 x 100 have an area of 50000: 128 squared is
    // too small, 256 squared is 65536, so the sheet becomes 512 x 512.
    for (int n = 1; n <= 12 && !sized; n++) {
        const int64_t side = int64_t(1) << n;
        if (side * side >= area) {
            sheetWidth = sheetHeight = static_cast<int>(2 * side);
            sized = true;
        }
    }
    // Too much for any size the area chooses, and no earlier run's size.
    if (!sized && (sheetWidth <= 0 || sheetHeight <= 0)) {
        sheetWidth = sheetHeight = 8192;
    }
    // Width and height override separately, so one can be given while the other is still chosen.
    if (width > 0) {
        sheetWidth = width;
    }
    if (height > 0) {
        sheetHeight = height;
    }
    // Both limits are needed: 16384 x 16384 passes the side test but has four times the pixels
    // allowed.
    if (sheetWidth <= 0 || sheetHeight <= 0 || sheetWidth > MAX_SHEET_SIDE || sheetHeight > MAX_SHEET_SIDE ||
        int64_t(sheetWidth) * sheetHeight > MAX_SHEET_PIXELS) {
        sys->Warning("zavSpriteMake::GenerateSprite: a sheet of %i x %i is too large\n", sheetWidth, sheetHeight);
        return false;
    }
    // Stored only after the checks, so a refused size leaves the previous one in place.
    m_sheetWidth = sheetWidth;
    m_sheetHeight = sheetHeight;
    return true;
}

// Places the images in list order, leaving out those that do not fit, and
// shrinks the sheet to the powers of two that hold them; false for none.
bool zavSpriteMake::Pack(sheetRun_s &run) {
    const std::vector<loadedImage_s> &images = run.images;
    std::vector<const loadedImage_s *> &packed = run.packed;
    FreeLists();
    m_columns.Resize(unsigned(m_sheetWidth));
    // Place needs one height per sheet column, with 0 for an empty one.
    for (int32_t &height : m_columns) {
        height = 0;
    }
    int right = 0;
    int bottom = 0;
    for (const loadedImage_s &loaded : images) {
        int x = 0;
        int y = 0;
        if (!Place(loaded.width, loaded.height, x, y)) {
            sys->Warning("zavSpriteMake::GenerateSprite: %s (%i x %i) does not fit the %i x %i sheet; left out\n",
                         loaded.file.c_str(), loaded.width, loaded.height, m_sheetWidth, m_sheetHeight);
            continue;
        }
        m_infos.Push({x, y, loaded.width, loaded.height});
        m_files.Push(zavStr(loaded.file.c_str()));
        packed.push_back(&loaded);
        right = std::max(right, x + loaded.width);
        bottom = std::max(bottom, y + loaded.height);
    }
    m_columns.Reset();
    if (packed.empty()) {
        sys->Warning("zavSpriteMake::GenerateSprite: no sprite fits the sheet\n");
        FreeLists();
        return false;
    }
    if (right > 0 && bottom > 0) {
        // Shrinking after placement moves no sprite: edges at 300 and 200 turn a 512 x 512 sheet
        // into 512 x 256. The minimum keeps a side that is not a power of two from growing, as a
        // width of 300 with its edge at 290 would rise to 512.
        m_sheetWidth = std::min(m_sheetWidth, PowerOfTwo(right));
        m_sheetHeight = std::min(m_sheetHeight, PowerOfTwo(bottom));
    }
    return true;
}

// "<name>.png": the packed images blitted where they were placed.
void zavSpriteMake::WriteSheetImage(const char *name, const sheetRun_s &run) const {
    const std::vector<const loadedImage_s *> &packed = run.packed;
    zavImage sheet;
    sheet.Alloc(m_sheetWidth, m_sheetHeight);
    for (size_t i = 0; i < packed.size(); i++) {
        // Lives until the blit is done, because Picture may return a reference to it.
        zavImage crop;
        zavImage::Blit(sheet, Picture(*packed[i], crop), m_infos[unsigned(i)].x, m_infos[unsigned(i)].y);
    }

    // Rows reversed: WritePNG puts the buffer's last row at the top.
    const std::string pngName = std::string(name) + ".png";
    zavStr pngPath;
    // Must follow the blits, which use the unflipped rows; row 0 becomes the buffer's last and so
    // the top of the PNG.
    sheet.FlipVertical();
    if (zavResolveName(pngName, "zavSpriteMake::GenerateSprite", &pngPath) &&
        WriteSheetPNG(sheet, pngName, pngPath.c_str())) {
        sys->Printf("wrote %s\n", zavHostPath(pngPath.c_str()).c_str());
    }
}

// "<name>_sprite.txt": the texture line and each sprite's rectangle.
void zavSpriteMake::WriteSheetText(const char *name) const {
    std::string text = "texture \"" + std::string(name) + ".png\"\n\n";
    for (unsigned i = 0; i < m_infos.Length(); i++) {
        const spriteInfo_s &r = m_infos[i];
        text += "// " + CommentText(m_files[i].c_str()) + "\n";
        // The number is the packing index, so images left out leave no hole. The second sprite, 64
        // x 32 at x 128, y 0, gives "sprite 1 128 0 64 32".
        text += zavStr::Format("sprite %i %i %i %i %i\n\n", static_cast<int>(i), r.x, r.y, r.w, r.h);
    }
    zavStr textPath;
    if (!zavResolveName(std::string(name) + "_sprite.txt", "zavSpriteMake::GenerateSprite", &textPath)) {
        return;
    }
    if (text.size() > static_cast<size_t>(zavPakFile::MAX_FILE_SIZE)) {
        sys->Warning("Couldn't write %s: the text would be larger than %d bytes\n",
                     zavHostPath(textPath.c_str()).c_str(), zavPakFile::MAX_FILE_SIZE);
    } else if (zavWriteFile(std::string(name) + "_sprite.txt", "zavSpriteMake::GenerateSprite", text.data(),
                            static_cast<int>(text.size()))) {
        sys->Printf("wrote %s\n", zavHostPath(textPath.c_str()).c_str());
    }
}

void zavSpriteMake::GenerateSprite(const char *directory, const char *name, int width, int height) {
    if (directory == nullptr || name == nullptr) {
        return;
    }
    // Package entries and folder listings both name folders with '/'.
    sheetRun_s run;
    run.dir = directory;
    std::string &dir = run.dir;
    // Done before the test for a final slash, so a folder typed with a trailing backslash ends in
    // one '/', not two.
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    if (!zavIsSafeName(dir.c_str())) {
        sys->Warning("zavSpriteMake::GenerateSprite: refusing the folder %s\n", directory);
        return;
    }
    // The name goes into a quoted texture line and into file names.
    if (name[0] == '\0' || !zavIsSafeName(name) || !Cmd_IsQuotable(name)) {
        sys->Warning("zavSpriteMake::GenerateSprite: refusing the sheet name %s\n", name);
        return;
    }

    // The order is fixed: the size is chosen from the loaded images, and packing needs that size.
    if (!LoadImages(run) || !ChooseSheetSize(run, width, height) || !Pack(run)) {
        return;
    }
    WriteSheetImage(name, run);
    WriteSheetText(name);
    FreeLists();
}
