#include "game/gameLocal.h"

#include <ctime>

#include "framework/actions.h"
#include "framework/fatal.h"
#include "framework/keys.h"
#include "framework/zpf.h"
#include "game/actorFactory.h"
#include "game/actorFx.h"
#include "game/animActions.h"
#include "game/animation.h"
#include "game/cmodel.h"
#include "game/emitter.h"
#include "game/fxManager.h"
#include "game/gameObject.h"
#include "game/soundShader.h"
#include "game/soundShaderPlay.h"
#include "game/translation.h"
#include "game/world.h"
#include "game/worldObject.h"
#include "system/movie/moviePlayer.h"
#include "system/system.h"

zavGameLocal zavGame::cLocal;

void zavGameLocal::Init() {
    // Before the configuration, so its bind lines find their actions.
    if (!m_actionsAdded) {
        static const char *const actions[] = {"attack",      "jump",      "forward",   "backward",  "strafeleft",
                                              "straferight", "+weapnext", "+weapprev", "mapzoomin", "mapzoomout"};
        for (int i = 0; i < 10; i++) {
            Action_Add(static_cast<uint8_t>(i), actions[i]);
        }
        m_actionsAdded = true;
    }
    if (!sys->ReadConfigFile("config.cfg")) {
        sys->ReadConfigFile("default.cfg");
    }
    zavPakFile::LoadZipFile("game.zpf", true);
    zavPakFile::LoadPaks();
    translation->Init();
    LoadDefinitions();
    fxManager.SetDamageDefinitions(&m_damageDefs);
    // Map actors are spawned by class name through the factory, and world
    // objects move through the collision model.
    world->SetActorSpawner(&actorFactory);
    SetWorldObjectCollision(CModelCollision());
    AnimActions_Install();
    SetAnimActionDefinitions(&m_animActionDefs);
    // Classes that maps and definitions name but no code refers to: keeps
    // the linker from dropping them and their registrations.
    (void)&zavEmitter::Type;
    (void)&zavAmbience::Type;
}

void zavGameLocal::LoadDefinitions() {
    m_actorDefs.LoadDirectory("defs/actors/");
    m_damageDefs.LoadFile("defs/damageInfo.txt");
    m_footstepDefs.LoadFile("defs/footstepInfo.txt");
    m_headTrackDefs.LoadFile("defs/headTrackInfo.txt");
    m_animActionDefs.LoadFile("defs/animActions.txt");
}

namespace {

// Bit number of a record of the loaded map in the persistent actor mask; -1
// for anything else.
int PersistentIndex(const zavWorldPersistentMasks *data, const zavSpawnRecord *record) {
    if (data == nullptr || record == nullptr || world == nullptr) {
        return -1;
    }
    const zavSpawnRecord *first = world->SpawnRecords();
    if (first == nullptr || record < first || record >= first + world->NumActors()) {
        return -1;
    }
    const long index = record - first;
    if (static_cast<unsigned long>(index) >= data->actorMask.Bits()) {
        return -1;
    }
    return static_cast<int>(index);
}

}  // namespace

void zavGameLocal::MarkPersistentBit(const zavSpawnRecord *record, bool clear) {
    const int index = PersistentIndex(m_pPersistentData, record);
    if (index < 0) {
        return;
    }
    if (clear) {
        m_pPersistentData->actorMask.Unset(index);
    } else {
        m_pPersistentData->actorMask.Set(index);
    }
}

bool zavGameLocal::IsPersistentMarked(const zavSpawnRecord *record) const {
    const int index = PersistentIndex(m_pPersistentData, record);
    return index >= 0 && m_pPersistentData->actorMask.Check(index);
}

bool zavGameLocal::ProcessInput(const gameEvent *ev) {
    switch (ev->type) {
        case ev_keydown:
        case ev_mousedown:
        case ev_joybtndown:
            Key_HandleEvent(ev->type, ev->data1, false);
            return true;
        case ev_keyup:
        case ev_mouseup:
        case ev_joybtnup:
            Key_HandleEvent(ev->type, ev->data1, true);
            return true;
        default:
            return false;
    }
}

void zavGameLocal::Start() {
    m_randomSeed = static_cast<uint32_t>(std::time(nullptr));
    Snd_LoadShaders();
    SetGameObjectSounds(Snd_GameObjectSounds());
    zavAnimManager::Init();
    fxManager.ResetObjects();
    actorFxManager.Init();
    if (sys->CheckParam("-skipintromovies") == 0) {
        moviePlayer->PlayVideo("movies/Orvenlake.avi");
    }
}

void zavGameLocal::Draw() { fxManager.DrawStats(); }

