/*
 * Gives level objects their shared lifetime rules: entry into the global list, counted targets and
 * a final release. Spawn resets an object and lists it, and Unlink or the destructor takes it out
 * and gives its target's reference back through SetTarget. SetTarget works through AddRef and
 * RemoveRef, so dropping a target can run the unheld hook on it. Sounds, flags and sight have
 * silent or empty defaults here for subclasses to override.
 */
#include "game/base/gameObject.h"

#include "core/fatal.h"
#include "framework/array.h"
#include "framework/session.h"
#include "framework/str.h"
#include "game/base/gameDefs.h"

zavLinkList<zavGameObject> gameObjectList;
int32_t nextObjectID = 0;

ZAV_LISTED_ABSTRACT_DECLARATION(zavObject, zavGameObject)

zavGameObject::zavGameObject()
    : m_vOrigin(0.0f, 0.0f, 0.0f),
      m_vScale(1.0f, 1.0f, 1.0f),
      m_pTarget(nullptr),
      m_timeStamp(0),
      m_refCount(0),
      m_objID(0),
      m_bStale(false) {
    // Not listed until spawned.
    m_link.SetOwner(nullptr);
}

zavGameObject::~zavGameObject() {
    SetTarget(nullptr);
    m_link.Remove();
}

void zavGameObject::Spawn() {
    m_link.SetOwner(this);
    // Zeroes the count without telling any holder, so a spawn must not happen while others still
    // hold counted references.
    m_refCount = 0;
    SetTarget(nullptr);
    m_bStale = false;
    m_bReleased = false;
    m_vScale.Set(1.0f, 1.0f, 1.0f);
    m_timeStamp = session.m_time;
    // Incremented before use: with the counter at 0 the first object gets 1, so an objID of 0
    // means never spawned.
    m_objID = ++nextObjectID;
    m_link.AddToFront(gameObjectList);
}

int zavGameObject::AddRef() { return ++m_refCount; }

zavGameObject::zavUnheldHook zavGameObject::s_unheldHook = nullptr;

// With two references the first call returns 1 and stops there; the second reaches 0 and goes on
// to the hook test. A surplus call is stored as 0, not -1.
int zavGameObject::RemoveRef() {
    if (--m_refCount > 0) {
        return m_refCount;
    }
    m_refCount = 0;
    // Out of the world and held by this reference alone (a sound that played
    // on it past its level's end): nobody else will free it.
    if (m_bReleased && m_scriptRefs == 0 && s_unheldHook != nullptr) {
        s_unheldHook(this);
    }
    // A literal, because the hook may have freed this object and no member can be read after it.
    return 0;
}

// Unlike RemoveRef, reaching 0 here runs no hook, so the caller has to see to the freeing.
void zavGameObject::ReleaseScriptRef() {
    if (m_scriptRefs > 0) {
        m_scriptRefs--;
    }
}

void zavGameObject::SetTarget(zavGameObject *obj) {
    // Without this test, setting the same target again could drop its last reference and free it
    // before AddRef runs.
    if (obj == m_pTarget) {
        return;
    }
    if (m_pTarget != nullptr) {
        m_pTarget->RemoveRef();
    }
    m_pTarget = obj;
    if (obj != nullptr) {
        obj->AddRef();
    }
}

void zavGameObject::Unlink() {
    m_link.Remove();
    SetTarget(nullptr);
}

void zavGameObject::Remove() { m_bStale = true; }

void zavGameObject::PrintInfo(FILE *f) {
    std::fprintf(f, "classname = %s\n", GetClassName());
    std::fprintf(f, "vOrigin = %s\n", m_vOrigin.ToString().c_str());
    std::fprintf(f, "vScale = %s\n", m_vScale.ToString().c_str());
    // A variadic call does not convert a zavAngle for %f, so the cast does it.
    std::fprintf(f, "yaw = %f\n", static_cast<double>(m_yaw));
    std::fprintf(f, "pitch = %f\n", static_cast<double>(m_pitch));
    std::fprintf(f, "roll = %f\n", static_cast<double>(m_roll));
    std::fprintf(f, "target = %s\n", zavPointerText(m_pTarget).text);
    std::fprintf(f, "timeStamp = %i\n", m_timeStamp);
    std::fprintf(f, "refCount = %i\n", m_refCount);
    std::fprintf(f, "objID = %i\n", m_objID);
    std::fprintf(f, "bStale = %i\n", m_bStale ? 1 : 0);
}

void zavGameObject::PlaySoundByIndex(int index, const char *asker) {
    // Kept in a local so that the text behind c_str() outlives the lookup.
    const zavStr who = asker != nullptr ? zavStr(asker) : Describe();
    if (const zavStr *shader = gameDefs.SoundEntry(index, who.c_str())) {
        PlaySound(*shader);
    }
}

void zavGameObject::PlaySound(const zavStr & /*shader*/) {}
zavStr zavGameObject::Describe() const { return zavStr("a ") + GetClassName(); }
void zavGameObject::StopSounds() {}
void zavGameObject::StopLoopingSounds() {}

uint32_t zavGameObject::ActorFlags() const { return 0; }
bool zavGameObject::HasHeadTrack() const { return false; }
bool zavGameObject::Sees(zavGameObject * /*other*/, int /*clipFlags*/) { return false; }
