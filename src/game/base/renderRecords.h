// What the scene renderer reads of the game, as plain records: one frame
// record (the player's sector and water, the spirit and disco colours, the
// draw distance, the camera and cinematic state, the muzzle's turn) and one
// record per actor (placement, model and pose, tint, fade and flags). The
// game fills them from its objects; the scene asks for them once at the
// start of a frame and reads nothing else of the game's actors, AI or player.
//
//   renderFrame_s frame;
//   Game_RenderRecords().FillFrame(frame);   // gameExports.h: the game's source
//   for (const renderActor_s &a : frame.actors) ...
//
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/stack.h"
#include "math/mathlib.h"

class zavRenderModel;
struct zavSector;

// renderActor_s::flags
enum {
    RENDER_ACTOR_HIDDEN = 0x1,               // not drawn (no-draw, disabled or hidden)
    RENDER_ACTOR_CAST_SHADOW = 0x2,          // gets a simple shadow
    RENDER_ACTOR_HIDDEN_IN_CINEMATIC = 0x4,  // hidden while the camera shows its view without culling
    RENDER_ACTOR_VIEW_MODEL = 0x8,           // the player's weapon, drawn in the weapon view
    RENDER_ACTOR_PAWN = 0x10,                // the player's body
    RENDER_ACTOR_MARKER = 0x20,              // a marker actor (type 4000), for the bounds display
};

// One actor.
struct renderActor_s {
    zavRenderModel *model = nullptr;  // its nodes hold the pose; null draws nothing
    zavVec3 origin{0.0f, 0.0f, 0.0f};
    zavBBox bounds;  // in the world
    float radius = 0.0f;
    float height = 0.0f;
    float baseHeight = 0.0f;
    float floorHeight = 0.0f;
    zavQuat floorRotation;                              // the floor's slope, for the shadow
    float red = 255.0f, green = 255.0f, blue = 255.0f;  // 0..255
    float brightness = 255.0f;                          // 0..255, scales the colour
    float alpha = 255.0f;                               // 0..255
    float fade = 0.0f;                                  // a dead body's decay; above 1 makes it translucent
    float verticalOffset = 0.0f;                        // added to the origin for its shadow
    uint32_t flags = 0;                                 // RENDER_ACTOR_*
    const void *trails = nullptr;                       // the head of its attachment list when it has any
};

// One frame.
struct renderFrame_s {
    zavSector *playerSector = nullptr;  // the player's body's sector
    bool playerUnderwater = false;      // the body is wholly under water
    bool playerTreeNode = false;        // the body is filed in the object tree, in playerTreeBounds
    zavBBox playerTreeBounds;
    float spiritModeTime = 0.0f;
    bool disco = false;  // the disco cheat
    float extendedDrawDistance = 0.0f;
    bool cinematicRunning = false;
    int sessionTime = 0;                            // milliseconds (spirit colours)
    bool cameraActive = false;                      // the camera's view, not the player's
    const zavSector *cameraDrawDistance = nullptr;  // the sector whose draw distance the camera uses
    bool cinematicHide = false;                     // the camera shows its view without culling
    zavQuat muzzleRotation;                         // the turn of muzzle effects
    zavStack<renderActor_s> actors;                 // every actor
    zavStack<zavVec3> objectOrigins;                // every world object's origin (the origins display)
};

// Where the scene gets its records: the game's (Game_RenderRecords), or a
// test's.
class zavRenderRecordSource {
public:
    virtual ~zavRenderRecordSource() = default;
    // Refills frame (its stacks are reset, their storage kept).
    virtual void FillFrame(renderFrame_s &frame) = 0;
};
