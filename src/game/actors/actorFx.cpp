/*
 * Loads actor effect events from text files and plays them on actors. Parsing flattens each event
 * into a list of floats, every opcode followed by its arguments, with AFX_END at the end.
 * StartFxEvent points an actor's state at such a list, UpdateFx advances the current wait or fade
 * by 0.25 per call, and RunFxCommands executes commands until one needs time. Actors keep a
 * pointer to the event rather than a copy, so it must stay in the table while it plays.
 */
#include "game/actors/actorFx.h"

#include <cstring>
#include <vector>

#include "framework/parser.h"
#include "framework/zpf.h"
#include "game/actors/actor.h"
#include "game/base/gameDefs.h"
#include "math/mathlib.h"
#include "platform/system.h"

zavActorFxManager actorFxManager;

namespace {

struct actorFxCommand_s {
    const char *name;
    int32_t op;
};

// AFX_END has no word here: a script cannot write it, and Parse appends it instead.
const actorFxCommand_s s_commands[] = {
    {"idle", AFX_IDLE},
    {"wait", AFX_WAIT},
    {"random_wait", AFX_RANDOM_WAIT},
    {"trans", AFX_TRANS},
    {"fade_trans", AFX_FADE_TRANS},
    {"color", AFX_COLOR},
    {"fade_color", AFX_FADE_COLOR},
    {"scale", AFX_SCALE},
    {"fade_scale", AFX_FADE_SCALE},
    {"play_sound", AFX_PLAY_SOUND},
    {"repeat", AFX_REPEAT},
};

// Values stored after each opcode.
const int s_numArgs[AFX_NUM_OPS] = {0, 1, 2, 1, 2, 4, 5, 4, 5, 1, 0, 0};

void ExpectComma(zavLexer *lex) { lex->ExpectNextToken(TT_COMMA); }

void ReadVec3(zavLexer *lex, std::vector<float> &out) {
    zavVec3 v;
    lex->GetVec3(v);
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
}

// One command after '$', appended to out.
void ParseCommand(zavLexer *lex, std::vector<float> &out) {
    lex->Find();
    int32_t op = -1;
    for (const actorFxCommand_s &c : s_commands) {
        if (lex->tokenType == TT_IDENTIFIER && std::strcmp(lex->token, c.name) == 0) {
            op = c.op;
            break;
        }
    }
    if (op < 0) {
        zavParser::Error("zavActorFxManager::Load: Unknown command: %s", lex->token);
    }
    // The opcode shares the float list with its arguments. What the switch below pushes must agree
    // with s_numArgs, because RunFxCommands steps by that table: a fade_color is one opcode plus 5
    // values, so the next command starts 6 floats on.
    out.push_back(static_cast<float>(op));
    // These two are written bare, without parentheses.
    if (op == AFX_IDLE || op == AFX_REPEAT) {
        return;
    }
    lex->ExpectNextToken(TT_LPAREN);
    switch (op) {
        case AFX_WAIT:
        case AFX_TRANS:
        case AFX_PLAY_SOUND:
            out.push_back(lex->GetFloat());
            break;
        case AFX_RANDOM_WAIT:
        case AFX_FADE_TRANS:
            out.push_back(lex->GetFloat());
            ExpectComma(lex);
            out.push_back(lex->GetFloat());
            break;
        case AFX_COLOR:
        case AFX_SCALE:
            ReadVec3(lex, out);
            ExpectComma(lex);
            out.push_back(lex->GetFloat());
            break;
        case AFX_FADE_COLOR:
        case AFX_FADE_SCALE:
            ReadVec3(lex, out);
            ExpectComma(lex);
            out.push_back(lex->GetFloat());
            ExpectComma(lex);
            out.push_back(lex->GetFloat());
            break;
        default:
            break;
    }
    // The other commands leave their ')' to the block's token skipping.
    if (op == AFX_COLOR || op == AFX_PLAY_SOUND) {
        lex->ExpectNextToken(TT_RPAREN);
    }
}

}  // namespace

void zavActorFxManager::Init() {
    zavArray<zavStr> files;
    zavPakFile::GetMatchingFiles(files, "actorfx/");
    for (const zavStr &name : files) {
        if (std::strstr(name.c_str(), ".zafx") != nullptr) {
            Load(name);
        }
    }
}

void zavActorFxManager::Shutdown() {
    // Frees only the command lists. The events stay in the table, so an actor still playing one
    // finds a length of 0 and stops.
    m_events.ForEach([](zavHashList<actorFxFile_s>::hashKey_t &node) { node.data.commands.Reset(); });
}

// Removes the events themselves, so no actor may still be playing one.
void zavActorFxManager::Clear() { m_events.DeleteAll(); }

void zavActorFxManager::Load(const zavStr &fileName) { Load(fileName.c_str()); }

void zavActorFxManager::Load(const char *fileName) {
    zavLexer *lex = zavParser::Open(fileName);
    if (lex == nullptr) {
        return;
    }
    Parse(fileName, lex);
}

