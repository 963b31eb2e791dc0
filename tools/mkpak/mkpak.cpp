/*
 * Builds one zip package from two sources: content generated in memory and the loose files under a
 * data directory. Pictures are gathered first and turned into PNG bytes by EncodePNG; fonts, maps,
 * models and sounds then join them in one list of named byte buffers. The loose files come last,
 * since each name is checked against the list built so far. WriteZip stores the list in its order,
 * so the order of the steps in main is also the order of entries in the package. The package is
 * written under a temporary name and renamed only once complete.
 */
#include "mkpak.h"
#include "media.h"

#include <png.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// libpng calls this repeatedly with pieces of the encoded stream. The io pointer is the vector
// that EncodePNG registered, so appending in call order yields the whole file.
void PNGWrite(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but the callback must exist: given a null one, libpng falls back to
// its own flush, which would treat the vector pointer as a FILE.
void PNGFlush(png_structp) {}

bool ReadWholeFile(const fs::path &path, std::vector<uint8_t> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file isn't an error, so only badbit counts as failure. An empty file
    // succeeds and leaves out empty.
    return !in.bad();
}

std::vector<uint8_t> Bytes(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

// Expects 8-bit RGBA pixels, width * height * 4 bytes with no padding between rows. When it
// returns false, out may hold part of a PNG.
bool EncodePNG(const mkpakImage &image, std::vector<uint8_t> &out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp because a libpng error jumps back there: a vector created after that
    // point would have its destructor skipped.
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    // setjmp returns 0 on the first pass. Any later libpng error lands here again with a nonzero
    // value, so this branch cleans up for all the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, PNGWrite, PNGFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; y++) {
        // Points into the image without copying pixels. With a width of 64, row 2 starts at byte 2
        // * 64 * 4 = 512. The cast is there because libpng takes non-const row pointers.
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(&image.rgba[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4]);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Stops at the first failure and leaves the unfinished archive on disk for the caller to remove.
bool WriteZip(const std::string &path, const std::vector<mkpakFile> &files, std::string &error) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    bool ok = true;
    for (const mkpakFile &f : files) {
        // A fixed time stamp keeps the package the same from build to build.
        zip_fileinfo info = {};
        info.tmz_date.tm_year = 2026;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        if (zipOpenNewFileInZip64(zip, f.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_BEST_COMPRESSION, 0) != ZIP_OK) {
            error = "cannot add " + f.name;
            ok = false;
            break;
        }
        // An empty file skips the write but still gets an entry of length zero.
        if (!f.data.empty() &&
            zipWriteInFileInZip(zip, f.data.data(), static_cast<unsigned>(f.data.size())) != ZIP_OK) {
            error = "cannot write " + f.name;
            ok = false;
        }
        // The entry is closed even after a failed write. Testing ok keeps the first error message
        // from being replaced by a later one.
        if (zipCloseFileInZip(zip) != ZIP_OK && ok) {
            error = "cannot finish " + f.name;
            ok = false;
        }
        if (!ok) {
            break;
        }
    }
    // Runs on every path once the archive is open, because it writes the central directory and
    // releases the handle.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        error = "cannot finish " + path;
        ok = false;
    }
    return ok;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: mkpak <output.zpf> <data directory>\n";
        return 2;
    }
    const std::string output = argv[1];
    const fs::path dataDir = argv[2];
    std::vector<mkpakFile> files;
    std::string error;

    const char *fontTexture = "fonts/confont.png";
    mkpakImage font = MakeFontImage(error);
    // An empty pixel buffer is how the font makers report failure, with the reason in error.
    if (font.rgba.empty()) {
        std::cerr << "mkpak: " << error << "\n";
        return 1;
    }
    struct Picture {
        const char *name;
        mkpakImage image;
    };
    const char *menuFontTexture = "fonts/halvofont.png";
    mkpakImage menuFont = MakeMenuFontImage(error);
    if (menuFont.rgba.empty()) {
        std::cerr << "mkpak: " << error << "\n";
        return 1;
    }
    const Picture pictures[] = {
        {fontTexture, font},
        {menuFontTexture, menuFont},
        {"gfx/cursor.png", MakeCursorImage()},
        {"textures/special/refractionmap.png", MakeRefractionImage()},
    };
    std::vector<mkpakPicture> all;
    for (const Picture &p : pictures) {
        all.push_back({p.name, p.image});
    }
    for (mkpakPicture &p : MakeDemoTextures()) {
        all.push_back(std::move(p));
    }
    for (mkpakPicture &p : MakeActorTextures()) {
        all.push_back(std::move(p));
    }
    for (mkpakPicture &p : MakeWorldTextures()) {
        all.push_back(std::move(p));
    }
    for (const mkpakPicture &p : all) {
        mkpakFile f;
        f.name = p.name;
        if (!EncodePNG(p.image, f.data)) {
            std::cerr << "mkpak: cannot encode " << p.name << "\n";
            return 1;
        }
        files.push_back(std::move(f));
    }
    // The font text is given the same path under which its texture was packed above, so the two
    // must change together.
    files.push_back({"fonts/confont.zfont", Bytes(MakeFontText(fontTexture))});
    // Big text is drawn at half size, small text at three quarters and 4 units
    // lower: the big glyphs sit 8 units down so both share a baseline on a
    // menu row. The display's numbers start at their drawing position.
    files.push_back({"fonts/halvofont.zfont", Bytes(MakeMenuFontText(menuFontTexture, MENU_GLYPHS_BIG, 8))});
    files.push_back({"fonts/halvosmfont.zfont", Bytes(MakeMenuFontText(menuFontTexture, MENU_GLYPHS_SMALL, 0))});
    files.push_back({"fonts/halvonumbers.zfont", Bytes(MakeMenuFontText(menuFontTexture, MENU_GLYPHS_BIG, 0))});
    files.push_back({"maps/demo.map", Bytes(MakeDemoMap())});
    for (mkpakFile &f : MakeDemoModels()) {
        files.push_back(std::move(f));
    }
    for (mkpakFile &f : MakeActorModels()) {
        files.push_back(std::move(f));
    }
    // Taken by value because elements of an initializer list are const; the copy can then give up
    // its files by move.
    for (std::vector<mkpakFile> media : {MakeDemoSounds(), MakeDemoPictures()}) {
        for (mkpakFile &f : media) {
            files.push_back(std::move(f));
        }
    }
    std::string warnings;
    if (!MakeWorldFiles(dataDir.string(), files, warnings, error)) {
        std::cerr << "mkpak: " << error << "\n";
        return 1;
    }
    // Maps may name actors whose definitions come later: only a warning.
    for (size_t at = 0, end; at < warnings.size(); at = end + 1) {
        // Splits the text at newlines, and the last line needs none. For "a\nb", the first pass
        // prints a and moves to 2, the second prints b and moves to 4, past the size of 3, which
        // ends the loop.
        end = warnings.find('\n', at);
        end = end == std::string::npos ? warnings.size() : end;
        std::cerr << "mkpak: warning: " << warnings.substr(at, end - at) << "\n";
    }

    // Everything under the data directory, in name order.
    std::error_code ec;
    std::vector<fs::path> loose;
    // The error_code overloads report through ec instead of throwing. A directory that can't be
    // opened ends the walk and is reported below.
    for (fs::recursive_directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            loose.push_back(it->path());
        }
    }
    if (ec) {
        std::cerr << "mkpak: cannot list " << dataDir.string() << ": " << ec.message() << "\n";
        return 1;
    }
    // Directory iteration order is unspecified, so sorting keeps the entry order the same between
    // runs.
    std::sort(loose.begin(), loose.end());
    for (const fs::path &p : loose) {
        mkpakFile f;
        // Names inside the package are relative to the data directory and use forward slashes on
        // every platform: with data as the directory, data/maps/a.map becomes maps/a.map.
        f.name = p.lexically_relative(dataDir).generic_string();
        if (!ReadWholeFile(p, f.data)) {
            std::cerr << "mkpak: cannot read " << p.string() << "\n";
            return 1;
        }
        // A loose file can't override generated content: an exact name match stops the build.
        for (const mkpakFile &other : files) {
            if (other.name == f.name) {
                std::cerr << "mkpak: " << f.name << " is generated; remove it from " << dataDir.string() << "\n";
                return 1;
            }
        }
        files.push_back(std::move(f));
    }

    // Sits beside the output, so the rename stays within one directory. An earlier package remains
    // untouched until the new one is complete.
    const std::string temp = output + ".tmp";
    if (!WriteZip(temp, files, error)) {
        std::cerr << "mkpak: " << error << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    fs::rename(temp, output, ec);
    if (ec) {
        std::cerr << "mkpak: cannot rename " << temp << " to " << output << ": " << ec.message() << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    std::cout << "mkpak: wrote " << output << " (" << files.size() << " files)\n";
    return 0;
}
