/*
 * Checks how zavBinFile writes and reads little-endian values, what it does at the end of the
 * data, which files it refuses, and how it opens package entries and loose files. The fixture
 * points the zf_basepath setting at a scratch folder, so bare names such as w.bin resolve there.
 * Written creates a file, lets the caller fill it, closes it and returns its bytes for comparison.
 */
#include "framework/binFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "framework/cvar.h"
#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zipFixture.h"
#include "framework/zpf.h"
#include "math/mathlib.h"
#include "support/skip.h"

namespace {

class BinFile : public ::testing::Test {
protected:
    void SetUp() override { Cvar_Set("zf_basepath", dir.Path().c_str()); }
    void TearDown() override {
        // Packages are held program-wide, so without this the entries loaded by one test would
        // still be there for the next.
        zavPakFile::Shutdown();
        Cvar_Set("zf_basepath", "");
    }
    // Writes with fn, returns the bytes of the file.
    template <typename F>
    std::string Written(F &&fn) {
        const std::string path = dir / "w.bin";
        zavBinFile f;
        EXPECT_TRUE(f.Create("w.bin"));
        fn(f);
        // Closed before the read, so that the bytes returned are the complete file.
        f.Close();
        return ReadAll(path);
    }
    zavScratchDir dir;
};

TEST_F(BinFile, EncodingOfValues) {
    struct Case {
        const char *what;
        std::function<void(zavBinFile &)> write;
        std::string bytes;
    };
    // Values too wide for their field lose their high bits: 0x1FF is stored as FF, and 0x12345 as
    // 45 23, low byte first. The lengths are given because a zero byte would otherwise end the
    // literal early. An empty string still takes one byte, its terminator.
    const Case cases[] = {
        {"Write8", [](zavBinFile &f) { f.Write8(0x1FF); }, std::string("\xFF", 1)},
        {"Write16", [](zavBinFile &f) { f.Write16(0x12345); }, std::string("\x45\x23", 2)},
        {"Write32", [](zavBinFile &f) { f.Write32(258); }, std::string("\x02\x01\x00\x00", 4)},
        {"WriteFloat", [](zavBinFile &f) { f.WriteFloat(1.0f); }, std::string("\x00\x00\x80\x3F", 4)},
        {"WriteString empty", [](zavBinFile &f) { f.WriteString(zavStr("")); }, std::string("\0", 1)},
        {"WriteString", [](zavBinFile &f) { f.WriteString(zavStr("ab")); }, std::string("ab\0", 3)},
        {"WriteVector2", [](zavBinFile &f) { f.WriteVector2(zavVec2(1, 0)); }, std::string("\0\0\x80\x3F\0\0\0\0", 8)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Written(c.write), c.bytes) << c.what;
    }
}

TEST_F(BinFile, ReadsWhatWasWritten) {
    zavMatrix m;
    for (int i = 0; i < 16; i++) {
        // Steps of a half from -3 to 4.5 are exact in a float, so the matrix can be compared byte
        // by byte afterwards.
        m.m[i] = static_cast<float>(i) * 0.5f - 3.0f;
    }
    const std::string bytes = Written([&](zavBinFile &f) {
        // The file holds no type marks, so the reads below must follow this order and these
        // widths.
        f.Write32(258);
        f.Write16(-2);
        f.Write8(200);
        f.WriteFloat(-2.5f);
        f.WriteVector(zavVec3(1, 2, 3));
        f.WriteVector4(zavQuat(0, 0, 1, 0));
        f.WriteMatrix(m);
        f.WriteString(zavStr("name"));
        f.WriteString(zavStr(""));
    });
    zavBinFile f;
    ASSERT_TRUE(f.OpenLooseFile("w.bin"));
    EXPECT_EQ(f.Length(), static_cast<int>(bytes.size()));
    EXPECT_EQ(f.Read32(), 258);
    EXPECT_EQ(f.Offset(), 4);
    // Read16 restores the sign, while Read8 is unsigned: 200 comes back as 200 and not as -56.
    EXPECT_EQ(f.Read16(), -2);
    EXPECT_EQ(f.Read8(), 200);
    EXPECT_EQ(f.ReadFloat(), -2.5f);
    zavVec3 v;
    f.ReadVector(v);
    EXPECT_EQ(v, zavVec3(1, 2, 3));
    zavQuat q;
    f.ReadVector4(q);
    EXPECT_EQ(q.z, 1.0f);
    EXPECT_EQ(q.w, 0.0f);
    zavMatrix back;
    f.ReadMatrix(back);
    EXPECT_EQ(std::memcmp(back.m, m.m, sizeof(m.m)), 0);
    EXPECT_STREQ(f.ReadString().c_str(), "name");
    const int before = f.Offset();
    EXPECT_STREQ(f.ReadString().c_str(), "");
    EXPECT_EQ(f.Offset(), before + 1);
    EXPECT_FALSE(f.Failed());
}

TEST_F(BinFile, ReadsPastTheEndReturnZeroAndFail) {
    WriteAll(dir / "short.bin", std::string("\x01\x02\x03\x04\x05", 5));
    zavBinFile f;
    ASSERT_TRUE(f.OpenLooseFile("short.bin"));
    // Takes 01 02, low byte first, and leaves three of the five bytes.
    EXPECT_EQ(f.Read16(), 0x0201);
    EXPECT_FALSE(f.Failed());
    EXPECT_EQ(f.Read32(), 0);  // four bytes wanted, three left
    EXPECT_TRUE(f.Failed());
    EXPECT_EQ(f.Read8(), 3);  // nothing was taken by the failed read
    // Preset to nonzero values, so the zeros afterwards show that the failed read wrote them; two
    // bytes are left here, too few for a vector.
    zavVec3 v(5, 5, 5);
    f.ReadVector(v);
    EXPECT_EQ(v, zavVec3(0, 0, 0));
    zavMatrix m;
    m.m[0] = 9;
    f.ReadMatrix(m);
    // A failed matrix read does not leave zeros like the vector: its first element becomes 1.
    EXPECT_EQ(m.m[0], 1.0f);

    // A string without its zero byte stops at the end of the data.
    WriteAll(dir / "str.bin", "unterminated");
    ASSERT_TRUE(f.OpenLooseFile("str.bin"));
    EXPECT_STREQ(f.ReadString().c_str(), "unterminated");
    EXPECT_TRUE(f.Failed());
}

TEST_F(BinFile, EmptyMissingAndFolderFilesDoNotOpen) {
    zavBinFile f;
    WriteAll(dir / "empty.bin", "");
    EXPECT_FALSE(f.OpenLooseFile("empty.bin"));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.OpenLooseFile("missing.bin"));
    std::filesystem::create_directories(dir / "folder");
    EXPECT_FALSE(f.OpenLooseFile("folder"));
    // The failed opens must leave no length behind.
    EXPECT_EQ(f.Length(), 0);
    // Engine names with backslashes reach the same file.
    WriteAll(dir / "sub/x.bin", "x");
    EXPECT_TRUE(f.OpenLooseFile("sub\\x.bin"));
    EXPECT_EQ(f.Length(), 1);
    EXPECT_EQ(f.Read8(), 'x');
    // Names are checked for writing too: nothing is made outside the base path.
    EXPECT_FALSE(f.Create("../outside.bin"));
    EXPECT_FALSE(f.Create((dir / "absolute.bin").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "absolute.bin"));
}

