// The game-wide objects as scripts see them, each behind one global
// property: zGame, zActorFactory, zPlayLoop, zPlayer, zWorld, zCamera and
// zCModel, the game dictionary GameVariables, and their enumerations.
//
// zGame, zActorFactory, zPlayLoop, zPlayer and zWorld hold nothing: their
// methods never use the object and call the game object, the play loop, the
// player object and the world themselves, so a copy a script makes of one is as good as the original.
// The camera has fields scripts read and write, so zCamera is the camera
// itself and cannot be declared or copied by scripts.
#include "script/scriptGame.h"

#include <climits>

#include "core/fatal.h"
#include "framework/str.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/actors/puppet.h"
#include "game/base/gameDefs.h"
#include "game/base/hubTable.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/base/runState.h"
#include "game/base/translation.h"
#include "game/collision/cmodel.h"
#include "game/effects/fxManager.h"
#include "game/flow/hubManager.h"
#include "game/flow/playLoop.h"
#include "game/menu/menuStack.h"
#include "game/player/player.h"
#include "game/sound/gameSound.h"
#include "game/sound/soundShader.h"
#include "game/view/camera.h"
#include "game/view/levelRules.h"
#include "game/world/world.h"
#include "game/world/worldObject.h"
#include "platform/system.h"
#include "script/objectTypes.h"
#include "script/scriptNames.h"
#include "script/scriptString.h"
#include "script/scriptSystem.h"
#include "sound/sound.h"

// The script API's camera properties and tremor are the camera's own fields.
struct zavCamera::ScriptFields {
    // Returns the camera's own vector by reference, so what a script assigns through Tremor()
    // lands in the camera. It takes the camera as its last parameter because RegisterCamera binds
    // it with asCALL_CDECL_OBJLAST.
    static zavVec3 &Tremor(zavCamera *cam) { return cam->tremor; }
    // Each offset is a byte distance from the start of zavCamera, worked out at build time. The
    // struct is a member of zavCamera, so it may name these fields whatever their access, and a
    // field that moves takes its script property along with it.
    static int OriginOffset() { return asOFFSET(zavCamera, origin); }
    static int YawOffset() { return asOFFSET(zavCamera, yaw); }
    static int PitchOffset() { return asOFFSET(zavCamera, pitch); }
    static int RollOffset() { return asOFFSET(zavCamera, roll); }
    static int FovOffset() { return asOFFSET(zavCamera, fov); }
    static int LookZOffsetOffset() { return asOFFSET(zavCamera, lookZOffset); }
};

