// The developer tools' console commands: convertobj, exportobj, exportanimobj,
// makesprite and buildvis (see objConvert.h, objExport.h, spriteMake.h and
// visBuilder.h). Their records link themselves into the
// command list before main, in the tools' fixed order; the program calls
// zavTools_LinkCommands once so that the linker keeps them, as nothing else
// refers to them.
#pragma once

void zavTools_LinkCommands();