namespace {

// The commands of one event's block, from its '{' to its '}'.
void ParseBlock(zavLexer *lex, std::vector<float> &list) {
    lex->ExpectNextToken(TT_LBRACE);
    while (true) {
        // A file that ends inside the block is malformed, not an endless loop.
        if (!lex->Find()) {
            lex->AssureTokenType(TT_RBRACE);
        }
        if (lex->tokenType == TT_RBRACE) {
            break;
        }
        // Any other token is skipped, so stray words between commands do no harm.
        if (lex->tokenType == TT_DOLLAR) {
            ParseCommand(lex, list);
        }
    }
}

}  // namespace

void zavActorFxManager::Parse(const char *fileName, zavLexer *lex) {
    std::vector<float> list;
    while (lex->Find()) {
        if (lex->tokenType != TT_IDENTIFIER) {
            continue;
        }
        // Copied because ParseBlock reads on and replaces the lexer's token.
        const zavStr name = lex->token;
        list.clear();
        // Mods ship these files: a damaged event is left out with a warning
        // (an older file's event of that name stays), and so is the rest of
        // the file, whose place in it is lost.
        if (!zavParser::Recover([&] { ParseBlock(lex, list); })) {
            sys->Warning("%s: the actor effect %s and what follows it are left out\n", fileName, name.c_str());
            break;
        }
        // Added only after the whole block has parsed, so a damaged one never reaches the table.
        actorFxFile_s *event = m_events.Add(name.c_str());
        event->fileName = fileName;
        // Gives even an empty block one entry, and stops a script that has no idle or repeat of
        // its own.
        list.push_back(static_cast<float>(AFX_END));
        // Built once at its full size: pushing one by one would copy the list every time.
        event->commands.Resize(static_cast<unsigned>(list.size()));
        std::memcpy(event->commands.Data(), list.data(), list.size() * sizeof(float));
    }
    // Reached after a damaged event too, so the file Load opened is closed either way.
    zavParser::Close();
}

const actorFxFile_s *zavActorFxManager::Find(const char *name) const { return m_events.Find(name); }

// The actor's side: starting an event and running it.

void zavActor::StartFxEvent(const char *name) {
    const actorFxFile_s *event = actorFxManager.Find(name);
    // An unknown name leaves an event that is already running untouched.
    if (event == nullptr) {
        return;
    }
    actorFxState_s &fx = m_fxState;
    // Nothing runs yet: idle with a start of 0 or more counts as done in the next UpdateFx, which
    // then begins at command 0.
    fx.fxOp = AFX_IDLE;
    fx.event = event;
    fx.fxStart = 0;
    fx.fxCommand = 0;
    // A fade_scale with no scale before it starts from the actor's own size. Trans and color are
    // not reset, so they carry on from the last event's values.
    fx.fxScale = m_vScale;
    fx.bFxActive = true;
}

namespace {

// t of a fade after one more step; a fade of no length is complete at once
// (0 / 0 would poison the values).
float StepFade(float &timer, float time, bool &done) {
    timer += 0.25f;
    // Clamped so that the last step gives t = 1 and lands on the target. A time of 0.6 takes three
    // calls, with t at about 0.42, 0.83 and 1.
    if (timer > time) {
        timer = time;
    }
    done = time <= timer;
    return time > 0 ? timer / time : 1.0f;
}

float Lerp(float from, float to, float t) { return (1 - t) * from + t * to; }

zavVec3 Lerp(const zavVec3 &from, const zavVec3 &to, float t) {
    return zavVec3(Lerp(from.x, to.x, t), Lerp(from.y, to.y, t), Lerp(from.z, to.z, t));
}

// The values reached so far stay in place; only the playing ends. The -1 in fxCommand fails the
// range check in RunFxCommands, and the -1 in fxStart keeps idle from counting as done.
void StopFx(actorFxState_s &fx) {
    fx.fxCommand = -1;
    fx.fxStart = -1;
    fx.bFxActive = false;
}

}  // namespace

void zavActor::UpdateFx() {
    actorFxState_s &fx = m_fxState;
    if (IsStale() || !fx.bFxActive) {
        return;
    }
    bool done = false;
    switch (fx.fxOp) {
        case AFX_IDLE:
            // True for an event just started and for one that repeat has put off to the next tick.
            done = fx.fxStart >= 0;
            break;
        case AFX_WAIT:
            // Waits count down while fades count up: a wait of 1 ends on the fourth call, one of 0
            // on the first.
            fx.fxTimer -= 0.25f;
            done = fx.fxTimer <= 0;
            break;
        case AFX_FADE_TRANS: {
            const float t = StepFade(fx.fxTimer, fx.fxTransTime, done);
            fx.fxTrans = Lerp(fx.fxTransFrom, fx.fxTransTo, t);
            break;
        }
        case AFX_FADE_COLOR: {
            const float t = StepFade(fx.fxTimer, fx.fxColorTime, done);
            fx.fxColor = Lerp(fx.fxColorFrom, fx.fxColorTo, t);
            fx.fxColorW = Lerp(fx.fxColorWFrom, fx.fxColorWTo, t);
            break;
        }
        case AFX_FADE_SCALE: {
            const float t = StepFade(fx.fxTimer, fx.fxScaleTime, done);
            fx.fxScale = Lerp(fx.fxScaleFrom, fx.fxScaleTo, t);
            fx.fxScaleW = Lerp(fx.fxScaleWFrom, fx.fxScaleWTo, t);
            break;
        }
        default:
            break;
    }
    // A fade has already written its final value by now, and the commands after it run in this
    // same call.
    if (done) {
        RunFxCommands();
    }
}