namespace {

// The script-visible objects that hold nothing.
class zavScriptGame {};
// One separate type per script object lets each have its own method list in the engine. An empty
// class still has a size of 1 in C++, so the sizeof values passed in RegisterGameTypes are not
// zero.
class zavScriptActorFactory {};
class zavScriptPlayLoop {};
class zavScriptPlayer {};
class zavScriptWorld {};

// The engine keeps the addresses of these five objects as global properties, so they need static
// storage: a local here would leave scripts with a dangling object.
zavScriptGame s_game;
zavScriptActorFactory s_actorFactory;
zavScriptPlayLoop s_playLoop;
zavScriptPlayer s_player;
zavScriptWorld s_world;

// --- zGame ---

// An actor handed in through a handle the script kept past the actor's
// release is refused (zavScriptGone) rather than taken back into the game.
// The name is a script's text: one that is not a name starts nothing.
void Game_CallDelayedMapScriptByName(const zavScriptString &name, zavActor *instigator, float delay, zavScriptGame *) {
    // The name is tested before the instigator, so a bad name is reported even when the actor
    // would have been refused as well.
    if (!zavScriptIsName(name.c_str())) {
        // The string zavScriptShownName returns is a temporary that lives until the end of this
        // whole statement, which is long enough for Warning to read it through c_str().
        sys->Warning("Game.CallDelayedMapScript: \"%s\" is not a function name; no map script started\n",
                     zavScriptShownName(name.c_str()).c_str());
        return;
    }
    if (!zavScriptGone(instigator)) {
        scriptManager.CallDelayedMapScript(name.c_str(), instigator, delay);
    }
}

// The overload for scripts known by number. There is no text to check here, so the instigator is
// the only thing tested before the call goes on to the script manager.
void Game_CallDelayedMapScript(int id, zavActor *instigator, float delay, zavScriptGame *) {
    if (!zavScriptGone(instigator)) {
        scriptManager.CallDelayedMapScript(id, instigator, delay);
    }
}

void Game_HaltMapScript(int id, zavScriptGame *) { scriptManager.HaltMapScript(id); }

// Where the script stands matters only to the warning of a missing shader,
// which comes at its first look-up.
void Game_PlaySound(const zavScriptString &shader, zavScriptGame *) {
    // Only the chosen branch runs, so zavScriptManager::Where() is asked just for a shader that is
    // not known yet. A known one gets the fixed text "Game.PlaySound", which keeps repeated sounds
    // from building a position text each time.
    const zavStr asker = SoundShader_Known(shader.c_str()) ? zavStr("Game.PlaySound")
                                                           : zavStr("Game.PlaySound in ") + zavScriptManager::Where();
    Game_PlayShader(shader.c_str(), asker.c_str());
}

void Game_PlayMusic(const zavScriptString &name, bool loop, zavScriptGame *) {
    // Unlike Game_PlaySound, this looks up the script's position on every call, whether or not a
    // message ever uses it.
    const zavStr asker = zavStr("Game.PlayMusic in ") + zavScriptManager::Where();
    soundSystem->PlayMusic(name.Str(), loop, asker.c_str());
}

void Game_StopMusic(zavScriptGame *) { soundSystem->StopMusic(); }

void Game_Restart(zavScriptGame *) { hubManager.Restart(); }

// The text of the chosen language; an unknown "$str_" key has none.
const char *Translated(const zavScriptString &text) {
    // The pointer is borrowed. The callers of Translated hand it on within the same statement,
    // while the script's text is still alive; keeping it for longer would need a copy.
    const char *t = translation->Translate(text.c_str());
    return t ? t : "";
}

// The play loop translates "$str_" keys only; translated text passes as it is.
void Game_PrintLine(const zavScriptString &text, int line, int ticks, zavScriptGame *) {
    playLoop.PrintLine(Translated(text), line, ticks);
}

void Game_PrintHelp(const zavScriptString &text, bool endGame, zavScriptGame *) {
    playLoop.PrintHelp(Translated(text), endGame);
}

void Game_ChangeMap(const zavScriptString &name, zavScriptGame *) { hubTable.ChangeMap(name.c_str()); }

void Game_ShowMainMenu(zavScriptGame *) { menuStack.ShowMenu(0); }

int Game_GetMapNumberFromName(const zavScriptString &name, zavScriptGame *) {
    return gameDefs.MapDefs().GetEntries().GetIndex(name.c_str());
}

// The cast keeps the low 16 bits and reads them as signed before widening to int, so an id of
// 65535 reaches scripts as -1, while 12 stays 12.
int Game_GetCurrentMapID(zavScriptGame *) { return static_cast<int16_t>(hubTable.CurrentMapId()); }

int Game_GetDifficulty(zavScriptGame *) {
    // The start value and the last argument of GetInt are both 1, which is DIFFICULTY_NORMAL in
    // s_difficulty. The dictionary read here is the one scripts reach as GameVariables, so a
    // script that sets "g_difficulty" there changes this answer.
    int difficulty = 1;
    runState.GameVariables().GetInt("g_difficulty", difficulty, 1);
    return difficulty;
}

// AngelScript copies an &out back to the script's variable whatever the call
// did, from a temporary it does not set: a refusal writes 0s, not garbage.
bool Game_GetHubKeyInfo(uint32_t hub, int &a, int &b, int &c, zavScriptGame *) {
    // The script passes an unsigned number, so a -1 arrives as 4294967295. Testing against INT_MAX
    // first turns it away before the cast, which would otherwise make it a negative hub number;
    // the lookup then runs only on 0 to 2147483647.
    if (hub <= static_cast<uint32_t>(INT_MAX) && hubTable.GetHubKeyInfo(static_cast<int>(hub), a, b, c)) {
        return true;
    }
    // Both kinds of refusal end up here, so the outputs are also cleared of anything the lookup
    // may have stored before it returned false.
    a = b = c = 0;
    return false;
}

// Lets the spawns that take a source place the effect in the source's sector without asking the
// script for one. No source means no sector.
zavSector *SourceSector(zavActor *source) { return source ? source->Sector() : nullptr; }

// The effect manager's spawn with no parent effect.
void SpawnFx(const zavScriptString &file, zavWorldObject *source, const zavVec3 &velocity, const zavVec3 &position,
             const zavQuat &rotation, zavSector *sector) {
    // The common gate for every SpawnFx overload: the source is checked first, then the effect
    // manager is asked whether it has room for this file. If either says no, the effect is dropped
    // and the script carries on with no result to test, since the overloads return void.
    if (zavScriptGone(source) || !fxManager.RoomForScriptFx(file.c_str())) {
        return;
    }
    fxManager.Spawn(file.Str(), source, velocity, position, rotation, sector, nullptr, true);
}

void Game_SpawnFxFull(const zavScriptString &file, zavActor *source, const zavVec3 &velocity, const zavVec3 &position,
                      const zavQuat &rotation, zavScriptGame *) {
    SpawnFx(file, source, velocity, position, rotation, SourceSector(source));
}

// Leaves out the velocity and sends a default zavVec3 in its place. The sector still comes from
// the source.
void Game_SpawnFxRotated(const zavScriptString &file, zavActor *source, const zavVec3 &position,
                         const zavQuat &rotation, zavScriptGame *) {
    SpawnFx(file, source, zavVec3(), position, rotation, SourceSector(source));
}

}  // namespace

