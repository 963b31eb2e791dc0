/*
 * Reads little-endian values from a file held whole in memory, and writes the same layout through
 * a stdio handle. Both ways of opening for reading hand a loaded block to this object, which frees
 * it in Close. Reads pass through one bounds check that advances the offset; a read past the end
 * gives zeros and sets a failure flag that Close leaves standing and the next successful open
 * clears.
 */
#include "framework/binFile.h"

#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "framework/memHeap.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "math/mathlib.h"

zavBinFile::zavBinFile() = default;

zavBinFile::~zavBinFile() { Close(); }

// Takes ownership of data. The caller must have closed the previous file, because the old pointer
// is overwritten here without being freed.
bool zavBinFile::AdoptBuffer(uint8_t *data, int size) {
    m_pBuffer = data;
    m_length = size;
    m_bufferOffset = 0;
    m_bOpened = true;
    m_bFailed = false;
    return true;
}

bool zavBinFile::OpenPackageFile(const char *fileName) {
    Close();
    uint8_t *data = nullptr;
    const int size = zavPakFile::OpenFile(fileName, &data, &g_heapStatic);
    // An empty file is refused too, so an adopted buffer holds at least one byte.
    if (size <= 0) {
        zavFree(data);
        return false;
    }
    return AdoptBuffer(data, size);
}

bool zavBinFile::OpenLooseFile(const char *fileName) {
    Close();
    uint8_t *data = nullptr;
    const int size = zavPakFile::ReadLooseFile(fileName, &data);
    if (size <= 0) {
        if (size == 0) {
            zavFree(data);
        }
        return false;
    }
    return AdoptBuffer(data, size);
}

bool zavBinFile::Create(const char *fileName) {
    Close();
    if (fileName == nullptr) {
        return false;
    }
    // The writer stays local until it has opened, so a failure leaves this object closed.
    auto writer = std::make_unique<zavFileWriter>();
    if (!writer->Open(fileName, "zavBinFile::Create")) {
        return false;
    }
    m_writer = std::move(writer);
    m_handle = m_writer->File();
    m_bOpened = true;
    m_bFailed = false;
    m_bufferOffset = 0;
    return true;
}

void zavBinFile::Close() {
    if (!m_bOpened) {
        return;
    }
    if (m_writer) {
        m_writer->Finish();
        m_writer.reset();
        // The handle belonged to the writer, so it is only forgotten here; while null it also
        // turns later writes into no-ops.
        m_handle = nullptr;
    }
    if (m_pBuffer) {
        zavFree(m_pBuffer);
        m_pBuffer = nullptr;
    }
    m_length = 0;
    m_bufferOffset = 0;
    m_bOpened = false;
}

