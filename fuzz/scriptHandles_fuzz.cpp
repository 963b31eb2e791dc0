// Calls on object handles, as a hostile script makes them, on a running
// level: the generated package's training map with the player's body, its
// weapons and the package's script classes. The input is read as a grammar,
// not as script text: each byte picks a call (spawn an actor by the player,
// take the player's body, remove, target, camera and boss bar actor, sounds,
// effects, map script threads, flags, damage, keep a handle in a global or a
// script object's member, use a kept one) on one of four handles, and a tick
// call ends the script function being built; the game ticks between the
// functions, so kept handles outlive the world steps that release their
// actors, and the level changes before the last function. Nothing a script
// does with handles may end the program or touch a freed object: calls are
// refused with a script exception or safe.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "framework/memHeap.h"
#include "framework/zpf.h"
#include "fuzzCommon.h"
#include "fuzzNullGL.h"
#include "game/actors/actorFactory.h"
#include "game/actors/puppet.h"
#include "game/base/flowEvents.h"
#include "game/base/gameDefs.h"
#include "game/base/levelPawn.h"
#include "game/base/levelState.h"
#include "game/gameClasses.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/view/camera.h"
#include "game/view/levelRules.h"
#include "game/world/objectManager.h"
#include "game/world/world.h"
#include "script/scriptSystem.h"
#include "support/worldFakes.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

// What the calls use, at the head of the calls' own module (the core module
// is the package's, with its script classes).
const char NEAR[] = R"(zActor @Near(float dx) {
    zPuppet @p = Player.Actor();
    return ActorFactory.Spawn("demoGrunt", p.Origin().x + dx, p.Origin().y, p.Origin().z, 0, p.SectorIndex());
}
class Keeper {
    zActor @actor;
    zRenderModel @model;
    zAnimState @anim;
    zScriptObject @object;
}
zActor @g0, g1;
Keeper keeper;
)";

constexpr int HANDLES = 4;
constexpr int MAX_FUNCTIONS = 8;
constexpr size_t MAX_CALLS = 256;

// One call on handle a (and b), in script text.
std::string CallText(uint8_t op, int a, int b, int k) {
    const std::string h = "h" + std::to_string(a);
    const std::string g = "h" + std::to_string(b);
    const std::string guard = "if (" + h + " !is null) ";
    const std::string kept = k % 2 == 0 ? "g" + std::to_string(a % 2) : "keeper.actor";
    switch (op % 24) {
        case 0:
            return "@" + h + " = Near(" + std::to_string(k * 16 - 64) + ");";
        case 1:
            return "@" + h + " = Player.Actor().CastToActor();";
        case 2:
            return guard + h + ".Remove();";
        case 3:
            return "Camera.SetLookAtActor(" + h + ");";
        case 4:
            return "Camera.ClearLookAtActor();";
        case 5:
            return "PlayLoop.TagActorForBossBar(" + h + ");";
        case 6:
            return "PlayLoop.RemoveBossActor();";
        case 7:
            return guard + h + ".SetTarget(" + g + ");";
        case 8:
            return guard + h + ".SetHeadTrackTarget(" + g + ");";
        case 9:
            return guard + h + ".PlaySound(\"sounds/shaders/player_pain.zsnd\");";
        case 10:
            return guard + h + ".StopSound();";
        case 11:
            return guard + h + ".StopLoopingSounds();";
        case 12:
            return "Game.SpawnFx(\"fx/fuzz.fx\", " + h + ", zVec3(0, 0, 0), 0, 0);";
        case 13:
            return "Game.CallDelayedMapScript(" + std::to_string(k % 4) + ", " + h + ", " + std::to_string(k % 3) +
                   " * 0.05f);";
        case 14:
            return "Game.HaltMapScript(" + std::to_string(k % 4) + ");";
        case 15:
            return guard + h + ".Flags() |= AF_REMOVEONCOMPLETION;";
        case 16:
            return guard + h + ".InflictGenericDamage(" + g + ", " + std::to_string(k * 40) + ");";
        case 17:
            return guard + h + ".RenderModel().RemoveTrailEffect();";
        case 18:
            return "@" + kept + " = " + h + ";";
        case 19:
            return "if (" + h + " !is null) { @keeper.model = " + h + ".RenderModel(); @keeper.anim = " + h +
                   ".AnimState(); @keeper.object = " + h + ".ScriptObject(); }";
        case 20:
            return "@" + h + " = " + kept + ";";
        case 21:
            return "if (" + kept + " !is null) { " + kept + ".Origin().x += 1; " + kept +
                   ".Remove(); Camera.SetLookAtActor(" + kept + "); }";
        case 22:
            return "if (keeper.model !is null) keeper.model.SetVisibility(0, false); if (keeper.anim !is null) "
                   "keeper.anim.Stop(); if (keeper.object !is null) keeper.object.obj = null;";
        default:
            return guard + h + ".SetTarget(" + kept + "); Game.CallDelayedMapScript(1, " + kept + ", 0);";
    }
}

