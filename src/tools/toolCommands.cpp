// The developer tools' console commands, registered in this order: convertobj,
// exportobj, exportanimobj, makesprite, buildvis. Each blocks the main loop
// until its tool is done.
#include "tools/toolCommands.h"

#include <cstdlib>

#include "framework/cmd.h"
#include "platform/system.h"
#include "tools/objConvert.h"
#include "tools/objExport.h"
#include "tools/spriteMake.h"
#include "tools/toolProgress.h"
#include "tools/visBuilder.h"

namespace {

void Cmd_ConvertObj_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("convertobj <file.obj>\n");
        return;
    }
    zavObjConverter::Convert(Cmd_Argv(1), *toolProgress);
}

void Cmd_ExportObj_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("exportobj <file.bin>\n");
        return;
    }
    zavObjExport::ExportModel(Cmd_Argv(1));
}

void Cmd_ExportAnimObj_f() {
    if (Cmd_Argc() != 2) {
        sys->Printf("exportanimobj <file.bin>\n");
        return;
    }
    zavObjExport::ExportPosed(Cmd_Argv(1));
}

// makesprite <folder> <name> [width] [height]; arguments past these are ignored.
void Cmd_MakeSprite_f() {
    if (Cmd_Argc() < 3) {
        sys->Printf("makesprite <folder> <name> [width] [height]\n");
        return;
    }
    const int width = Cmd_Argc() > 3 ? zavSpriteMake::PowerOfTwo(std::atoi(Cmd_Argv(3))) : 0;
    const int height = Cmd_Argc() > 4 ? zavSpriteMake::PowerOfTwo(std::atoi(Cmd_Argv(4))) : 0;
    spriteMake.GenerateSprite(Cmd_Argv(1), Cmd_Argv(2), width, height);
}

// buildvis <file.map> [spacing]
void Cmd_BuildVis_f() {
    if (Cmd_Argc() != 2 && Cmd_Argc() != 3) {
        sys->Printf("%s", zavVisBuilder::USAGE);
        return;
    }
    zavVisBuilder::Run(Cmd_Argv(1), Cmd_Argc() == 3 ? Cmd_Argv(2) : nullptr, *visBuildHost);
}

}  // namespace

ZAV_COMMAND(s_cmdConvertObj, "convertobj", Cmd_ConvertObj_f,
            "convertobj <file.obj>: writes a model (.bin) from a Wavefront OBJ");
ZAV_COMMAND(s_cmdExportObj, "exportobj", Cmd_ExportObj_f,
            "exportobj <file.bin>: writes a model as Wavefront OBJ and MTL");
ZAV_COMMAND(s_cmdExportAnimObj, "exportanimobj", Cmd_ExportAnimObj_f,
            "exportanimobj <file.bin>: writes a model's first pose as Wavefront OBJ");
ZAV_COMMAND(s_cmdMakeSprite, "makesprite", Cmd_MakeSprite_f,
            "makesprite <folder> <name> [width height]: packs a folder's pictures into a sprite sheet");
ZAV_COMMAND(s_cmdBuildVis, "buildvis", Cmd_BuildVis_f,
            "buildvis <file.map> [spacing]: computes a map's visibility, written to out.map");

// Referenced by the program so the linker keeps these registrations.
void zavTools_LinkCommands() {}
