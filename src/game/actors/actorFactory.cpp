/*
 * Turns a class name or an actor definition into a live actor. Both Spawn overloads look up a
 * definition, settle class and type, and hand over to SpawnFrom, which makes the object, fills in
 * its fields and then runs its spawn routines. Script calls pass a cap check first and are counted
 * afterwards, while map records get their set-up and model once the actor has spawned. A null
 * actor means nothing was spawned, and the callers here pass that on.
 */
#include "game/actors/actorFactory.h"

#include "framework/declManager.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/base/gameDefs.h"
#include "game/world/objectManager.h"
#include "platform/system.h"

zavActorFactory actorFactory;

float zavActorFactory::WrapYaw(float yaw) {
    // Pi as a float, widened to double, so a yaw of exactly float pi equals the limit and stays.
    // Against the closer double value 3.14159265 it would count as larger and flip to about -pi.
    const double pi = 3.1415927410125732;
    const double twoPi = 6.2831854820251465;
    double a = yaw;
    // NaN and infinities would never leave the loops.
    if (!(a > -1e30 && a < 1e30)) {
        return yaw;
    }
    // A yaw of -4 becomes about 2.283 here; in the loop below, 7 becomes about 0.717.
    while (a < -pi) {
        a += twoPi;
    }
    while (a > pi) {
        a -= twoPi;
    }
    return static_cast<float>(a);
}

zavActor *zavActorFactory::SpawnActor(const char *className, zavDict *definition, int type, float x, float y, float z,
                                      float yaw, int sectorIndex, zavSpawnRecord *record) {
    return SpawnFrom(nullptr, className, definition, type, x, y, z, yaw, sectorIndex, record);
}

zavActor *zavActorFactory::SpawnFrom(const char *file, const char *className, zavDict *definition, int type, float x,
                                     float y, float z, float yaw, int sectorIndex, zavSpawnRecord *record) {
    // A class name from a definition may name anything: only a registered
    // actor class has the fields stamped below.
    const char *why = nullptr;
    // The base type passed here is what makes the static_cast below valid.
    zavGameObject *obj = objectManager.MakeObject(className, &zavActor::Type, &why);
    if (obj == nullptr) {
        sys->Warning("zavActorFactory: %s: class \"%s\" of type %d: %s; no actor spawned\n",
                     file != nullptr ? file : "no definition file", className != nullptr ? className : "(null)", type,
                     why);
        return nullptr;
    }
    zavActor *actor = static_cast<zavActor *>(obj);
    actor->m_pDefinition = definition;
    actor->m_type = type;
    actor->m_vOrigin.Set(x, y, z);
    actor->m_yaw = WrapYaw(yaw);
    actor->m_pSpawnRecord = record;
    if (sectorIndex >= 0) {
        // An index beyond the map's sectors leaves the actor without one.
        actor->EnterSector(world.GetSector(sectorIndex));
    }
    // Runs after the fields and the sector are set, so the routines can read them. What callers
    // add later, such as the script mark or a map actor's model, is not there yet.
    actor->CallSpawn();
    return actor;
}

bool zavActorFactory::RefuseCutShort(const char *where, const char *definition) {
    // Null means the definition is merely unknown, not damaged, so the caller carries on with its
    // fallback class.
    if (where == nullptr) {
        return false;
    }
    sys->Warning("zavActorFactory: %s: definition %s was cut short by a syntax error; no actor spawned\n", where,
                 definition);
    return true;
}

zavActor *zavActorFactory::Spawn(int type, float x, float y, float z, float yaw, int sectorIndex,
                                 zavSpawnRecord *record) {
    const zavIndexDefManager &defs = gameDefs.ActorDefs();
    zavDict *def = defs.GetEntry(type);
    if (def == nullptr && RefuseCutShort(defs.CutShort(type), zavStr::Format("of type %d", type))) {
        return nullptr;
    }
    // Only a missing definition makes type 0 a zavPuppet; a type 0 definition without a class name
    // gives a zavActor.
    zavStr className(def == nullptr && type == 0 ? "zavPuppet" : "zavActor");
    if (def != nullptr) {
        def->GetString("classname", className);
    }
    return SpawnFrom(def != nullptr ? defs.FileOf(type) : nullptr, className.c_str(), def, type, x, y, z, yaw,
                     sectorIndex, record);
}

zavActor *zavActorFactory::Spawn(const zavStr &definitionName, float x, float y, float z, float yaw, int sectorIndex) {
    zavStr className("zavActor");
    const zavIndexDefManager &defs = gameDefs.ActorDefs();
    zavDict *def = defs.Find(definitionName.c_str());
    if (def == nullptr && RefuseCutShort(defs.CutShort(definitionName.c_str()), definitionName.c_str())) {
        return nullptr;
    }
    int type = -1;
    if (def != nullptr) {
        def->GetString("classname", className);
        type = defs.GetEntries().GetIndex(definitionName.c_str());
    }
    return SpawnFrom(def != nullptr ? defs.FileOf(definitionName.c_str()) : nullptr, className.c_str(), def, type, x, y,
                     z, yaw, sectorIndex, nullptr);
}

zavActor *zavActorFactory::CountScriptActor(zavActor *actor) {
    // A failed spawn takes no place under the cap. Each one counted here must be matched by one
    // ScriptActorGone call, or the count drifts.
    if (actor != nullptr) {
        actor->m_bScriptSpawned = true;
        m_numScriptActors++;
    }
    return actor;
}

zavActor *zavActorFactory::ScriptSpawn(int type, float x, float y, float z, float yaw, int sectorIndex) {
    if (!m_scriptCap.Allows(m_numScriptActors)) {
        return nullptr;
    }
    return CountScriptActor(Spawn(type, x, y, z, yaw, sectorIndex));
}

zavActor *zavActorFactory::ScriptSpawn(const zavStr &definitionName, float x, float y, float z, float yaw,
                                       int sectorIndex) {
    // Both overloads share one counter, so spawns by type and by name use up the same cap.
    if (!m_scriptCap.Allows(m_numScriptActors)) {
        return nullptr;
    }
    return CountScriptActor(Spawn(definitionName, x, y, z, yaw, sectorIndex));
}

bool zavActorFactory::SpawnMapActor(zavSpawnRecord &record, const char *modelName, const char *modelName2) {
    zavActor *actor =
        Spawn(record.type, record.origin[0], record.origin[1], record.origin[2], record.yaw, record.sector, &record);
    if (actor == nullptr) {
        return false;
    }
    actor->InitFromSpawnRecord(&record);
    // The second model name counts only together with the first; alone it is ignored.
    if (modelName != nullptr) {
        actor->SetModel(zavStr(modelName), zavStr(modelName2 != nullptr ? modelName2 : ""));
    }
    return true;
}
