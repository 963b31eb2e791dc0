// zavObjConverter: turns a Wavefront OBJ file and its MTL material library
// into the engine's ".bin" model (renderer/modelFile.h): one node, one
// object, and one section per "newmtl" of the library, in library order.
// The console command "convertobj <file.obj>" runs it.
//
//   zavObjConverter::Convert("models/crate.obj", *toolProgress);   // writes models/crate.bin
//
// What is read: "v" (scaled by 256), "vt", "vn", "mtllib", "usemtl" and
// triangles "f p/t/n p/t/n p/t/n" with positive 1-based indices; comments,
// "s", "o", "g" and every other statement are passed over. Positions and
// normals are turned 90 degrees about x (the engine is Z-up); positions
// shared by corners with different texture or normal indices are copied, so
// each section's vertices are keyed by position alone.
//
// The OBJ comes from outside: a line that breaks these rules, an index out of
// range, more than MAX_ENTRIES of anything, or a section too large for the
// model's 16-bit indices is a warning naming the file and line, and nothing
// is written; so is syntax the engine's lexer refuses (an unknown symbol,
// an unterminated string), and an OBJ that cannot be found (the warning says
// where it was looked for: loose files only with developer 1). The model is made in
// memory and written beside the old file, then renamed over it. Main thread
// only; the main loop is blocked while it runs.
#pragma once

#include "framework/str.h"

class zavToolProgress;

class zavObjConverter {
public:
    // Positions, texture coordinates, normals and face corners each.
    static constexpr int MAX_ENTRIES = 60000;
    // The model loader reads vertex indices as signed 16-bit numbers.
    static constexpr int MAX_SECTION_VERTICES = 32768;

    // Converts the OBJ (read through the package file system) into the file
    // OutputName(objName) under the base path. True when the model was
    // written; false, with a warning, when nothing was.
    static bool Convert(const char *objName, zavToolProgress &progress);
    // The OBJ name cut at its first '.', plus ".bin".
    static zavStr OutputName(const char *objName);
};
