#include "game/actors/actorFactory.h"

#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/gameDefs.h"
#include "game/world/objectManager.h"
#include "platform/system.h"

zavActorFactory actorFactory;

float zavActorFactory::WrapYaw(float yaw) {
    const double pi = 3.1415927410125732;
    const double twoPi = 6.2831854820251465;
    double a = yaw;
    // NaN and infinities would never leave the loops.
    if (!(a > -1e30 && a < 1e30)) {
        return yaw;
    }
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
    zavGameObject *obj = objectManager.ConstructObject(className);
    // A class name from a definition may name any registered class; only
    // actors have the fields stamped below.
    if (!obj->InstanceOf(&zavActor::Type)) {
        delete obj;
        sys->Error("zavObjectManager::ConstructObject: could not spawn (\"%s\")\n", className);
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
        actor->m_pSector = world.GetSector(sectorIndex);
        if (actor->m_pSector != nullptr) {
            actor->LinkToSector();
        }
    }
    actor->CallSpawn();
    return actor;
}

zavActor *zavActorFactory::Spawn(int type, float x, float y, float z, float yaw, int sectorIndex,
                                 zavSpawnRecord *record) {
    zavDict *def = gameDefs.ActorDefs().GetEntry(type);
    zavStr className(def == nullptr && type == 0 ? "zavPuppet" : "zavActor");
    if (def != nullptr) {
        def->GetString("classname", className);
    }
    return SpawnActor(className.c_str(), def, type, x, y, z, yaw, sectorIndex, record);
}

zavActor *zavActorFactory::Spawn(const zavStr &definitionName, float x, float y, float z, float yaw, int sectorIndex) {
    zavStr className("zavActor");
    const zavIndexDefManager &defs = gameDefs.ActorDefs();
    zavDict *def = defs.Find(definitionName.c_str());
    int type = -1;
    if (def != nullptr) {
        def->GetString("classname", className);
        type = defs.GetEntries().GetIndex(definitionName.c_str());
    }
    return SpawnActor(className.c_str(), def, type, x, y, z, yaw, sectorIndex);
}

bool zavActorFactory::SpawnMapActor(zavSpawnRecord &record, const char *modelName, const char *modelName2) {
    zavActor *actor =
        Spawn(record.type, record.origin[0], record.origin[1], record.origin[2], record.yaw, record.sector, &record);
    if (actor == nullptr) {
        return false;
    }
    actor->InitFromSpawnRecord(&record);
    if (modelName != nullptr) {
        actor->SetModel(zavStr(modelName), zavStr(modelName2 != nullptr ? modelName2 : ""));
    }
    return true;
}
