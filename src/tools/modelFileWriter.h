// zavModelFileWriter: builds the bytes of a ".bin" model file (the layout of
// renderer/modelFile.h) in memory, field by field and little-endian, so the
// tools can write a whole file at once and never leave half of one behind.
//
//   zavModelFileWriter w;
//   w.Header(header);
//   w.Node(node);
//   w.Index16(0);                  // the variant list
//   w.Int32(numSurfaces);
//   ...
//   zavWriteFile(name, "asker", w.Data(), w.Size());
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "renderer/modelFile.h"

class zavModelFileWriter {
public:
    void Int32(int32_t value);
    void Float(float value);
    // A 16-bit value: a child or variant number, or a triangle's vertex index.
    void Index16(uint16_t value);
    // The characters and a terminating 0 byte.
    void String(const char *text);
    void Header(const modelFileHeader_s &header);
    void Node(const modelFileNode_s &node);
    void Vertex(const modelFileVertex_s &vertex);

    const uint8_t *Data() const { return m_bytes.Data(); }
    // Bytes written so far.
    int Size() const { return static_cast<int>(m_bytes.Length()); }

private:
    zavArray<uint8_t> m_bytes;
};