int zavBinFile::Length() {
    if (!m_bOpened) {
        return 0;
    }
    if (!m_handle) {
        return m_length;
    }
    // A file being written is measured by seeking to its end and back, so the next write continues
    // where it was.
    const off_t here = ftello(m_handle);
    if (here < 0 || fseeko(m_handle, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t end = ftello(m_handle);
    fseeko(m_handle, here, SEEK_SET);
    // Sizes are ints everywhere: 2 GiB and more is refused.
    if (end < 0 || end >= INT_MAX) {
        return 0;
    }
    return static_cast<int>(end);
}

const uint8_t *zavBinFile::Take(int n) {
    // Comparing with the bytes left avoids overflow in offset + n. With length 10 and offset 8,
    // Take(4) fails and leaves the offset at 8, so a following Take(2) still succeeds.
    if (!m_pBuffer || m_bufferOffset < 0 || n > m_length - m_bufferOffset) {
        m_bFailed = true;
        return nullptr;
    }
    const uint8_t *p = m_pBuffer + m_bufferOffset;
    m_bufferOffset += n;
    return p;
}

uint8_t zavBinFile::Read8() {
    const uint8_t *p = Take(1);
    return p ? p[0] : 0;
}

int16_t zavBinFile::Read16() {
    const uint8_t *p = Take(2);
    // Bytes FE FF combine to 65534, which the cast turns into -2.
    return p ? static_cast<int16_t>(p[0] | (p[1] << 8)) : 0;
}

int32_t zavBinFile::Read32() {
    const uint8_t *p = Take(4);
    if (!p) {
        return 0;
    }
    // Widening to unsigned first keeps a top byte of 0x80 or more from being shifted into the sign
    // bit of an int.
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

float zavBinFile::ReadFloat() {
    const int32_t bits = Read32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Data that ends early leaves a partial vector: with 8 bytes left, x and y are read and z is 0.
void zavBinFile::ReadVector(zavVec3 &v) {
    v = zavVec3(0, 0, 0);
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
}

void zavBinFile::ReadVector4(zavVec4 &v) {
    v = zavVec4(0, 0, 0, 0);
    v.x = ReadFloat();
    v.y = ReadFloat();
    v.z = ReadFloat();
    v.w = ReadFloat();
}

void zavBinFile::ReadVector4(zavQuat &q) {
    q = zavQuat(0, 0, 0, 0);
    q.x = ReadFloat();
    q.y = ReadFloat();
    q.z = ReadFloat();
    q.w = ReadFloat();
}

void zavBinFile::ReadMatrix(zavMatrix &m) {
    m.Identity();
    // All 16 * 4 = 64 bytes are checked up front, so a matrix is read whole or the offset does not
    // move.
    if (!m_pBuffer || m_bufferOffset < 0 || 64 > m_length - m_bufferOffset) {
        m_bFailed = true;  // a short matrix stays the identity
        return;
    }
    for (int i = 0; i < 16; i++) {
        m.m[i] = ReadFloat();
    }
}

zavStr zavBinFile::ReadString() {
    zavStr s;
    if (!m_pBuffer) {
        m_bFailed = true;
        return s;
    }
    while (true) {
        // The terminating zero is consumed but not stored. If the data ends first, the characters
        // so far are returned and the failure flag is set.
        const uint8_t *p = Take(1);
        if (!p || *p == 0) {
            break;
        }
        s += static_cast<char>(*p);
    }
    return s;
}

void zavBinFile::Write8(int value) {
    if (!m_handle) {
        return;
    }
    std::fputc(value & 0xFF, m_handle);
    m_bufferOffset++;
}

void zavBinFile::Write16(int value) {
    // Low byte first, and bits above 16 are dropped: 0x1234 is written as 34 12.
    Write8(value);
    Write8(value >> 8);
}

void zavBinFile::Write32(int value) {
    const uint32_t v = static_cast<uint32_t>(value);
    Write8(static_cast<int>(v & 0xFF));
    Write8(static_cast<int>((v >> 8) & 0xFF));
    Write8(static_cast<int>((v >> 16) & 0xFF));
    Write8(static_cast<int>((v >> 24) & 0xFF));
}

void zavBinFile::WriteFloat(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    Write32(bits);
}

void zavBinFile::WriteVector2(const zavVec2 &v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
}

void zavBinFile::WriteVector(const zavVec3 &v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
    WriteFloat(v.z);
}

void zavBinFile::WriteVector4(const zavVec4 &v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
    WriteFloat(v.z);
    WriteFloat(v.w);
}

void zavBinFile::WriteVector4(const zavQuat &q) {
    WriteFloat(q.x);
    WriteFloat(q.y);
    WriteFloat(q.z);
    WriteFloat(q.w);
}

void zavBinFile::WriteMatrix(const zavMatrix &m) {
    for (int i = 0; i < 16; i++) {
        WriteFloat(m.m[i]);
    }
}

// Writes the form ReadString expects; an empty string becomes a single zero byte.
void zavBinFile::WriteString(const zavStr &s) {
    const char *text = s.c_str();
    for (int i = 0; text[i]; i++) {
        Write8(static_cast<uint8_t>(text[i]));
    }
    Write8(0);
}
