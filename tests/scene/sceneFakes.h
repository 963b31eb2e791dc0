// The scene's record source for tests: no player, no cheats, no cinematic, no
// draw distance; actors keep their effect translucency and their trails.
// Each test overrides what it checks. The records are the game's own for
// what the fake does not answer (the camera, the actors' placement and
// models), with the fake's answers written over them.
#pragma once

#include "game/actors/actor.h"
#include "game/base/gameObject.h"
#include "game/base/renderRecords.h"
#include "game/gameExports.h"
#include "game/world/sector.h"
#include "scene/renderScene.h"

// How an actor looks, as a test gives it.
struct fakeActorLook_s {
    float red = 255.0f, green = 255.0f, blue = 255.0f;
    float brightness = 255.0f;
    float alpha = 255.0f;
    float fade = 0.0f;
    bool hiddenInCinematic = false;
    float verticalOffset = 0.0f;
};

class FakeSceneGame : public zavRenderRecordSource {
public:
    virtual zavWorldObject *Player() { return nullptr; }
    virtual float SpiritModeTime() { return 0.0f; }
    virtual uint32_t CheatFlags() { return 0; }
    virtual float ExtendedDrawDistance() { return 0.0f; }
    virtual bool CinematicRunning() { return false; }
    virtual int SessionTime() { return 0; }
    virtual bool IsPlayerWeapon(zavActor * /*actor*/) { return false; }
    virtual void ActorLook(zavActor *actor, fakeActorLook_s &out) {
        out = fakeActorLook_s();
        if (actor != nullptr) {
            const float a = actor->FxState().fxTrans;
            out.alpha = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
        }
    }
    virtual const void *AttachedTrails(zavActor *actor) {
        return actor != nullptr && !actor->Attachments().IsEmpty() ? &actor->Attachments() : nullptr;
    }

    void FillFrame(renderFrame_s &frame) override {
        Game_RenderRecords().FillFrame(frame);
        zavWorldObject *player = Player();
        frame.playerSector = player != nullptr ? player->Sector() : nullptr;
        frame.playerUnderwater = player != nullptr && player->GetWaterLevel() == WLT_UNDER;
        frame.playerTreeNode = player != nullptr && player->TreeLink().node != nullptr;
        if (frame.playerTreeNode) {
            frame.playerTreeBounds = player->TreeLink().node->bounds;
        }
        frame.spiritModeTime = SpiritModeTime();
        frame.disco = (CheatFlags() & 0x80) != 0;
        frame.extendedDrawDistance = ExtendedDrawDistance();
        frame.cinematicRunning = CinematicRunning();
        frame.sessionTime = SessionTime();
        // The game fills one record per actor in the object list's order.
        unsigned i = 0;
        for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
            if (!obj->InstanceOf(&zavActor::Type) || i >= frame.actors.CurrentLength()) {
                continue;
            }
            zavActor *actor = static_cast<zavActor *>(obj);
            renderActor_s &r = frame.actors[i++];
            fakeActorLook_s look;
            ActorLook(actor, look);
            r.red = look.red;
            r.green = look.green;
            r.blue = look.blue;
            r.brightness = look.brightness;
            r.alpha = look.alpha;
            r.fade = look.fade;
            r.verticalOffset = look.verticalOffset;
            r.flags &= ~(RENDER_ACTOR_HIDDEN_IN_CINEMATIC | RENDER_ACTOR_VIEW_MODEL | RENDER_ACTOR_PAWN);
            r.flags |= look.hiddenInCinematic ? RENDER_ACTOR_HIDDEN_IN_CINEMATIC : 0;
            r.flags |= IsPlayerWeapon(actor) ? RENDER_ACTOR_VIEW_MODEL : 0;
            r.flags |= actor == player ? RENDER_ACTOR_PAWN : 0;
            r.trails = AttachedTrails(actor);
        }
    }
};

// The record filled for actor (one per actor, in the object list's order),
// or null.
inline const renderActor_s *RecordOf(const renderFrame_s &frame, const zavActor *actor) {
    unsigned i = 0;
    for (zavGameObject *obj = gameObjectList.Next(); obj != nullptr; obj = obj->NextObject()) {
        if (!obj->InstanceOf(&zavActor::Type)) {
            continue;
        }
        if (obj == actor) {
            return i < frame.actors.CurrentLength() ? &frame.actors[i] : nullptr;
        }
        i++;
    }
    return nullptr;
}
