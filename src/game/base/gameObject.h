// zavGameObject: the base of everything that lives in a level (world objects,
// actors, particle effects, trails). Each spawned object sits in the global
// gameObjectList (newest first), has a position, scale and three angles, may
// hold a counted reference to a target and carries its own reference count,
// a serial number and a spawn time.
//
// Nobody deletes a game object directly: Remove() only marks it stale, and
// the game's object tick unlinks and frees it once nobody holds a reference.
// Handles that scripts hold are counted apart (AddScriptRef): they do not keep
// the object in the world, only its memory. Released from the world while a
// script still holds it, the object is kept aside (IsReleased) and freed when
// the last reference of either kind goes.
//
//   zavGameObject *o = objectManager.ConstructObject("zavActor");
//   o->CallSpawn();              // runs Spawn root-down: enters gameObjectList
//   o->SetTarget(player);        // player->RefCount() + 1
//   o->Remove();                 // freed by the next UpdateGameObjects
//
// The class is abstract (its record creates nothing); subclasses supply Tick
// and append their own virtual operations after StopLoopingSounds.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/linkList.h"
#include "framework/object.h"
#include "math/mathlib.h"

class zavStr;
class zavGameObject;

// Actor flags (script EnumActorFlags); bit 0x8 has no name. Rooms below the
// actors read an actor's through zavGameObject::ActorFlags.
enum zavActorFlags : uint32_t {
    AF_SOLID = 0x1,
    AF_DORMANT = 0x2,
    AF_SNAPTOFLOOR = 0x4,
    AF_WOUNDEDMORTALLY = 0x10,
    AF_CASTSHADOW = 0x20,
    AF_TRIGGERSTUFF = 0x40,
    AF_HIDDEN = 0x80,
    AF_ACTIVATED = 0x100,
    AF_DISABLED = 0x200,
    AF_ENTEREDAREAEVENT = 0x400,
    AF_REMOVEONCOMPLETION = 0x800,
    AF_NOBLOOD = 0x1000,
    AF_AVOIDWATER = 0x2000,
    AF_FLOATINWATERONDEATH = 0x4000,
    AF_DEAD = 0x8000,
    AF_STATIONARY = 0x10000,
    AF_ALIGNTOFLOOR = 0x20000,
    AF_NODRAW = 0x40000,
    AF_NONSHOOTABLE = 0x80000,
    AF_FULLVOLUME = 0x100000,
    AF_CANBETOUCHED = 0x200000,
    AF_IGNORESOUNDEVENTS = 0x400000,
    AF_TRIGGERANIMATION = 0x800000,
    AF_HOLDTRIGGERANIM = 0x1000000,
    AF_TRIGGERNAIMDELAY = 0x2000000,
    AF_STAYINWATER = 0x4000000,
    AF_ALWAYSACTIVE = 0x8000000,
    AF_COLLIDEDWITHWALL = 0x10000000,
    AF_INVINCIBLE = 0x20000000,
    AF_ALLOWTINYENEMYCHEAT = 0x40000000,
    AF_NOMOVEMENT = 0x80000000,
};

// What kind of object this is, as the floors below its class read it:
// fixed when the object is made (each class fills in its own in its
// constructor), so collision and the sound shaders read a field instead of
// calling up into the actors and effects.
struct zavObjectTraits {
    bool actor = false;                // a zavActor
    bool effect = false;               // a particle effect: its sweeps pass what can only be touched
    bool looks = false;                // has a line of sight (Sees); the sound shaders fade for it
    bool queryableMoves = false;       // a plain actor: its moves can be queried
    bool widensStaticObjects = false;  // the player's puppet: solid static objects widen by its radius
};

// Every spawned game object, newest at the front; the head's owner is null.
extern zavLinkList<zavGameObject> gameObjectList;
// The last serial number handed out; never reset, so ids are unique per run.
extern int32_t nextObjectID;

class zavGameObject : public zavObject {
    ZAV_CLASS_PROTOTYPE(zavGameObject);

public:
    zavGameObject();
    // Drops the target; also leaves gameObjectList, so a stray delete can
    // never leave a dangling node behind.
    ~zavGameObject() override;

    zavGameObject(const zavGameObject &) = delete;
    zavGameObject &operator=(const zavGameObject &) = delete;

    // Spawn routine: enters the object at the front of gameObjectList with a
    // fresh objID, the session time as timeStamp, no target and refCount 0.
    void Spawn();

    // Per-tick update; every concrete subclass has one.
    virtual void Tick() = 0;
    // Leaves gameObjectList (harmless when not in it) and drops the target.
    virtual void Unlink();
    // Marks the object stale; it stays listed and ticking until released.
    virtual void Remove();
    // "name = value" lines of the fields; subclasses call it, then add theirs.
    virtual void PrintInfo(FILE *f);
    // Plays a sound shader at vOrigin with this object as the source. A
    // plain game object is silent: the sound shaders sit on the floor above,
    // and the world object, the first that plays, overrides these three.
    virtual void PlaySound(const zavStr &shader);
    // What a message calls the object, as who asked for a sound that is
    // missing: its class here ("a zavFxObject"); an actor adds its type.
    virtual zavStr Describe() const;
    // Plays entry index of the game's sound lookup list; an index without an
    // entry plays nothing and is named once, with asker (null: Describe()).
    virtual void PlaySoundByIndex(int index, const char *asker = nullptr);
    virtual void StopSounds();
    virtual void StopLoopingSounds();
    // What the sound shaders ask of their source: its actor flags and head
    // track (the cheat pitches) and, for one that looks (Traits), the line to
    // the listener (a sound fades while it is blocked). A plain game object
    // has no flags and no head, and sees nothing: the line of sight is the
    // collision model's, and the classes above it that look override Sees.
    virtual uint32_t ActorFlags() const;
    virtual bool HasHeadTrack() const;
    virtual bool Sees(zavGameObject *other, int clipFlags);