// The input as script functions f0, f1, ...: three bytes a call (what, on
// which handles, a number), a tick call (op 255) ending a function.
std::string Program(const uint8_t *data, size_t size, int &functions) {
    std::string text = NEAR;
    functions = 0;
    std::string body;
    size_t calls = 0;
    auto close = [&] {
        text += "void f" + std::to_string(functions++) + "() {\n    zActor @h0, h1, h2, h3;\n" + body + "}\n";
        body.clear();
    };
    for (size_t i = 0; i + 2 < size && calls < MAX_CALLS && functions < MAX_FUNCTIONS; i += 3, calls++) {
        if (data[i] == 255) {
            close();
            continue;
        }
        body +=
            "    " + CallText(data[i], data[i + 1] % HANDLES, (data[i + 1] >> 4) % HANDLES, data[i + 2] % 16) + "\n";
    }
    if (functions < MAX_FUNCTIONS) {
        close();
    }
    return text;
}

zavWorldFakes *s_fakes = nullptr;

// The level as a map change leaves it: the map and its actors, its level
// script, the player's weapons.
void StartLevel() {
    Check(world.LoadMap("maps/training.map"));
    Check(levelPawn.Object() != nullptr);
    scriptManager.LoadLevelScript("maps/training.txt");
    gamePlayer.LevelStart();
}

// As the level's end: what holds actors lets go, then every object goes.
void EndLevel() {
    camera.ClearLookAtActor();
    GameHud().ClearBossActor();
    gamePlayer.LevelEnd();
    scriptManager.ClearLevelScript();
    objectManager.RemoveAllObjects();
    world.UnloadMap();
}

// As the play loop's step, the level's rules taking what each step asked.
void Tick() {
    levelState.SetTicks(levelState.Ticks() + 1);
    objectManager.UpdateGameObjects();
    levelRules.TakeRequests();
    gamePlayer.Tick();
    levelRules.TakeRequests();
    scriptManager.UpdateScriptThreads();
    levelRules.TakeRequests();
}

bool Start() {
    struct stat st;
    if (stat(ZAV_GAME_PAK, &st) != 0) {
        return false;
    }
    zavFuzzNullGL();
    zavFuzzNoShaders();
    // As the game's start-up: the game's own classes and menus exist.
    Game_RegisterClasses();
    zavPakFile::LoadZipFile(ZAV_GAME_PAK, false);
    s_fakes = new zavWorldFakes;
    s_fakes->Install();
    gameDefs.LoadDefinitions();
    gameDefs.BuildAmmoTable();
    gamePlayer.BuildWeaponSlots();
    gamePlayer.ResetForNewGame();
    world.SetActorSpawner(&actorFactory);
    scriptManager.Init();
    gameScripts.Install(&scriptManager);
    return scriptManager.CoreModule() != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    zavFuzzInit();
    static const bool started = Start();
    Check(started);
    int functions = 0;
    const std::string text = Program(data, size, functions);
    try {
        StartLevel();
        asIScriptModule *module = scriptManager.Engine()->GetModule("handles", asGM_ALWAYS_CREATE);
        module->AddScriptSection("handles", text.c_str(), text.size());
        Check(scriptManager.BuildModule(module, "handles") >= 0);
        for (int f = 0; f < functions; f++) {
            const std::string decl = "void f" + std::to_string(f) + "()";
            if (scriptManager.PrepareFunction(module->GetFunctionByDecl(decl.c_str()))) {
                scriptManager.Execute();
                levelRules.TakeRequests();
            }
            for (int t = 0; t < 4; t++) {
                Tick();
            }
            // Whatever the calls did, the player keeps the body.
            Check(levelPawn.Object() != nullptr && !levelPawn.Object()->IsStale());
            // The kept handles meet the next level's world too.
            if (f == functions - 2) {
                EndLevel();
                StartLevel();
            }
        }
        module->Discard();
        EndLevel();
    } catch (const zavFuzzFatal &) {
        __builtin_trap();  // nothing a script does with handles may end the program
    }
    zavPurge(&g_heapAuto);
    return 0;
}
