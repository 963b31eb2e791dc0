// Actor effects: short scripted changes of an actor's look (colour,
// translucency, scale, fades between them, waits, sounds and loops), written
// as named events in ".zafx" files under "actorfx/" and compiled at game start
// into flat lists of numbers that a small interpreter in the actor's tick runs.
//
//   actorFxManager.Init();               // game start: every "actorfx/*.zafx"
//   actor->StartFxEvent("Enemy_Melt");   // replaces the actor's running event
//   actor->UpdateFx();                   // once per actor tick
//   actorFxManager.Shutdown();           // game stop: command lists are freed
//
// A file:
//   Enemy_Flash {
//       $color({ 1 0 0 }, 1)  $fade_trans(0, 8)  $wait(4)  $repeat
//   }
// Files come from mods: syntax errors are fatal parser errors naming the file,
// line and column, and the interpreter never reads outside a command list.
// Main thread only.
#pragma once

#include <cstdint>

#include "framework/array.h"
#include "framework/hashList.h"
#include "framework/str.h"
#include "math/mathlib.h"

class zavLexer;

// Opcodes of a compiled command list; each is followed by its arguments.
enum zavActorFxOp : int32_t {
    AFX_IDLE = 0,         // -
    AFX_WAIT = 1,         // time
    AFX_RANDOM_WAIT = 2,  // a, b
    AFX_TRANS = 3,        // value
    AFX_FADE_TRANS = 4,   // value, time
    AFX_COLOR = 5,        // r, g, b, w
    AFX_FADE_COLOR = 6,   // r, g, b, w, time
    AFX_SCALE = 7,        // x, y, z, w
    AFX_FADE_SCALE = 8,   // x, y, z, w, time
    AFX_PLAY_SOUND = 9,   // sound lookup index
    AFX_REPEAT = 10,      // -
    AFX_END = 11,         // closes every list
    AFX_NUM_OPS = 12
};

// One named event.
struct actorFxFile_s {
    zavStr fileName;           // the file it was read from
    zavArray<float> commands;  // opcodes and arguments, ending with AFX_END
};

// An actor's effect state. The running event is kept as its entry and offsets
// into its list, so a list freed by Shutdown reads as an ended event instead
// of dangling.
struct actorFxState_s {
    int32_t fxOp = 0;   // opcode being executed (a wait or a fade)
    float fxTimer = 0;  // time left of a wait, or time run of a fade
    const actorFxFile_s *event = nullptr;
    int32_t fxStart = -1;    // first command of the event (repeat target); -1 none
    int32_t fxCommand = -1;  // next command to execute; -1 none
    float fxTrans = 255.0f;  // translucency, 255 opaque
    float fxTransFrom = 0, fxTransTo = 0, fxTransTime = 0;
    float fxColorW = 0;
    float fxColorWFrom = 0, fxColorWTo = 0, fxColorTime = 0;
    float fxScaleW = 0;
    float fxScaleWFrom = 0, fxScaleWTo = 0, fxScaleTime = 0;
    zavVec3 fxColor{0, 0, 0};
    zavVec3 fxColorFrom{0, 0, 0}, fxColorTo{0, 0, 0};
    zavVec3 fxScale{0, 0, 0};  // set to the actor's vScale when an event starts
    zavVec3 fxScaleFrom{0, 0, 0}, fxScaleTo{0, 0, 0};
    bool bFxActive = false;  // an event is running
};

class zavActorFxManager {
public:
    zavActorFxManager() = default;
    zavActorFxManager(const zavActorFxManager &) = delete;
    zavActorFxManager &operator=(const zavActorFxManager &) = delete;

    // Loads every file listed under "actorfx/" whose name contains ".zafx", in
    // list order. Called by the game's start.
    void Init();
    // Frees every event's command list; the entries stay. Called when the game stops.
    void Shutdown();
    // Parses one file; a file that cannot be opened is skipped. When two
    // events share a name the one read last is found. A damaged event is
    // left out with a warning naming the file, and so is the rest of its
    // file; an event of that name read before stays.
    void Load(const zavStr &fileName);
    void Load(const char *fileName);
    // Reads the events of an open lexer to its end, then closes it.
    void Parse(const char *fileName, zavLexer *lex);

    // The event of that name (case-sensitive), or null.
    const actorFxFile_s *Find(const char *name) const;
    // Deletes every entry. Only when no actor runs an event any more.
    void Clear();

    zavHashList<actorFxFile_s> &Events() { return m_events; }

private:
    zavHashList<actorFxFile_s> m_events;
};

extern zavActorFxManager actorFxManager;
