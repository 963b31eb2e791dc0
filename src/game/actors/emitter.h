// zavEmitter and zavAmbience: two small actors that decorate maps. An emitter
// keeps spawning a particle effect file at its position while the view is
// near; an ambience keeps playing a sound shader at random points around
// itself while the view is within hearing distance. Both are placed like any
// actor, by an actor definition whose "classname" names the class, and read
// their settings from it:
//
//   emitter:  classname "zavEmitter"  fxModel "fx/steam.zfx"  drawDistance 512  randomness 200
//   ambience: classname "zavAmbience" soundShader "sounds/shaders/drip.zsnd"
//             soundDistance 800  volume 0.5  randomness 250
//
// Each tick is a chance: randomness (0 to 255) is the probability, in 256ths,
// that a tick is skipped; 255 or more skips every tick. Distances are taken
// from the play loop's view position (zavPlayLoop::RenderView). Main thread only.
#pragma once

#include "framework/str.h"
#include "game/actors/actor.h"

class zavEmitter : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavEmitter);

public:
    zavEmitter();
    ~zavEmitter() override = default;

    // With a definition: drawDistance, randomness (0 when missing) and fxModel.
    void Spawn();
    // The actor's tick, then one chance to spawn fxModel while the view is
    // within drawDistance + 1024 (plus the extended draw distance).
    void Tick() override;

    float m_drawDistance;  // added to 1024 for the spawning range
    float m_randomness;    // 0 to 255
    zavStr m_fxModel;
};

class zavAmbience : public zavActor {
    ZAV_CLASS_PROTOTYPE(zavAmbience);

public:
    // The most an ambient sound is placed away from the ambience.
    static constexpr float SOUND_OFFSET = 102.4f;

    zavAmbience();
    ~zavAmbience() override = default;

    // With a definition: soundDistance, volume, randomness (0 when missing)
    // and soundShader.
    void Spawn();
    // The actor's tick, then one chance to play soundShader somewhere on the
    // upper half of a ball around the ambience while the view is within
    // soundDistance.
    void Tick() override;

    float m_soundDistance;  // hearing range
    float m_volume;
    float m_randomness;  // 0 to 255
    zavStr m_soundShader;
};
