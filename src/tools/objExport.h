// zavObjExport: writes a loaded ".bin" model back out as Wavefront OBJ text
// with an MTL material file, for a look at it in other tools. The console
// commands "exportobj <file.bin>" and "exportanimobj <file.bin>" run it.
//
//   zavObjExport::ExportModel("models/crate.bin");      // crate.mtl, crate_node00.obj, crate_node01.obj, ...
//   zavObjExport::ExportPosed("models/imp.bin");        // imp.mtl, imp.obj posed by "anims/imp_anim.bin"
//
// ExportModel writes each node's first object in its bind pose, one OBJ per
// node. ExportPosed walks the node tree from node 0, places each node by the
// first key of the model's first animation, and writes one OBJ. Positions are
// divided by 256 (engine units to OBJ units); every "f" corner uses the same
// number for position, texture and normal, so the converter reads the files
// back (it adds the library's materials at every "mtllib", so only a one-node
// file converts without repeated sections). The files go to the current folder under the model's base name (its
// file part cut at the first '.'); each is written beside its old version and
// renamed over it. A model or animation that cannot be had writes nothing,
// with a warning naming the file and where it was looked for.
// Main thread only.
#pragma once

#include "framework/array.h"
#include "framework/str.h"

class zavHalvoModel;
class zavAnimation;

class zavObjExport {
public:
    // One text file to write.
    struct file_s {
        zavStr name;
        zavStr text;
        bool tooLarge = false;  // the text would pass 2 GB: text is empty, nothing is written
    };

    // The model's bind pose: "<base>.mtl" and "<base>_nodeNN.obj" per node.
    // True when every file was written; false, with a warning, when the
    // model could not be loaded or a file could not be written.
    static bool ExportModel(const char *modelName);
    // The node tree posed by the first key of "anims/<base>_anim.bin" (the
    // animation file named after the model, not the one its actor
    // definition names): "<base>.mtl" and "<base>.obj". False as for
    // ExportModel, and when the animation is missing or holds none.
    static bool ExportPosed(const char *modelName);

    // The model's file name without its folder, cut at its first '.'.
    static zavStr BaseName(const char *modelName);
    // The texts ExportModel writes, MTL first, then the nodes in order.
    static void ModelFiles(const zavHalvoModel &model, const char *baseName, zavArray<file_s> &out);
    // The texts ExportPosed writes, MTL first. A null animation poses every
    // node at the identity.
    static void PosedFiles(const zavHalvoModel &model, const zavAnimation *anim, const char *baseName,
                           zavArray<file_s> &out);
    // Writes the files in order; stops at the first that fails (a warning).
    static bool WriteFiles(const zavArray<file_s> &files);
};
