// The gameplay settings: every console variable that gameplay registers, in
// one place. The records link themselves before main; code reads them by
// symbol, the settings menus and the world events find them by name.
//
//   if (g_showcrosshair.GetBool()) { ... }
//   zavCvar *cv = Cvar_Find("hud_opacity");   // what the menus do
//
// Ranges are those the menus clamp their widgets to; Set itself never
// clamps. Every record here but r_zfarextent is saved to the configuration
// ("seta").
#pragma once

#include "framework/cvar.h"

// Start-up and cinematics.
extern zavCvar g_showintromovie;
extern zavCvar g_showgameintros;
extern zavCvar g_showplayerdeath;
// Play.
extern zavCvar g_autoswitchnewweapon;
extern zavCvar g_environmentsounds;
// Copied into the effect manager's per-polygon collision flag every tick.
extern zavCvar g_perpolyparticlecollision;
extern zavCvar g_extendeddrawdistance;
// View bobbing.
extern zavCvar g_headbob;
extern zavCvar g_turnbob;
extern zavCvar g_viewgroundtrack;
extern zavCvar g_underwaterbob;
// 0 full, 1 recoloured blood, 2 no blood.
extern zavCvar g_violencelevel;
// 0 transparent .. 255 opaque.
extern zavCvar hud_opacity;
// 0 English, 1 French, 2 German, 3 Italian, 4 Spanish.
extern zavCvar g_language;
// Mouse and joystick.
extern zavCvar cl_msensitivityx;
extern zavCvar cl_msensitivityy;
extern zavCvar cl_mlookinvert;
extern zavCvar cvarJoyInvertLook;
extern zavCvar cl_mousesmooth;
extern zavCvar cl_joylooksensitivity_x;
extern zavCvar cl_joylooksensitivity_y;
extern zavCvar cl_joymovesensitivity;
extern zavCvar cl_joystickthreshold;
// Heads-up display and weapon view.
extern zavCvar g_showcrosshair;
extern zavCvar g_drawhud;
extern zavCvar g_weaponbobbing;
// Not saved: added to the far distance of the player's and the camera's
// views and of the scene.
extern zavCvar r_zfarextent;
