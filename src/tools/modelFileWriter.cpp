/*
 * Turns numbers and text into bytes appended to one array, lowest byte first on any machine. The
 * writer adds no padding or checks, so callers must write fields in the file's order.
 */
#include "tools/modelFileWriter.h"

#include <cstring>

void zavModelFileWriter::Int32(int32_t value) {
    // Unsigned, so the shifts act on the plain bit pattern: -2 goes out as FE FF FF FF.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        m_bytes.Push(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
}

void zavModelFileWriter::Float(float value) {
    int32_t v;
    // Copies the bits without converting the value; 1.0f becomes 00 00 80 3F.
    std::memcpy(&v, &value, sizeof(v));
    Int32(v);
}

void zavModelFileWriter::Index16(uint16_t value) {
    m_bytes.Push(static_cast<uint8_t>(value & 0xFF));
    m_bytes.Push(static_cast<uint8_t>(value >> 8));
}

void zavModelFileWriter::String(const char *text) {
    // Null writes the same lone 0 byte as an empty text.
    if (text != nullptr) {
        for (const char *c = text; *c != '\0'; c++) {
            m_bytes.Push(static_cast<uint8_t>(*c));
        }
    }
    m_bytes.Push(0);
}

void zavModelFileWriter::Header(const modelFileHeader_s &header) {
    Int32(header.version);
    for (float b : header.bounds) {
        Float(b);
    }
    Int32(header.numNodes);
}

void zavModelFileWriter::Node(const modelFileNode_s &node) {
    Int32(node.numChildren);
    Int32(node.numVariant);
    Int32(node.numObjects);
}

void zavModelFileWriter::Vertex(const modelFileVertex_s &vertex) {
    for (float f : vertex.xyz) {
        Float(f);
    }
    for (float f : vertex.st) {
        Float(f);
    }
    for (float f : vertex.normal) {
        Float(f);
    }
}