TEST_F(BinFile, FilesOf2GiBAreRefused) {
    // Sparse: no disk space is used and nothing is read.
    const std::string path = dir / "huge.bin";
    WriteAll(path, "x");
    std::error_code ec;
    // 0x80000000 is 2147483648, one more than the largest int, so Length() could not express this
    // size.
    std::filesystem::resize_file(path, 0x80000000ull, ec);
    if (ec) {
        ZAV_SKIP() << "no sparse files here";
    }
    zavBinFile f;
    EXPECT_FALSE(f.OpenLooseFile("huge.bin"));
    uint8_t *data = nullptr;
    EXPECT_EQ(zavPakFile::ReadLooseFile("huge.bin", &data), -1);
    // A refused read must leave the caller's pointer null, so there is nothing to free.
    EXPECT_EQ(data, nullptr);
    std::filesystem::resize_file(path, 0x40000000ull, ec);  // above the 1 GiB entry cap
    EXPECT_EQ(zavPakFile::ReadLooseFile("huge.bin", &data), -1);
}

TEST_F(BinFile, PackageAndLooseFiles) {
    // The four bytes are 42 as a little-endian 32-bit value.
    ASSERT_TRUE(WriteZip(dir / "game.zpf", {{"models/a.bin", std::string("\x2A\0\0\0", 4)}}));
    zavPakFile::LoadZipFile("game.zpf", true);
    zavBinFile f;
    ASSERT_TRUE(f.OpenPackageFile("models/a.bin"));
    EXPECT_EQ(f.Read32(), 42);
    EXPECT_FALSE(f.OpenPackageFile("models/none.bin"));
    WriteAll(dir / "loose.bin", "LOOSE");
    // The same object goes from a package entry to a loose file; the length of 5 shows that the
    // old contents were replaced.
    ASSERT_TRUE(f.OpenLooseFile("loose.bin"));
    EXPECT_EQ(f.Length(), 5);
}

}  // namespace
