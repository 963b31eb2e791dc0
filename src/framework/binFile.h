// Whole-file binary reader and writer for the engine's own little formats
// (models, animations, tool output): typed little-endian values, no header,
// no alignment.
//
//   zavBinFile f;
//   if (f.OpenPackageFile("models/crate.bin")) {
//       int count = f.Read32();
//       zavVec3 origin;
//       f.ReadVector(origin);
//       if (f.Failed()) { ...truncated file... }
//       f.Close();
//   }
//
// Reading works on the whole file in one heap block. A typed read past the end
// reads 0 (an empty string, a zero vector, an identity matrix) and marks the
// file as failed, so readers of outside data check Failed() once at the end.
// Writing goes to the engine's one writer: the file replaces the old one at
// Close, whole, and never through a link.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class zavStr;
class zavVec2;
class zavVec3;
class zavVec4;
class zavQuat;
class zavMatrix;
class zavFileWriter;

class zavBinFile {
public:
    zavBinFile();
    ~zavBinFile();
    zavBinFile(const zavBinFile &) = delete;
    zavBinFile &operator=(const zavBinFile &) = delete;

    // Whole file into a "file" heap block (a zero byte after it), through
    // the file system (names checked there); empty files fail.
    bool OpenPackageFile(const char *fileName);
    bool OpenLooseFile(const char *fileName);
    // A file under the base path for writing, its name checked as the writer
    // checks it (false, with a warning, when refused).
    bool Create(const char *fileName);
    // A file being written is put in place here (a warning when that fails).
    void Close();

    int Length();

    uint8_t Read8();
    int16_t Read16();
    int32_t Read32();
    float ReadFloat();
    void ReadVector(zavVec3 &v);
    void ReadVector4(zavVec4 &v);
    void ReadVector4(zavQuat &q);
    void ReadMatrix(zavMatrix &m);
    zavStr ReadString();

    void Write8(int value);
    void Write16(int value);
    void Write32(int value);
    void WriteFloat(float value);
    void WriteVector2(const zavVec2 &v);
    void WriteVector(const zavVec3 &v);
    void WriteVector4(const zavVec4 &v);
    void WriteVector4(const zavQuat &q);
    void WriteMatrix(const zavMatrix &m);
    void WriteString(const zavStr &s);

    // Whether a read ran past the end of the data.
    bool Failed() const { return m_bFailed; }
    bool IsOpen() const { return m_bOpened; }
    int Offset() const { return m_bufferOffset; }
    const uint8_t *Buffer() const { return m_pBuffer; }

private:
    // Reads from data (a heap block the file now owns); always true.
    bool AdoptBuffer(uint8_t *data, int size);
    // The next n bytes of the buffer, or null (and the file marked failed).
    const uint8_t *Take(int n);

    std::unique_ptr<zavFileWriter> m_writer;
    FILE *m_handle = nullptr;  // the writer's file
    uint8_t *m_pBuffer = nullptr;
    int m_bufferOffset = 0;  // read position; bytes written when writing
    int m_length = 0;
    bool m_bOpened = false;
    bool m_bFailed = false;
};