void zavGameLocal::Tick() {
    m_tickCount++;
    fxManager.SetPerPolyCollision(g_perpolyparticlecollision.GetInt() > 0);
    Snd_UpdateShaderSounds();
}

void zavGameLocal::Stop() {
    // Stops the shader sounds before their entries go.
    Snd_FreeShaders();
    zavAnimManager::Shutdown();
    actorFxManager.Shutdown();
    // Effect files point into the sprite and lens-flare caches, which the
    // renderer frees after the game stops.
    fxManager.Shutdown();
    sys->WriteConfigFile();
}

void zavGameLocal::PrintInfo(FILE *) {
    sys->Printf("zavGameLocal::PrintInfo: No level is loaded!\n");
}

namespace {

// Marks the object walk, so a level unload started from inside an object's
// tick stops with a clear message instead of freeing the walk's objects.
class zavUpdateGuard {
public:
    explicit zavUpdateGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~zavUpdateGuard() { m_flag = false; }
    zavUpdateGuard(const zavUpdateGuard &) = delete;
    zavUpdateGuard &operator=(const zavUpdateGuard &) = delete;

private:
    bool &m_flag;
};

}  // namespace

void zavGameLocal::UpdateGameObjects() {
    zavCheck(!m_bUpdatingObjects);
    zavUpdateGuard guard(m_bUpdatingObjects);

    // During a cinematic freeze only the player's pawn moves; until its class
    // is registered, nothing ticks then.
    const zavRTTI *frozenClass = m_bCinematicFreeze ? zavRTTI::Get("zavPuppet") : nullptr;

    m_numTickedObjects = 0;
    zavGameObject *obj = gameObjectList.Next();
    while (obj != nullptr) {
        if (m_bCinematicFreeze && !obj->InstanceOf(frozenClass)) {
            obj = obj->m_link.Next();
            continue;
        }
        obj->Tick();
        m_numTickedObjects++;
        // Taken after the tick (objects spawned by it sit in front of this
        // one) and before the release (which unlinks this one).
        zavGameObject *next = obj->m_link.Next();
        if (obj->IsStale() && obj->RefCount() <= 0) {
            ReleaseObject(obj);
        }
        obj = next;
    }
}

void zavGameLocal::RemoveAllObjects() {
    zavCheck(!m_bUpdatingObjects);

    // First every counted reference between objects goes, so the second
    // pass finds them all unreferenced.
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->m_link.Next()) {
        obj->SetTarget(nullptr);
        obj->Remove();
    }
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr;) {
        zavGameObject *next = obj->m_link.Next();
        ReleaseObject(obj);
        obj = next;
    }
    gameObjectList.Clear();
    // The pawn has just been freed with the rest.
    m_pPlayerPuppet = nullptr;
}

bool zavGameLocal::ReleaseObject(zavGameObject *obj) {
    obj->Unlink();
    if (obj->RefCount() != 0) {
        // Still held: out of the list, alive until the holder lets go.
        return false;
    }
    // Effects (zavFx), trails (zavTrail) and trail edges (zavTrailEdge) go
    // back to their managers' pools; the managers install these hooks.
    for (const zavObjectPool &pool : m_pools) {
        if (pool.release != nullptr && obj->InstanceOf(pool.type)) {
            pool.release(obj);
            return true;
        }
    }
    delete obj;
    return true;
}

zavGameObject *zavGameLocal::ConstructObject(const char *className) {
    const char *name = className != nullptr ? className : "(null)";
    const zavRTTI *info = zavRTTI::Get(className);
    if (info == nullptr) {
        sys->Error("zavGameLocal::ConstructObject: unknown class (\"%s\")\n", name);
    }
    zavObject *obj = info->GetCreate() != nullptr ? info->GetCreate()() : nullptr;
    // A class outside the game-object tree cannot live in the object list.
    if (obj != nullptr && !obj->InstanceOf(&zavGameObject::Type)) {
        delete obj;
        obj = nullptr;
    }
    if (obj == nullptr) {
        sys->Error("zavGameLocal::ConstructObject: could not spawn (\"%s\")\n", name);
    }
    return static_cast<zavGameObject *>(obj);
}

void zavGameLocal::SetObjectPool(const zavRTTI *type, zavObjectPoolFree release) {
    zavCheck(type != nullptr);
    zavObjectPool *empty = nullptr;
    for (zavObjectPool &pool : m_pools) {
        if (pool.type == type) {
            pool.release = release;
            return;
        }
        if (empty == nullptr && pool.release == nullptr) {
            empty = &pool;
        }
    }
    if (release == nullptr) {
        return;
    }
    zavCheck(empty != nullptr);
    empty->type = type;
    empty->release = release;
}
