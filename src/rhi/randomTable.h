// zavRandomTable: 3072 fixed random floats in [0, 1), filled once before
// main, read in a cycle by the scene's effects (cheap per-frame jitter that
// repeats the same way every run).
//
//   float r = zavRandomTable::Next();     // entry at the cursor, then advance
#pragma once

class zavRandomTable {
public:
    static constexpr int SIZE = 3072;

    // The entry at the cursor; the cursor advances and starts again at 0
    // after the last entry.
    static float Next();

    static float Entry(int index);
    static int Cursor();
};