    const zavObjectTraits &Traits() const { return m_traits; }

    // Counted references; the count never goes below 0. Both return the new count.
    // The last RemoveRef of a released object hands it to the unheld hook,
    // which frees it (so the object is gone once RemoveRef returns 0).
    int AddRef();
    int RemoveRef();
    // What frees a released object nobody holds any more: the object
    // manager, a floor up, installs it.
    using zavUnheldHook = void (*)(zavGameObject *obj);
    static void SetUnheldHook(zavUnheldHook hook) { s_unheldHook = hook; }
    int RefCount() const { return m_refCount; }
    // Handles scripts hold (their ADDREF and RELEASE); the scripts' release
    // then asks the object manager to free a released object nobody holds.
    // The engine's count is left alone, so saves and the world's tick see
    // what they saw before.
    void AddScriptRef() { m_scriptRefs++; }
    void ReleaseScriptRef();
    int ScriptRefs() const { return m_scriptRefs; }
    // Out of the world and kept only for the handles that still hold it.
    bool IsReleased() const { return m_bReleased; }
    void MarkReleased() { m_bReleased = true; }
    // Where the object manager keeps a released object (-1: not kept), so
    // it takes one out without a search.
    int32_t KeptAt() const { return m_keptAt; }
    void SetKeptAt(int32_t at) { m_keptAt = at; }

    // Holds a counted reference on obj and lets go of the old target; setting
    // the current target again changes nothing.
    void SetTarget(zavGameObject *obj);
    zavGameObject *GetTarget() const { return m_pTarget; }

    bool IsStale() const { return m_bStale; }
    int32_t ObjID() const { return m_objID; }
    int32_t TimeStamp() const { return m_timeStamp; }

    const zavVec3 &Origin() const { return m_vOrigin; }
    const zavVec3 &Scale() const { return m_vScale; }
    const zavAngle &Yaw() const { return m_yaw; }
    const zavAngle &Pitch() const { return m_pitch; }
    const zavAngle &Roll() const { return m_roll; }

    // Where the object stands and how it faces; a world object's
    // SetPosition also finds its sector, SetOrigin only moves the point.
    void SetOrigin(const zavVec3 &origin) { m_vOrigin = origin; }
    // Moves the point by delta.
    void Translate(const zavVec3 &delta) { m_vOrigin += delta; }
    void SetScale(const zavVec3 &scale) { m_vScale = scale; }
    void SetYaw(float yaw) { m_yaw = yaw; }
    void SetYaw(const zavAngle &yaw) { m_yaw = yaw; }
    void SetPitch(float pitch) { m_pitch = pitch; }
    void SetPitch(const zavAngle &pitch) { m_pitch = pitch; }
    void SetRoll(float roll) { m_roll = roll; }
    void SetRoll(const zavAngle &roll) { m_roll = roll; }
    // Turns by delta (wrapped, as the angle keeps itself).
    void TurnYaw(float delta) { m_yaw += delta; }
    void TurnPitch(float delta) { m_pitch += delta; }
    void TurnRoll(float delta) { m_roll += delta; }

    // The next object in gameObjectList (newest first); null at the end.
    zavGameObject *NextObject() const { return m_link.Next(); }
    bool InObjectList() const { return m_link.InList(); }
    // The owner the list node names: the object once spawned, null before.
    const zavGameObject *ListOwner() const { return m_link.Owner(); }
    // Files the object at the front of gameObjectList without spawning it
    // (no id, no time stamp, as a record's reader sees a listed object);
    // LeaveObjectList takes it out again.
    void EnterObjectList() {
        m_link.SetOwner(this);
        m_link.AddToFront(gameObjectList);
    }
    void LeaveObjectList() { m_link.Remove(); }

    // The fields the script API hands out by reference ("zVec3 &Origin()",
    // "zAngle &Yaw()" ..., docs/script-api.md): scripts change them in
    // place. Only the script binder reaches them.
    struct ScriptFields {
        static zavVec3 &Origin(zavGameObject *o) { return o->m_vOrigin; }
        static zavVec3 &Scale(zavGameObject *o) { return o->m_vScale; }
        static zavAngle &Yaw(zavGameObject *o) { return o->m_yaw; }
        static zavAngle &Pitch(zavGameObject *o) { return o->m_pitch; }
        static zavAngle &Roll(zavGameObject *o) { return o->m_roll; }
    };

protected:
    zavVec3 m_vOrigin;
    zavVec3 m_vScale;
    zavAngle m_yaw;
    zavAngle m_pitch;
    zavAngle m_roll;
    zavGameObject *m_pTarget;  // counted
    int32_t m_timeStamp;       // session time in milliseconds at spawn
    int32_t m_refCount;        // counted references held by others, >= 0
    int32_t m_objID;           // 1 for the first object spawned in the run
    int32_t m_scriptRefs = 0;  // script handles, never reset by Spawn
    zavObjectTraits m_traits;  // each class's constructor sets its own
    bool m_bStale;
    bool m_bReleased = false;
    int32_t m_keptAt = -1;

private:
    static zavUnheldHook s_unheldHook;
    // Membership in gameObjectList; the owner is the object once spawned.
    zavLinkList<zavGameObject> m_link;
};