// Stands between two unnamed namespaces and so has external linkage, unlike the bindings around
// it; moving it into either one would hide it from other source files.
zavQuat ScriptYawPitchRotation(float yaw, float pitch) {
    // About z by -yaw, then about x by -pitch; the Hamilton product qa * qb.
    const float az = zavMath::Sin(-yaw * 0.5f);
    // Quaternions hold the sine and cosine of half the turn, hence the 0.5. A turn about z has
    // only z and w parts, and one about x only x and w parts, so four values describe both.
    const float aw = zavMath::Cos(-yaw * 0.5f);
    const float bx = zavMath::Sin(-pitch * 0.5f);
    const float bw = zavMath::Cos(-pitch * 0.5f);
    // The parts that are zero for these two axes are named so that the product below can be
    // written out in its full, recognisable form.
    const float ax = 0.0f, ay = 0.0f, by = 0.0f, bz = 0.0f;
    // With the zeros put in, the result is x = aw * bx, y = az * bx, z = az * bw, w = aw * bw,
    // with the scalar part last. For a quarter turn of yaw and no pitch, az is about -0.707, aw
    // 0.707, bx 0 and bw 1, which gives (0, 0, -0.707, 0.707).
    return zavQuat(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                   aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
}

namespace {

// Turns the two angles into a rotation and then does the same as Game_SpawnFxRotated, so the
// angles follow the sign convention of ScriptYawPitchRotation.
void Game_SpawnFxYawPitch(const zavScriptString &file, zavActor *source, const zavVec3 &position, float yaw,
                          float pitch, zavScriptGame *) {
    SpawnFx(file, source, zavVec3(), position, ScriptYawPitchRotation(yaw, pitch), SourceSector(source));
}

// The one overload without a source actor. The sector therefore has to come from the script as an
// index, and velocity and rotation are the default values.
void Game_SpawnFxInSector(const zavScriptString &file, const zavVec3 &position, int sector, zavScriptGame *) {
    // An index past the map's sectors is no sector, like a negative one.
    SpawnFx(file, nullptr, zavVec3(), position, zavQuat(), world.GetSector(sector));
}

zavScriptString Game_GetLocalizedText(const zavScriptString &text, zavScriptGame *) {
    // The same lookup as in Translated, but the result goes back by value as a script string, so
    // the script does not depend on the lookup's pointer.
    const char *t = translation->Translate(text.c_str());
    return zavScriptString(t ? t : "");
}

// --- zActorFactory ---

// A spawn runs the new actor's script constructor, which may spawn again. A
// chain of them that reaches the engine's limit of nested calls ends in "Too
// many nested calls" as a constructor is entered, and the engine then never
// lets go of the actor handed to it: the actor outlives the level, never
// freed. Refused well before, with an exception the scripts unwind from
// cleanly.
constexpr int MAX_SPAWN_NESTING = 32;
// Counts the spawns now in progress. Both Spawn overloads share it, so a chain that alternates
// between type numbers and names is still counted as one chain.
int s_spawnNesting = 0;

// Runs the given spawn with the nesting count raised around it. The callable is used before this
// returns and is not stored, so the lambdas below may capture their arguments by reference.
template <typename F>
zavActor *NestedSpawn(F &&spawn) {
    // The count is of spawns already under way: the outermost sees 0 and the 32nd sees 31, and
    // both run; the 33rd sees 32 and is refused. Spawns that follow one another do not add up,
    // since each lowers the count when it ends.
    if (s_spawnNesting >= MAX_SPAWN_NESTING) {
        // There is no active context when the call does not come from a running script. The spawn
        // is then still refused, but there is nowhere to raise the exception.
        if (asIScriptContext *ctx = asGetActiveContext()) {
            ctx->SetException(
                zavStr::Format("ActorFactory.Spawn: more than %d spawns nested in one another", MAX_SPAWN_NESTING));
        }
        // SetException only marks the context and then returns here; the script stops once this
        // function has gone back to the engine. The null is what the engine receives in the
        // meantime, and what a caller outside a script gets.
        return nullptr;
    }
    // The raise must come before spawn(), because the new actor's constructor may enter
    // NestedSpawn again from inside it.
    s_spawnNesting++;
    zavActor *actor = spawn();
    // Reached also when a nested script fails, because a script exception does not unwind C++
    // frames. An early return placed between the raise and this line would leave the count too
    // high for good, and after 32 such leaks every spawn would be refused.
    s_spawnNesting--;
    return actor;
}

// The type is a number here and a name in the next function; scripts see both as Spawn. A sector
// the script leaves out arrives as the -1 given in the registered declaration.
zavActor *Factory_SpawnByType(int type, float x, float y, float z, float yaw, int sector, zavScriptActorFactory *) {
    return NestedSpawn([&] { return actorFactory.ScriptSpawn(type, x, y, z, yaw, sector); });
}

zavActor *Factory_SpawnByName(const zavScriptString &name, float x, float y, float z, float yaw, int sector,
                              zavScriptActorFactory *) {
    return NestedSpawn([&] { return actorFactory.ScriptSpawn(name.Str(), x, y, z, yaw, sector); });
}

// --- zPlayLoop ---

int PlayLoop_Ticks(zavScriptPlayLoop *) { return levelState.Ticks(); }
void PlayLoop_TagActorForBossBar(zavActor *actor, zavScriptPlayLoop *) {
    if (!zavScriptGone(actor)) {
        playLoop.TagActorForBossBar(actor);
    }
}
void PlayLoop_RemoveBossActor(zavScriptPlayLoop *) { playLoop.RemoveBossActor(); }
// The script's PlayLoop object is a front for several game objects: the ticks come from
// levelState, the boss bar calls go to playLoop, and this and the calls below go to levelRules.
void PlayLoop_CheckKeys(zavScriptPlayLoop *) { levelRules.CheckKeys(); }
// Not the same call as Game.ChangeMap: this one goes through levelRules, while Game_ChangeMap goes
// straight to hubTable. Swapping one for the other changes which code handles the request.
void PlayLoop_ChangeMap(const zavScriptString &name, zavScriptPlayLoop *) { levelRules.ChangeMap(name.c_str()); }
void PlayLoop_StartWarp(zavActor *actor, int a, int b, zavScriptPlayLoop *) {
    if (!zavScriptGone(actor)) {
        levelRules.StartWarp(actor, a, b);
    }
}
void PlayLoop_StartFreeWarp(zavActor *actor, const zavVec3 &position, float yaw, int sector, int mapId,
                            zavScriptPlayLoop *) {
    if (!zavScriptGone(actor)) {
        levelRules.StartFreeWarp(actor, position, yaw, sector, mapId);
    }
}
void PlayLoop_HandlePlayerDeath(bool loseLife, zavScriptPlayLoop *) { levelRules.HandlePlayerDeath(loseLife); }

// --- zPlayer ---

// Weapon numbers come from scripts.
bool ValidWeapon(int weapon) { return weapon >= 0 && weapon < gamePlayer.NumWeapons(); }

// A sum of the bits in s_playerButtons: 5, for example, is BC_ATTACK (1) and BC_FORWARD (4) held
// together. The highest bit there is 512, which fits the 16 bits returned.
uint16_t Player_Buttons(zavScriptPlayer *) { return gamePlayer.Buttons(); }
zavActor *Player_Actor(zavScriptPlayer *) { return levelPawn.Puppet(); }
void Player_ConsumeAmmo(int amount, zavScriptPlayer *) { gamePlayer.ConsumeAmmo(amount); }
// A weapon number outside the player's range counts as a weapon with no ammunition. The test has
// to come first, so that the player object is not asked about a number it has no weapon for.
int Player_GetAmmo(int weapon, zavScriptPlayer *) { return ValidWeapon(weapon) ? gamePlayer.GetAmmo(weapon) : 0; }
int Player_GetAltAmmo(int weapon, zavScriptPlayer *) { return ValidWeapon(weapon) ? gamePlayer.GetAltAmmo(weapon) : 0; }
bool Player_HasAmmo(int weapon, zavScriptPlayer *) { return ValidWeapon(weapon) && gamePlayer.HasAmmo(weapon); }
bool Player_HasAltAmmo(int weapon, zavScriptPlayer *) { return ValidWeapon(weapon) && gamePlayer.HasAltAmmo(weapon); }
// The current weapon goes through the same range check as a number from a script, so a current
// weapon outside the range gives false.
bool Player_HasCurrentAltAmmo(zavScriptPlayer *self) { return Player_HasAltAmmo(gamePlayer.CurrentWeapon(), self); }
bool Player_HasWeapon(int weapon, zavScriptPlayer *) { return ValidWeapon(weapon) && gamePlayer.HasWeapon(weapon); }
int Player_CurrentWeapon(zavScriptPlayer *) { return gamePlayer.CurrentWeapon(); }
// False covers both a number out of range and a refusal by the player object; a script cannot tell
// the two apart.
bool Player_GiveWeapon(int weapon, int ammo, zavScriptPlayer *) {
    return ValidWeapon(weapon) && gamePlayer.GiveWeapon(weapon, ammo);
}
void Player_Lock(zavScriptPlayer *) { gamePlayer.Lock(); }
void Player_Unlock(zavScriptPlayer *) { gamePlayer.Unlock(); }
// A reference to the player's own field, so scripts change the armor by assigning to the call's
// result. The field's 16-bit type must match the "int16 &" in RegisterPlayer, since the engine
// writes through the address with the declared type's size.
int16_t &Player_Armor(zavScriptPlayer *) { return zavPlayer::ScriptFields::Armor(&gamePlayer); }
void Player_Victory(int a, int b, zavScriptPlayer *) { gamePlayer.Victory(a, b); }
bool Player_Locked(zavScriptPlayer *) { return gamePlayer.Locked(); }

// The weapon passed in is not looked at: whichever weapon is asked, the owner is the one script
// player object.
zavScriptPlayer &Weapon_Owner(zavActor *) { return s_player; }

// --- zWorld ---

zavActor *World_GetActorByTID(int tid, int type, zavScriptWorld *) { return world.GetActorByTID(tid, type); }
// A refused instigator gives false without calling the world, the same answer as when the world's
// own call returns false.
bool World_TriggerActorsByTID(zavActor *instigator, int tid, zavScriptWorld *) {
    return !zavScriptGone(instigator) && world.TriggerActorsByTID(instigator, tid);
}
void World_ChangeAreaFlag(int area, uint32_t bits, bool set, zavScriptWorld *) {
    world.ChangeAreaFlag(area, bits, set);
}
void World_FloodFillAreaFlags(int sector, uint32_t bits, bool set, zavScriptWorld *) {
    world.FloodFillAreaFlags(sector, bits, set);
}
void World_FloodFillAreaFlagsAt(const zavVec3 &point, uint32_t bits, bool set, zavScriptWorld *) {
    world.FloodFillAreaFlags(point, bits, set);
}
void World_FloodMatchingAreaFlags(int sector, uint32_t bits, bool set, zavScriptWorld *) {
    world.FloodMatchingAreaFlags(sector, bits, set);
}
uint32_t World_GetAreaFlags(int area, zavScriptWorld *) { return world.GetAreaFlags(area); }
void World_ChangeAreaWaterHeight(int area, float height, zavScriptWorld *) {
    world.ChangeAreaWaterHeight(area, height);
}
int16_t World_GetAreaArg(int area, int index, zavScriptWorld *) { return world.GetAreaArg(area, index); }
void World_ChangeAreaArg(int area, int index, int16_t value, zavScriptWorld *) {
    world.ChangeAreaArg(area, index, value);
}
void World_ChangeSectorHeight(int sector, float height, zavScriptWorld *) { world.ChangeSectorHeight(sector, height); }

// --- registration ---

const scriptEnumValue_s s_playerButtons[] = {
    {"BC_ATTACK", 1},      {"BC_JUMP", 2},         {"BC_FORWARD", 4},      {"BC_BACKWARD", 8},
    {"BC_STRAFELEFT", 16}, {"BC_STRAFERIGHT", 32}, {"BC_WEAPONRIGHT", 64}, {"BC_WEAPONLEFT", 128},
    {"BC_MAPZOOMIN", 256}, {"BC_MAPZOOMOUT", 512},
};

// Consecutive numbers rather than bits. Scripts compare them with the result of GetDifficulty,
// which falls back on 1.
const scriptEnumValue_s s_difficulty[] = {
    {"DIFFICULTY_EASY", 0},
    {"DIFFICULTY_NORMAL", 1},
    {"DIFFICULTY_HARD", 2},
    {"DIFFICULTY_HARDCORE", 3},
};

// Each value is a single bit, from 1 up to 1048576 (2 to the power 20), so scripts can combine
// them with |. CF_CLIPEDGES | CF_DROPOFF, for instance, is 5. A new flag needs a bit of its own.
const scriptEnumValue_s s_clipFlags[] = {
    {"CF_CLIPEDGES", 1},          {"CF_IGNOREBLOCKERS", 2},       {"CF_DROPOFF", 4},
    {"CF_NOENTERWATER", 8},       {"CF_NOEXITWATER", 16},         {"CF_NOCLIPSTATICS", 32},
    {"CF_NOCLIPACTORS", 64},      {"CF_WALKWALLS", 128},          {"CF_COLLIDEFLOORS", 256},
    {"CF_HITSCAN", 512},          {"CF_ALLOWCLIMB", 1024},        {"CF_ALLOWCRAWL", 2048},
    {"CF_NOSTEPDOWN", 4096},      {"CF_NOSLOPESTEP", 8192},       {"CF_COLLIDEHEIGHT", 16384},
    {"CF_COLLIDECORPSES", 32768}, {"CF_NOEXITWALLS", 65536},      {"CF_NOCOLLIDEFUNC", 131072},
    {"CF_NOFLOORADJUST", 262144}, {"CF_NOCEILINGADJUST", 524288}, {"CF_COLLIDEWATER", 1048576},
};

// Plain steps, unlike the flag tables around it, so the values are to be compared and not tested
// bit by bit: WLT_UNDER (3) would contain both WLT_OVER and WLT_BETWEEN.
const scriptEnumValue_s s_waterLevel[] = {
    {"WLT_INVALID", 0},
    {"WLT_OVER", 1},
    {"WLT_BETWEEN", 2},
    {"WLT_UNDER", 3},
};

const scriptEnumValue_s s_cameraLerpType[] = {
    {"CMLT_NONE", 0}, {"CMLT_LINEAR", 1}, {"CMLT_LINEARLOOP", 2}, {"CMLT_COSINE", 3}, {"CMLT_COSINE_POW", 4},
};

const scriptEnumValue_s s_cameraFlags[] = {
    {"CMF_NO_INITIAL_FADEOUT", 1},      {"CMF_NO_LETTERBOX", 2},          {"CMF_LOCK_PLAYER", 4},
    {"CMF_UNLOCK_PLAYER_ON_FINISH", 8}, {"CMF_INITIAL_FADEIN", 16},       {"CMF_SHOW_CREDITS", 32},
    {"CMF_CHANGE_MAP_AFTER_FADE", 64},  {"CMF_SHOW_HIDDEN_OBJECTS", 128},
};

// One bit each, with 2048 left out between AAF_ENTERED and AAF_RESTRICTED. The highest,
// 1073741824, is 2 to the power 30 and still fits a signed 32-bit enumeration value.
const scriptEnumValue_s s_areaFlags[] = {
    {"AAF_WATER", 1},
    {"AAF_BLOCK", 2},
    {"AAF_TOGGLE", 4},
    {"AAF_CLIFF", 8},
    {"AAF_CLIMB", 16},
    {"AAF_ONESIDED", 32},
    {"AAF_CEILING", 64},
    {"AAF_CRAWL", 128},
    {"AAF_ENTERCRAWL", 256},
    {"AAF_HIDDEN", 512},
    {"AAF_ENTERED", 1024},
    {"AAF_RESTRICTED", 4096},
    {"AAF_SLOPETEST", 8192},
    {"AAF_DEATHPIT", 16384},
    {"AAF_MAPPED", 32768},
    {"AAF_EVENT", 65536},
    {"AAF_REPEATABLE", 131072},
    {"AAF_TELEPORT", 262144},
    {"AAF_DAMAGE", 524288},
    {"AAF_DRAWSKY", 1048576},
    {"AAF_TELEPORTAIR", 2097152},
    {"AAF_LAVA", 4194304},
    {"AAF_EVENTSOUND", 8388608},
    {"AAF_ANTIGRAVITY", 16777216},
    {"AAF_LADDER", 33554432},
    {"AAF_CHECKPOINT", 67108864},
    {"AAF_SAVEGAME", 134217728},
    {"AAF_WARPRETURN", 268435456},
    {"AAF_SHALLOWWATER", 536870912},
    {"AAF_DRAWSUN", 1073741824},
};

// The declarations below name zGame, zDict, zStr, zActor, zPuppet, zVec3 and zQuat, and the engine
// rejects a declaration with a type it does not know, so all of these must be registered before
// this runs.
void RegisterGame(zavScriptBinder &b) {
    const char *t = "zGame";
    // With asCALL_CDECL_OBJLAST the engine passes the object as the last argument, which is why
    // each Game_ function ends in a zavScriptGame pointer it leaves unnamed. Drop that parameter
    // and the function no longer matches its call.
    const auto conv = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST); };
    // Scripts work on the run state's own dictionary. Its address is taken once, here, so the
    // dictionary has to stay at that address for as long as the engine lives.
    b.GlobalProperty("zDict GameVariables", &runState.GameVariables());
    b.GlobalProperty("zGame Game", &s_game);
    // The + in "zActor@+" is an auto handle: the engine gives back the reference for the argument
    // when the call ends. That is why the bindings do not release the actors handed to them.
    conv("void CallDelayedMapScript(const zStr &in, zActor@+, const float)",
         asFUNCTION(Game_CallDelayedMapScriptByName));
    conv("void CallDelayedMapScript(const int, zActor@+, const float)", asFUNCTION(Game_CallDelayedMapScript));
    conv("void HaltMapScript(const int)", asFUNCTION(Game_HaltMapScript));
    conv("void PlaySound(const zStr &in)", asFUNCTION(Game_PlaySound));
    conv("void PlayMusic(const zStr &in, const bool)", asFUNCTION(Game_PlayMusic));
    conv("void StopMusic(void)", asFUNCTION(Game_StopMusic));
    conv("void Restart(void)", asFUNCTION(Game_Restart));
    // Default values exist only in the declaration. The engine fills them in, so the C++ function
    // gets a tick count on each call: 120 when the script gives none.
    conv("void PrintLine(const zStr &in, const int, const int = 120)", asFUNCTION(Game_PrintLine));
    conv("void PrintHelp(const zStr &in, const bool endGame = false)", asFUNCTION(Game_PrintHelp));
    conv("void ChangeMap(const zStr &in)", asFUNCTION(Game_ChangeMap));
    conv("void ShowMainMenu(void)", asFUNCTION(Game_ShowMainMenu));
    conv("const int GetMapNumberFromName(const zStr &in)", asFUNCTION(Game_GetMapNumberFromName));
    conv("const int GetCurrentMapID(void)", asFUNCTION(Game_GetCurrentMapID));
    conv("const int GetDifficulty(void)", asFUNCTION(Game_GetDifficulty));
    // The declaration leaves the outputs unnamed, so the text gives their order: keys, keysLeft
    // and keyBits are a, b and c of Game_GetHubKeyInfo.
    b.MethodConv(t, "bool GetHubKeyInfo(const uint, int &out, int &out, int &out)", asFUNCTION(Game_GetHubKeyInfo),
                 asCALL_CDECL_OBJLAST,
                 "GetHubKeyInfo(hub, keys, keysLeft, keyBits): the keys of the hub that block number of "
                 "defs/mapInfo.txt defines; false for a number no block has (the demo's hubs are 1 and 2), and "
                 "then the three outputs are 0");
    conv("void SpawnFx(const zStr &in, zActor@+, const zVec3 &in, const zVec3 &in, const zQuat &in)",
         asFUNCTION(Game_SpawnFxFull));
    // The engine passes the handle's pointer on unchanged to a function that takes a zavActor
    // pointer. This works only while a puppet's address is also the address of its actor part, as
    // no C++ conversion happens on the way. The other zPuppet overloads rely on the same thing.
    conv("void SpawnFx(const zStr &in, zPuppet@+, const zVec3 &in, const zVec3 &in, const zQuat &in)",
         asFUNCTION(Game_SpawnFxFull));
    conv("void SpawnFx(const zStr &in, zActor@+, const zVec3 &in, const zQuat &in)", asFUNCTION(Game_SpawnFxRotated));
    conv("void SpawnFx(const zStr &in, zPuppet@+, const zVec3 &in, const zQuat &in)", asFUNCTION(Game_SpawnFxRotated));
    // Scripts reach all of these as SpawnFx, and the argument types choose between them: two
    // floats at the end lead to the yaw and pitch version, a zQuat to the one above.
    conv("void SpawnFx(const zStr &in, zActor@+, const zVec3 &in, const float, const float)",
         asFUNCTION(Game_SpawnFxYawPitch));
    conv("void SpawnFx(const zStr &in, zPuppet@+, const zVec3 &in, const float, const float)",
         asFUNCTION(Game_SpawnFxYawPitch));
    conv("void SpawnFx(const zStr &in, const zVec3 &in, const int)", asFUNCTION(Game_SpawnFxInSector));
    conv("zStr GetLocalizedText(const zStr &in)", asFUNCTION(Game_GetLocalizedText));
}

