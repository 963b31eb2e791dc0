// The world's actor events: actors found and triggered by target id, and the
// area events an actor walks into. They read and trigger actors, so they
// live with them.
#include "game/actors/actor.h"
#include "game/base/gameScripts.h"
#include "game/base/hubTable.h"
#include "game/world/world.h"

zavActor *zavWorld::GetActorByTID(int tid, int type) const {
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        zavActor *a = AsActor(obj);
        if (a == nullptr || a->SpawnRecord() == nullptr) {
            continue;
        }
        if (type != -1 && a->ActorType() != type) {
            continue;
        }
        if (a->SpawnRecord()->TargetId() == tid) {
            return a;
        }
    }
    return nullptr;
}

void zavWorld::TriggerArea(zavActor *obj) {
    if (obj == nullptr || obj->Sector() == nullptr || obj->Sector()->area == nullptr) {
        return;
    }
    const zavArea &area = *obj->Sector()->area;
    if ((area.flags & AAF_EVENT) == 0) {
        obj->ClearFlags(AF_ENTEREDAREAEVENT);
        return;
    }
    if ((obj->Flags() & AF_ENTEREDAREAEVENT) == 0 && (area.flags & AAF_EVENTSOUND) != 0) {
        const zavStr asker = zavStr::Format("an event area of %s", hubTable.CurrentMapName().c_str());
        obj->PlaySoundByIndex(area.args[1], asker.c_str());
    }
    const int tid = area.args[3];
    if (!TriggerActorsByTID(obj, tid)) {
        gameScripts->CallMapScript(tid, AsActor(obj));
    }
    obj->RaiseFlags(AF_ENTEREDAREAEVENT);
}

bool zavWorld::TriggerActorsByTID(zavWorldObject *instigator, int tid) { return TriggerActorsWithTID(instigator, tid); }

bool zavWorld::TriggerActorsWithTID(zavWorldObject *instigator, int tid) {
    bool found = false;
    // Objects spawned by a trigger enter at the front, behind this walk.
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        zavActor *a = AsActor(obj);
        if (a == nullptr || a == instigator || a->SpawnRecord() == nullptr || (a->Flags() & AF_ACTIVATED) != 0 ||
            a->SpawnRecord()->TargetId() != tid) {
            continue;
        }
        a->Trigger(instigator);
        found = true;
    }
    return found;
}
