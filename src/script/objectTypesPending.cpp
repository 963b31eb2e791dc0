// STAND-INS: the engine's types are not bound to scripts yet. Each function
// here moves to the file that binds its types (the array type to a file of
// its own, the others to objectTypes) and is then deleted from this file.
#include "script/objectTypes.h"

void RegisterActorTypes() {}
void RegisterGameTypes() {}