void RegisterPlayer(zavScriptBinder &b) {
    const char *t = "zPlayer";
    const auto conv = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST); };
    b.GlobalProperty("zPlayer Player", &s_player);
    conv("const uint16 Buttons(void) const", asFUNCTION(Player_Buttons));
    // Declared as a zPuppet though the C++ function returns a zavActor pointer, so again the two
    // addresses must agree. On a return value the @+ makes the engine add the reference itself;
    // Player_Actor must not add one.
    conv("zPuppet @+Actor(void)", asFUNCTION(Player_Actor));
    conv("void ConsumeAmmo(const int)", asFUNCTION(Player_ConsumeAmmo));
    conv("const int GetAmmo(const int) const", asFUNCTION(Player_GetAmmo));
    conv("const int GetAltAmmo(const int) const", asFUNCTION(Player_GetAltAmmo));
    conv("const bool HasAmmo(const int) const", asFUNCTION(Player_HasAmmo));
    conv("const bool HasAltAmmo(const int) const", asFUNCTION(Player_HasAltAmmo));
    conv("const bool HasAltAmmo(void) const", asFUNCTION(Player_HasCurrentAltAmmo));
    conv("const bool HasWeapon(const int) const", asFUNCTION(Player_HasWeapon));
    conv("const int CurrentWeapon(void) const", asFUNCTION(Player_CurrentWeapon));
    conv("bool GiveWeapon(const int, const int)", asFUNCTION(Player_GiveWeapon));
    conv("void Lock(void)", asFUNCTION(Player_Lock));
    conv("void Unlock(void)", asFUNCTION(Player_Unlock));
    conv("int16 &Armor(void)", asFUNCTION(Player_Armor));
    conv("void Victory(const int = -1, const int = -1)", asFUNCTION(Player_Victory));
    conv("const bool Locked(void) const", asFUNCTION(Player_Locked));
    // A method of zWeapon, a type this file does not register: it must exist before
    // RegisterGameTypes runs. zPlayer must be there too, as the return type.
    b.MethodConv("zWeapon", "zPlayer &Owner(void)", asFUNCTION(Weapon_Owner), asCALL_CDECL_OBJLAST);
}