// Commands that take effect at once break out of the switch and the loop goes on; those that need
// time set up their timer and return, leaving fxOp for UpdateFx to work on.
void zavActor::RunFxCommands() {
    actorFxState_s &fx = m_fxState;
    bool looped = false;
    while (true) {
        // The list may have been freed by Shutdown (or be cut short): an
        // opcode or argument beyond it ends the event.
        const unsigned length = fx.event != nullptr ? fx.event->commands.Length() : 0;
        const float *c = length > 0 ? fx.event->commands.Data() : nullptr;
        const int32_t at = fx.fxCommand;
        if (c == nullptr || at < 0 || static_cast<unsigned>(at) >= length) {
            fx.fxOp = AFX_END;
            StopFx(fx);
            return;
        }
        const float opValue = c[at];
        // Compared as a float before the cast; a NaN fails both tests and becomes -1.
        const int32_t op = opValue >= 0 && opValue < AFX_NUM_OPS ? static_cast<int32_t>(opValue) : -1;
        fx.fxOp = op;
        if (op < 0) {
            return;
        }
        const int numArgs = s_numArgs[op];
        // The last argument must lie inside the list: a command at index 3 with 5 arguments needs
        // a length of at least 9.
        if (static_cast<unsigned>(at) + 1 + static_cast<unsigned>(numArgs) > length) {
            fx.fxOp = AFX_END;
            StopFx(fx);
            return;
        }
        const float *a = c + at + 1;
        // Moved on before the command runs, so one that returns resumes with its successor. Repeat
        // overwrites it.
        fx.fxCommand = at + 1 + numArgs;
        switch (op) {
            // An idle written in a script therefore ends the event, unlike the idle state
            // StartFxEvent sets.
            case AFX_IDLE:
            case AFX_END:
                StopFx(fx);
                return;
            case AFX_WAIT:
                fx.fxTimer = a[0];
                return;
            case AFX_RANDOM_WAIT:
                // From here on it is a plain wait, which UpdateFx knows how to count down. The
                // length is drawn afresh each time a loop comes past.
                fx.fxOp = AFX_WAIT;
                fx.fxTimer = zavMath::RandRange(a[0], a[1]);
                return;
            case AFX_TRANS:
                fx.fxTrans = a[0];
                break;
            case AFX_FADE_TRANS:
                // Starts from the current value, so one fade follows another without a jump.
                fx.fxTransFrom = fx.fxTrans;
                fx.fxTransTo = a[0];
                fx.fxTransTime = a[1];
                fx.fxTimer = 0;
                return;
            case AFX_COLOR:
                fx.fxColor = zavVec3(a[0], a[1], a[2]);
                fx.fxColorW = a[3];
                break;
            case AFX_FADE_COLOR:
                fx.fxColorFrom = fx.fxColor;
                fx.fxColorWFrom = fx.fxColorW;
                // The first four arguments are the target and the fifth is the time.
                fx.fxColorTo = zavVec3(a[0], a[1], a[2]);
                fx.fxColorWTo = a[3];
                fx.fxColorTime = a[4];
                fx.fxTimer = 0;
                return;
            case AFX_SCALE:
                // The factors apply to the actor's own scale, not to the last effect scale, so
                // repeats do not build up: with a scale of 2, a factor of 1.5 gives 3 on every
                // pass.
                fx.fxScale = zavVec3(m_vScale.x * a[0], m_vScale.y * a[1], m_vScale.z * a[2]);
                fx.fxScaleW = a[3];
                break;
            case AFX_FADE_SCALE:
                fx.fxScaleFrom = fx.fxScale;
                fx.fxScaleWFrom = fx.fxScaleW;
                fx.fxScaleTo = zavVec3(m_vScale.x * a[0], m_vScale.y * a[1], m_vScale.z * a[2]);
                fx.fxScaleWTo = a[3];
                fx.fxScaleTime = a[4];
                fx.fxTimer = 0;
                return;
            case AFX_PLAY_SOUND: {
                // Checked as a float first: truncating a huge or NaN value is undefined.
                const zavArray<zavStr> &sounds = gameDefs.SoundLookup();
                const float i = a[0];
                // An index of -1, or one at or past the table's length, plays nothing and the
                // event goes on.
                if (i > -1.0f && i < static_cast<float>(sounds.Length())) {
                    PlaySound(sounds[static_cast<unsigned>(static_cast<int32_t>(i))]);
                }
                break;
            }
            case AFX_REPEAT:
                fx.fxCommand = fx.fxStart;
                // A loop with nothing that waits would never return: one pass per
                // tick, the next pass starts with the next tick.
                if (looped) {
                    fx.fxOp = AFX_IDLE;
                    return;
                }
                looped = true;
                break;
            default:
                return;
        }
    }
}
