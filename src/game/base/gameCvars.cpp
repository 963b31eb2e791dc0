/*
 * Defines the console variables of gameplay, one global record per ZAV_CVAR line: symbol, console
 * name, default written as text, type and archive flags, help text and, for most numbers, a lowest
 * and highest value. C++ code reaches a record through its symbol, while menus look it up by the
 * quoted name, so a renamed string still compiles but breaks those lookups. The on/off switches
 * carry no range.
 */
#include "game/base/gameCvars.h"

ZAV_CVAR(g_showintromovie, "g_showintromovie", "1", CVF_BOOL | CVF_ARCHIVE, "Play intro movies on startup");
ZAV_CVAR(g_showgameintros, "g_showgameintros", "1", CVF_BOOL | CVF_ARCHIVE, "Play game intro cinematic on startup");
ZAV_CVAR(g_showplayerdeath, "g_showplayerdeath", "1", CVF_BOOL | CVF_ARCHIVE, "Show player death cinematics");
ZAV_CVAR(g_autoswitchnewweapon, "g_autoswitchnewweapon", "1", CVF_BOOL | CVF_ARCHIVE,
         "Automatically switch to the weapon that was picked up");
ZAV_CVAR(g_environmentsounds, "g_environmentsounds", "1", CVF_BOOL | CVF_ARCHIVE,
         "Play random environment sfx throughout level");
ZAV_CVAR(g_perpolyparticlecollision, "g_perpolyparticlecollision", "0", CVF_BOOL | CVF_ARCHIVE,
         "Allow certain projectile particles to perform per-polygon collision detection");
ZAV_CVAR(g_extendeddrawdistance, "g_extendeddrawdistance", "0", CVF_BOOL | CVF_ARCHIVE,
         "Extends the world draw distance by amount defined by the world's map definition");
ZAV_CVAR(g_headbob, "g_headbob", "1", CVF_BOOL | CVF_ARCHIVE, "Enables head bobbing");
ZAV_CVAR(g_turnbob, "g_turnbob", "1", CVF_BOOL | CVF_ARCHIVE, "Enables bobbing while turning");
ZAV_CVAR(g_viewgroundtrack, "g_viewgroundtrack", "1", CVF_BOOL | CVF_ARCHIVE, "Align view pitch to ground slopes");
ZAV_CVAR(g_underwaterbob, "g_underwaterbob", "1", CVF_BOOL | CVF_ARCHIVE, "Enables underwater head bobbing");
// The three levels run from 0 to 2 and the default is the full-blood end. The range does not stop
// a value set from elsewhere, so 5 can be stored and code that switches on the level has to cope
// with it.
ZAV_CVAR(g_violencelevel, "g_violencelevel", "0", CVF_INT | CVF_ARCHIVE, "Violence level for blood effects and deaths",
         0.0f, 2.0f);
// The default is the top of the range, so the HUD starts fully opaque.
ZAV_CVAR(hud_opacity, "hud_opacity", "255", CVF_INT | CVF_ARCHIVE, "Controls HUD translucency", 0.0f, 255.0f);
// The bounds cover the five language numbers, 0 to 4; another language needs the upper bound
// raised too, or the menus cannot reach it.
ZAV_CVAR(g_language, "g_language", "0", CVF_INT | CVF_ARCHIVE, "Language Localization", 0.0f, 4.0f);
ZAV_CVAR(cl_msensitivityx, "cl_msensitivityx", "5", CVF_FLOAT | CVF_ARCHIVE, "Mouse-X sensitivity", 1.0f, 10.0f);
ZAV_CVAR(cl_msensitivityy, "cl_msensitivityy", "5", CVF_FLOAT | CVF_ARCHIVE, "Mouse-Y sensitivity", 1.0f, 10.0f);
ZAV_CVAR(cl_mlookinvert, "cl_mlookinvert", "0", CVF_BOOL | CVF_ARCHIVE, "Invert mouse-look");
ZAV_CVAR(cvarJoyInvertLook, "cvarJoyInvertLook", "0", CVF_BOOL | CVF_ARCHIVE, "Invert joystick look");
// The range starts at 1, so a menu cannot pick 0, and the default 4 is its upper end.
ZAV_CVAR(cl_mousesmooth, "cl_mousesmooth", "4", CVF_INT | CVF_ARCHIVE, "Set smooth mouse threshold", 1.0f, 4.0f);
ZAV_CVAR(cl_joylooksensitivity_x, "cl_joylooksensitivity_x", "0.5", CVF_FLOAT | CVF_ARCHIVE,
         "Joystick Look sensitivity (x-axis)", 0.1f, 1.0f);
// The vertical default, 0.25, is half the horizontal one, though both share the range 0.1 to 1.
ZAV_CVAR(cl_joylooksensitivity_y, "cl_joylooksensitivity_y", "0.25", CVF_FLOAT | CVF_ARCHIVE,
         "Joystick Look sensitivity (y-axis)", 0.1f, 1.0f);
ZAV_CVAR(cl_joymovesensitivity, "cl_joymovesensitivity", "1", CVF_FLOAT | CVF_ARCHIVE, "Joystick Move sensitivity",
         0.1f, 5.0f);
ZAV_CVAR(cl_joystickthreshold, "cl_joystickthreshold", "4000", CVF_FLOAT | CVF_ARCHIVE, " ", 500.0f, 10000.0f);
ZAV_CVAR(g_showcrosshair, "g_showcrosshair", "0", CVF_BOOL | CVF_ARCHIVE, "Displays crosshair");
ZAV_CVAR(g_drawhud, "g_drawhud", "1", CVF_BOOL | CVF_ARCHIVE, "Displays game hud");
ZAV_CVAR(g_weaponbobbing, "g_weaponbobbing", "0", CVF_BOOL | CVF_ARCHIVE,
         "Enable weapon bobbing instead of walking/running animations");
// Without CVF_ARCHIVE a changed value is not carried into the next session. The value is added to
// the far distance, so the default 0 leaves the views as they are.
ZAV_CVAR(r_zfarextent, "r_zfarextent", "0", CVF_FLOAT, "Extends z-far clipping in render view");