void Camera_SetLookAtActor(zavActor *actor, zavCamera *self) {
    if (!zavScriptGone(actor)) {
        self->SetLookAtActor(actor);
    }
}

// Most methods are bound straight to zavCamera's members, so each declaration must match the
// member's parameters and return type. The two that need a step in between, SetLookAtActor and
// Tremor, go through free or static functions.
void RegisterCamera(zavScriptBinder &b) {
    const char *t = "zCamera";
    b.GlobalProperty("zCamera Camera", &camera);
    b.Method(t, "void StartCinematic(const uint = 12)", asMETHOD(zavCamera, StartCinematic));
    b.Method(t, "void StopCinematic(void)", asMETHOD(zavCamera, StopCinematic));
    b.Method(t, "const int CinematicState(void) const", asMETHOD(zavCamera, CinematicState));
    // Bound through a function so that zavScriptGone can refuse a released actor before the camera
    // takes it as its target.
    b.MethodConv(t, "void SetLookAtActor(zActor@+)", asFUNCTION(Camera_SetLookAtActor), asCALL_CDECL_OBJLAST);
    b.Method(t, "void ClearLookAtActor(void)", asMETHOD(zavCamera, ClearLookAtActor));
    b.Method(t, "void SetRotateEyeVector(const zVec3 &in)", asMETHOD(zavCamera, SetRotateEyeVector));
    b.Method(t, "void SetFinalView(const int)", asMETHOD(zavCamera, SetFinalView));
    b.Method(t,
             "void SetRotationTrack(const int, const float, const float, const float, const float, "
             "const float = 0, const float = 0, const float = 0, const float = 0)",
             asMETHOD(zavCamera, SetRotationTrack));
    b.Method(t, "void SetPositionTrack(const int, const zVec3 &in, const zVec3 &in, const zVec3 &in, const zVec3 &in)",
             asMETHOD(zavCamera, SetPositionTrack));
    b.Method(t, "void TweenPositionTrack(const int, const float)", asMETHOD(zavCamera, TweenPositionTrack));
    b.Method(t, "void TweenRotationTrack(const int, const zVec3 &in, const float)",
             asMETHOD(zavCamera, TweenRotationTrack));
    b.Method(t, "void AutoPlayPositionTrack(const int, const float, const int)",
             asMETHOD(zavCamera, AutoPlayPositionTrack));
    b.Method(t, "void AutoPlayRotationTrack(const int, const float, const int)",
             asMETHOD(zavCamera, AutoPlayRotationTrack));
    b.Method(t, "void AutoPlayBlendTrack(const int, const int, const int, const float, const int)",
             asMETHOD(zavCamera, AutoPlayBlendTrack));
    b.Method(t, "void SetEyeView(const zVec3 &in)", asMETHOD(zavCamera, SetEyeView));
    b.Method(t, "void SetFocusView(const zVec3 &in)", asMETHOD(zavCamera, SetFocusView));
    b.Method(t, "void ZoomEyeViewToPosition(const zVec3 &in, const float)", asMETHOD(zavCamera, ZoomEyeViewToPosition));
    b.Method(t, "void ZoomFocusViewToPosition(const zVec3 &in, const float)",
             asMETHOD(zavCamera, ZoomFocusViewToPosition));
    b.Method(t, "zVec3 GetEyeView(void)", asMETHOD(zavCamera, GetEyeView));
    b.Method(t, "zVec3 GetFocusView(void)", asMETHOD(zavCamera, GetFocusView));
    b.Method(t, "void ClearFinalView(void)", asMETHOD(zavCamera, ClearFinalView));
    b.Method(t, "void ClearViewTracks(void)", asMETHOD(zavCamera, ClearViewTracks));
    b.Method(t, "const bool UserInterrupted(void) const", asMETHOD(zavCamera, UserInterrupted));
    b.Method(t, "const bool Active(void) const", asMETHOD(zavCamera, Active));
    b.Method(t, "const bool ViewingFromCamera(void) const", asMETHOD(zavCamera, ViewingFromCamera));
    b.MethodConv(t, "zVec3 &Tremor(void)", asFUNCTION(zavCamera::ScriptFields::Tremor), asCALL_CDECL_OBJLAST);
    // Properties are plain memory at an offset: a script's assignment goes directly into the
    // field, and no camera code runs to check it or react to it.
    b.Property(t, "zVec3 origin", zavCamera::ScriptFields::OriginOffset());
    // The camera keeps its angles as floats; zAngle is one float.
    b.Property(t, "zAngle yaw", zavCamera::ScriptFields::YawOffset());
    b.Property(t, "zAngle pitch", zavCamera::ScriptFields::PitchOffset());
    b.Property(t, "zAngle roll", zavCamera::ScriptFields::RollOffset());
    b.Property(t, "float fov", zavCamera::ScriptFields::FovOffset());
    b.Property(t, "float lookZOffset", zavCamera::ScriptFields::LookZOffsetOffset());
}
// An offset carries no type, so the engine cannot notice a mismatch. Were zavAngle larger than a
// float, assigning to yaw from a script would also overwrite the bytes after it.
static_assert(sizeof(zavAngle) == sizeof(float), "zCamera's angles are floats seen as zAngle");

