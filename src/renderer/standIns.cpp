/*
 * Defines the single modelManager object that the header declares extern.
 */
#include "renderer/standIns.h"

zavModelManager modelManager;
