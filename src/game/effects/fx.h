// zavFx: one particle effect in the world, a world object spawned from one
// effect definition (fxInfo_s). Effects come from the effect manager, never
// from new: the manager takes them from its free pool (or makes one by class
// name), sets them up from the definition and files them in its draw list;
// the game's object tick hands released effects back to the pool.
//
//   zavFx *fx = fxManager.Spawn("fx/sparks.zfx", shooter, vel, pos, rot, sector, nullptr, true);
//   fx->Remove();                      // released and pooled by the next object tick
//
// Every tick an effect runs its timers, sprite animation, scale and fade,
// moves through the collision model, answers hits on floors, walls and
// actors, and runs its events (child effects, sounds, damage). It measures
// from the play loop's view, starts its trails through the trail manager and
// hands a flash to the game's level; it reads the contact details of a hit
// from the collision model (zavFxContact). Main thread only.
#pragma once

#include <cstdint>

#include "framework/linkList.h"
#include "game/effects/fxFile.h"
#include "game/world/worldObject.h"

class zavFx;
struct zavSector;

// What an effect reads of the collision model when it is told of a contact.
struct zavFxContact {
    uint32_t clipResult = 0;            // 0x1 floor, 0x2 ceiling, 0x4 wall, 0x8 actor, 0x10 static, 0x20 fix-up
    zavVec3 intercept;                  // contact point
    zavVec3 normal;                     // surface normal at the contact
    zavSector *endSector = nullptr;     // sector the sweep reached; null when it stayed
    zavWorldObject *contact = nullptr;  // the actor hit, or null
};

// The engine generator's Rand mod (n + 1) for n > 0, else -(Rand mod (1 - n)),
// in 64 bits so any n works.
int64_t Fx_RandInt(int64_t n);
// A file's float truncated to an integer, held inside the int range (NaN: 0).
int64_t Fx_TruncToInt(float f);

// Which event an effect runs; decides where a child goes and who plays the sound.
enum zavFxEventKind : int32_t {
    FXEV_IMPACT = 0,
    FXEV_TICK,
    FXEV_EXPIRE,
    FXEV_WATERIMPACT,
    FXEV_WATERTICK,
    FXEV_WATEREXPIRE,
};

class zavFx : public zavWorldObject {
    ZAV_CLASS_PROTOTYPE(zavFx);

public:
    // Effects larger than this stop growing.
    static constexpr float MAX_SCALE = 4096.0f;
    // Clip masks of an effect's move.
    static constexpr uint32_t MOVE_MASK = 0x0C089365;
    static constexpr uint32_t MOVE_MASK_SOLID = 0x1C089305;

    zavFx();
    // Drops parent, source and target, and leaves the draw list.
    ~zavFx() override;
    // Effect objects that exist, live or pooled.
    static int Instances() { return s_instances; }

    // Spawn routine (after the world object's): set-up from the definition,
    // distance to the view, then the draw-list slot.
    void Spawn();

    void Tick() override;
    // liveCount - 1, out of the draw list, parent and source dropped, then the
    // world object's unlink.
    void Unlink() override;
    // Reads the contact through the installed reader and answers it.
    bool OnCollide(zavCModel *cm) override;
    void OnOutOfBounds() override;

    // Counted references; setting the same object again changes nothing.
    void SetSource(zavWorldObject *obj);
    void SetParent(zavWorldObject *obj);
    zavWorldObject *Source() const { return m_pSource; }
    // The line of sight through the collision model (CanSee).
    bool Sees(zavGameObject *other, int clipFlags) override;
    zavWorldObject *EffectSource() const override { return m_pSource; }
    zavWorldObject *Parent() const { return m_pParent; }

    // Everything a spawn draws from the definition (random values in a fixed order).
    void SetupFromDefinition();
    void SetupColors();

    // Orientation by drawType, and the full transform used to draw and to
    // place children.
    const zavMatrix &GetDrawMatrix();
    void GetTransform(zavMatrix *out);

    // The tick's steps.
    void UpdateAnimation();
    void UpdateScale();
    void UpdateFade();
    void Move();
    void CheckExpire();
    uint32_t ClipMask() const;

    // OnCollide's answer to one contact: false after a response.
    bool HandleContact(const zavFxContact &contact);
    void HitPlane(const zavPlane &plane);
    void HitWall(const zavVec3 &normal);
    void HitActor(zavWorldObject *actor, const zavVec3 &normal);

    // Events.
    void OnImpactEvent(int impactType, const zavVec3 &normal, bool doDamage, bool bloodAllowed);
    void RunEvent(const fxEvent_s &ev, zavFxEventKind kind);
    void SpawnEventEffects(const fxEvent_s &ev, const zavQuat &rotation, bool bloodAllowed, zavFxEventKind kind);
    zavFx *SpawnChild(const zavStr &fileName, const zavQuat &rotation, bool bloodAllowed);
    void EventDamage(const fxEvent_s &ev);
    void TickDamage(const fxEvent_s &ev);

    // Colour helpers on 0..255 channels.
    static zavVec3 Hue(const zavVec3 &c, int8_t h);
    static zavVec3 Saturation(const zavVec3 &c, int8_t s);
    static zavVec3 Brightness(const zavVec3 &c, int8_t b);

    const fxInfo_s *Definition() const { return m_pDefinition; }
    fxFile_s *File() const { return m_pFile; }

    zavWorldObject *m_pSource;      // counted
    zavLinkList<zavFx> m_drawLink;  // in the manager's draw list; owner = this
    fxInfo_s *m_pDefinition;
    fxFile_s *m_pFile;
    bool m_bAnimating;
    bool m_bRestart;
    float m_startDelay;
    float m_scale;
    float m_scaleDest;
    float m_angle;
    float m_angleSpeed;
    float m_forwardSpeed;
    float m_initialSpeedSq;
    zavVec3 m_color1;
    float m_alpha1;
    zavVec3 m_color2;
    float m_alpha2;
    zavWorldObject *m_pParent;  // counted
    zavVec3 m_offset;
    zavVec3 m_spawnVelocity;
    zavVec3 m_muzzleOffset;
    zavMatrix m_drawMatrix;
    float m_cachedPlane[4];
    zavQuat m_cachedRotation;
    int32_t m_instances;
    float m_life;
    int32_t m_frame;
    int32_t m_animTimer;
    float m_viewDistSq;
    float m_eventTimer;
    int32_t m_bounceCount;
    int32_t m_renderMode;
    bool m_bBloodRecolored;
    // Implementation state: the sprite runs backwards (animType 3), and the
    // effect is counted in its definition's liveCount.
    bool m_bAnimReverse;
    bool m_bCounted;

private:
    void InsertInDrawList();
    void ReflectVelocity(const zavVec3 &n);
    int SurfaceImpactType(bool wall) const;
    void SetSectorLinked(zavSector *sector);

    static int s_instances;
};