void RegisterWorld(zavScriptBinder &b) {
    const char *t = "zWorld";
    const auto conv = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(t, decl, f, asCALL_CDECL_OBJLAST); };
    b.GlobalProperty("zWorld World", &s_world);
    conv("zActor @+GetActorByTID(const int, const int = -1) const", asFUNCTION(World_GetActorByTID));
    conv("bool TriggerActorsByTID(zActor@+, const int)", asFUNCTION(World_TriggerActorsByTID));
    conv("void ChangeAreaFlag(const int, const uint, const bool)", asFUNCTION(World_ChangeAreaFlag));
    conv("void FloodFillAreaFlags(const int, const uint, const bool)", asFUNCTION(World_FloodFillAreaFlags));
    // Shares its script name with the line above; a zVec3 as first argument picks the version that
    // starts from a point, an int the one that starts from a sector.
    conv("void FloodFillAreaFlags(const zVec3 &in, const uint, const bool)", asFUNCTION(World_FloodFillAreaFlagsAt));
    conv("void FloodMatchingAreaFlags(const int, const uint, const bool)", asFUNCTION(World_FloodMatchingAreaFlags));
    conv("const uint GetAreaFlags(const int) const", asFUNCTION(World_GetAreaFlags));
    conv("void ChangeAreaWaterHeight(const int, const float)", asFUNCTION(World_ChangeAreaWaterHeight));
    conv("const int16 GetAreaArg(const int, const int) const", asFUNCTION(World_GetAreaArg));
    conv("void ChangeAreaArg(const int, const int, const int16)", asFUNCTION(World_ChangeAreaArg));
    conv("void ChangeSectorHeight(const int, const float)", asFUNCTION(World_ChangeSectorHeight));
}

