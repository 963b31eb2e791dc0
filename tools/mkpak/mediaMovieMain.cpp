// mkmovie: writes the intro movie at build time.
//
//   mkmovie <output.avi>
//
// The game plays "movies/Orvenlake.avi" under its base path as a loose file,
// so the movie lies beside the executable rather than in the package. The file
// is written beside its final name and renamed over it only when complete.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "media.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: mkmovie <output.avi>\n";
        return 2;
    }
    const std::string output = argv[1];
    const std::string temp = output + ".tmp.avi";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(output).parent_path(), ec);
    std::string error;
    if (!WriteIntroMovie(temp, 3.0, error)) {
        std::cerr << "mkmovie: " << error << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    std::filesystem::rename(temp, output, ec);
    if (ec) {
        std::cerr << "mkmovie: cannot rename " << temp << " to " << output << ": " << ec.message() << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    std::cout << "mkmovie: wrote " << output << "\n";
    return 0;
}
