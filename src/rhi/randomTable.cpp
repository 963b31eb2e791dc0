#include "rhi/randomTable.h"

#include <cstdlib>

namespace {

struct zavRandomTableData {
    zavRandomTableData() {
        for (float &value : values) {
            value = static_cast<float>(std::rand() % 32768) / 32768.0f;
        }
        values[0] = 0.0f;
        values[1024] = 0.0f;
        values[2048] = 0.0f;
        cursor = 0;
    }
    float values[zavRandomTable::SIZE];
    int cursor;
};

// Filled on first use, and before main by the object below, whatever the
// order of static initialisation across files.
zavRandomTableData &Data() {
    static zavRandomTableData data;
    return data;
}

const struct zavRandomTableFill {
    zavRandomTableFill() { Data(); }
} s_fill;

}  // namespace

float zavRandomTable::Next() {
    zavRandomTableData &d = Data();
    if (d.cursor >= SIZE) {
        d.cursor = 0;
    }
    return d.values[d.cursor++];
}

float zavRandomTable::Entry(int index) { return index >= 0 && index < SIZE ? Data().values[index] : 0.0f; }

int zavRandomTable::Cursor() { return Data().cursor; }