// The contact may be a world object that is not an actor, and scripts then get a null handle, just
// as for no contact. The IsActor test is what makes the static_cast valid, so it must stay ahead
// of it.
zavActor *CModel_ContactActor(zavCModel *m) {
    zavWorldObject *o = m->ContactObject();
    return o != nullptr && o->IsActor() ? static_cast<zavActor *>(o) : nullptr;
}

void RegisterCModel(zavScriptBinder &b) {
    const char *t = "zCModel";
    b.GlobalProperty("zCModel CModel", &cmodel);
    // This and ContactNormal hand out references into the collision model, so a script sees and
    // may change the live vectors; one that needs a value for later should copy it. Fraction is a
    // const reference and can only be read.
    b.Method(t, "zVec3 &InterceptVector(void)", asMETHOD(zavCModel, InterceptVector));
    b.Method(t, "zVec3 &ContactNormal(void)", asMETHOD(zavCModel, ContactNormal));
    b.Method(t, "const float &Fraction(void)", asMETHOD(zavCModel, Fraction));
    b.Method(t, "const uint ClipResult(void)", asMETHOD(zavCModel, ClipResult));
    b.MethodConv(t, "zActor @+ContactActor(void)", asFUNCTION(CModel_ContactActor), asCALL_CDECL_OBJLAST);
}

}  // namespace

// Types come first, because the properties and methods that follow name them in their
// declarations. The enumerations can come last, since no declaration here uses one of their names.
void RegisterGameTypes() {
    zavScriptBinder b;
    b.ObjectType("zGame", sizeof(zavScriptGame), zavScriptTypeFlags<zavScriptGame>(STK_GLOBAL_OBJECT));
    b.ObjectType("zActorFactory", sizeof(zavScriptActorFactory),
                 zavScriptTypeFlags<zavScriptActorFactory>(STK_GLOBAL_OBJECT));
    b.ObjectType("zPlayLoop", sizeof(zavScriptPlayLoop), zavScriptTypeFlags<zavScriptPlayLoop>(STK_GLOBAL_OBJECT));
    b.ObjectType("zPlayer", sizeof(zavScriptPlayer), zavScriptTypeFlags<zavScriptPlayer>(STK_GLOBAL_OBJECT));
    b.ObjectType("zWorld", sizeof(zavScriptWorld), zavScriptTypeFlags<zavScriptWorld>(STK_GLOBAL_OBJECT));
    // The camera itself: scripts may neither declare nor copy one.
    b.ObjectType("zCamera", 0, asOBJ_REF | asOBJ_NOHANDLE);
    // A reference type, hence size 0: scripts get the one cmodel object by address and the engine
    // never has to allocate one.
    b.ObjectType("zCModel", 0, zavScriptTypeFlags<zavCModel>(STK_NOCOUNT_REF));

    RegisterGame(b);

    b.GlobalProperty("zActorFactory ActorFactory", &s_actorFactory);
    // Spawn returns an auto handle, so the engine takes the script's reference on the new actor. A
    // refused spawn arrives as a null handle.
    b.MethodConv("zActorFactory",
                 "zActor @+Spawn(const int, const float, const float, const float, const float, const int sector = -1)",
                 asFUNCTION(Factory_SpawnByType), asCALL_CDECL_OBJLAST);
    b.MethodConv("zActorFactory",
                 "zActor @+Spawn(const zStr &in, const float, const float, const float, const float, "
                 "const int sector = -1)",
                 asFUNCTION(Factory_SpawnByName), asCALL_CDECL_OBJLAST);

    const char *p = "zPlayLoop";
    const auto loop = [&](const char *decl, const asSFuncPtr &f) { b.MethodConv(p, decl, f, asCALL_CDECL_OBJLAST); };
    b.GlobalProperty("zPlayLoop PlayLoop", &s_playLoop);
    loop("const int Ticks(void) const", asFUNCTION(PlayLoop_Ticks));
    loop("void TagActorForBossBar(zActor@+)", asFUNCTION(PlayLoop_TagActorForBossBar));
    loop("void RemoveBossActor(void)", asFUNCTION(PlayLoop_RemoveBossActor));
    loop("void CheckKeys(void)", asFUNCTION(PlayLoop_CheckKeys));
    loop("void ChangeMap(const zStr &in)", asFUNCTION(PlayLoop_ChangeMap));
    loop("void StartWarp(zActor@+, const int, const int)", asFUNCTION(PlayLoop_StartWarp));
    loop("void StartFreeWarp(zActor@+, const zVec3 &in, const float, const int, const int)",
         asFUNCTION(PlayLoop_StartFreeWarp));
    // A script that calls HandlePlayerDeath() with no argument passes true and so asks for a life
    // to be lost.
    loop("void HandlePlayerDeath(const bool = true)", asFUNCTION(PlayLoop_HandlePlayerDeath));

    RegisterPlayer(b);
    RegisterCamera(b);
    RegisterWorld(b);
    RegisterCModel(b);

    b.Enum("EnumPlayerButtons", s_playerButtons);
    b.Enum("EnumDifficulty", s_difficulty);
    b.Enum("EnumClipFlags", s_clipFlags);
    b.Enum("EnumWaterLevel", s_waterLevel);
    b.Enum("EnumCameraLerpType", s_cameraLerpType);
    b.Enum("EnumCameraFlags", s_cameraFlags);
    b.Enum("EnumAreaFlags", s_areaFlags);
}
