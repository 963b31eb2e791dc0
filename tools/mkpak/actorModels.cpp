// The demo episode's actor models and animations: two enemies built from
// boxes on a small node tree (root, torso, legs, arms), the pickups' small
// models, the two view weapons, and the animation files that move them. All
// surfaces sample one palette texture, one swatch per colour and face
// direction, so the boxes read as shaded solids although the world program
// does no lighting.
//
// Model space faces -y (the renderer turns models half a turn, so -y is the
// actor's forward), z is up and the origin is at the feet. Node vertices are
// in the node's own frame; the animations give each node's joint position
// relative to its parent and its turn.
#include <algorithm>
#include <cmath>
#include <functional>

#include "demoActors.h"
#include "mkpak.h"
#include "writers/animWriter.h"
#include "writers/modelWriter.h"

namespace {

constexpr float PI = 3.14159265f;
const char *const PALETTE_MATERIAL = "materials/actors/palette";
const char *const PALETTE_TEXTURE = "textures/actors/palette.png";

// Palette rows: one colour each, four shades across (top, front/back, sides, bottom).
enum Colour {
    C_GRUNT_SKIN,
    C_GRUNT_ARMOUR,
    C_EYE,
    C_SPITTER_SKIN,
    C_SPITTER_SAC,
    C_METAL,
    C_DARK_METAL,
    C_GOLD,
    C_SPIRIT,
    C_ARMOUR_BLUE,
    C_BRASS,
    C_LEATHER,
    C_LIFE_ORANGE,
    C_RED,
    C_WHITE,
    C_BLACK,
    NUM_COLOURS
};
const uint8_t s_colours[NUM_COLOURS][3] = {
    {96, 140, 60},  {110, 80, 50},  {255, 220, 40},  {130, 70, 150}, {170, 230, 60}, {150, 155, 165},
    {70, 72, 80},   {240, 190, 40}, {90, 220, 255},  {60, 110, 230}, {200, 160, 70}, {120, 84, 52},
    {255, 140, 30}, {220, 40, 40},  {245, 245, 245}, {20, 20, 24},
};
const float s_shades[4] = {1.15f, 0.9f, 0.7f, 0.5f};
constexpr int SWATCH = 16;

struct Box {
    float mins[3];
    float maxs[3];
    Colour colour;
};

// The swatch centre of a colour and shade.
void SwatchST(Colour c, int shade, float &s, float &t) {
    s = (static_cast<float>(shade) + 0.5f) / 4.0f;
    // The picture's top row is at t = 1.
    t = 1.0f - (static_cast<float>(c) + 0.5f) / static_cast<float>(NUM_COLOURS);
}

// Appends a box with outward normals; each face takes the shade of its direction.
void AddShadedBox(writtenSurface_s &s, const Box &b) {
    const struct {
        int axis;
        float sign;
        int u;
        int v;
        int shade;
    } faces[] = {{0, 1, 1, 2, 2},  {0, -1, 1, 2, 2}, {1, 1, 0, 2, 1},
                 {1, -1, 0, 2, 1}, {2, 1, 0, 1, 0},  {2, -1, 0, 1, 3}};
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &f : faces) {
        const int base = static_cast<int>(s.vertices.size());
        float st[2];
        SwatchST(b.colour, f.shade, st[0], st[1]);
        for (const auto &c : corners) {
            testVertex vert{};
            vert[static_cast<size_t>(f.axis)] = f.sign > 0 ? b.maxs[f.axis] : b.mins[f.axis];
            vert[static_cast<size_t>(f.u)] = b.mins[f.u] + (b.maxs[f.u] - b.mins[f.u]) * c[0];
            vert[static_cast<size_t>(f.v)] = b.mins[f.v] + (b.maxs[f.v] - b.mins[f.v]) * c[1];
            vert[3] = st[0];
            vert[4] = st[1];
            vert[5 + static_cast<size_t>(f.axis)] = f.sign;
            s.vertices.push_back(vert);
        }
        // Counter-clockwise seen from outside whichever way the face points.
        const bool flip = (f.sign < 0) != ((f.axis == 1));
        const int order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
        for (int i : order[flip ? 1 : 0]) {
            s.indices.push_back(base + i);
        }
    }
}

// One node of a figure: its parent (-1 for the root), its joint relative to
// the parent's, and its boxes in its own frame.
struct Part {
    int parent;
    float joint[3];
    std::vector<Box> boxes;
};

std::string WriteFigure(const std::vector<Part> &parts, const float mins[3], const float maxs[3]) {
    writtenModel_s m;
    for (int k = 0; k < 3; k++) {
        m.bounds[k] = mins[k];
        m.bounds[3 + k] = maxs[k];
    }
    m.nodes.resize(parts.size());
    for (size_t i = 0; i < parts.size(); i++) {
        if (parts[i].parent >= 0) {
            m.nodes[static_cast<size_t>(parts[i].parent)].children.push_back(static_cast<int>(i));
        }
        writtenSurface_s s;
        s.material = PALETTE_MATERIAL;
        for (const Box &b : parts[i].boxes) {
            AddShadedBox(s, b);
        }
        writtenObject_s o;
        if (!s.vertices.empty()) {
            o.surfaces.push_back(s);
        }
        m.nodes[i].objects.push_back(o);
    }
    return WriteModel(m);
}

// ---- the figures ----

enum FigureNode { N_ROOT, N_TORSO, N_LEG_L, N_LEG_R, N_ARM_L, N_ARM_R, NUM_FIGURE_NODES };

// The grunt: a stocky biped with long clawed arms and a yellow-eyed head.
std::vector<Part> GruntParts() {
    return {
        {-1, {0, 0, 40}, {{{-12, -8, -4}, {12, 8, 6}, C_GRUNT_ARMOUR}}},
        {N_ROOT,
         {0, 0, 6},
         {{{-15, -10, 0}, {15, 10, 30}, C_GRUNT_ARMOUR},
          {{-10, -10, 30}, {10, 8, 46}, C_GRUNT_SKIN},
          {{-7, -11, 38}, {-2, -10, 42}, C_EYE},
          {{2, -11, 38}, {7, -10, 42}, C_EYE},
          {{-5, -12, 31}, {5, -10, 34}, C_BLACK}}},
        {N_ROOT, {-7, 0, 0}, {{{-5, -5, -36}, {5, 5, 0}, C_GRUNT_SKIN}, {{-6, -10, -40}, {6, 6, -36}, C_BLACK}}},
        {N_ROOT, {7, 0, 0}, {{{-5, -5, -36}, {5, 5, 0}, C_GRUNT_SKIN}, {{-6, -10, -40}, {6, 6, -36}, C_BLACK}}},
        {N_TORSO, {-19, 0, 26}, {{{-4, -4, -30}, {4, 4, 2}, C_GRUNT_SKIN}, {{-3, -12, -36}, {3, 0, -28}, C_WHITE}}},
        {N_TORSO, {19, 0, 26}, {{{-4, -4, -30}, {4, 4, 2}, C_GRUNT_SKIN}, {{-3, -12, -36}, {3, 0, -28}, C_WHITE}}},
    };
}

// The spitter: a squat, wide body with a glowing sac on its back and a wide
// mouth it spits from; short legs.
std::vector<Part> SpitterParts() {
    return {
        {-1, {0, 0, 24}, {{{-16, -12, -4}, {16, 12, 6}, C_SPITTER_SKIN}}},
        {N_ROOT,
         {0, 0, 6},
         {{{-20, -14, 0}, {20, 14, 28}, C_SPITTER_SKIN},
          {{-12, 10, 8}, {12, 22, 36}, C_SPITTER_SAC},
          {{-14, -16, 14}, {14, -14, 20}, C_RED},
          {{-10, -15, 22}, {-4, -14, 27}, C_EYE},
          {{4, -15, 22}, {10, -14, 27}, C_EYE}}},
        {N_ROOT, {-10, 0, 0}, {{{-6, -6, -22}, {6, 6, 0}, C_SPITTER_SKIN}, {{-7, -10, -24}, {7, 7, -22}, C_BLACK}}},
        {N_ROOT, {10, 0, 0}, {{{-6, -6, -22}, {6, 6, 0}, C_SPITTER_SKIN}, {{-7, -10, -24}, {7, 7, -22}, C_BLACK}}},
        {N_TORSO, {-23, -4, 20}, {{{-3, -3, -16}, {3, 3, 2}, C_SPITTER_SKIN}}},
        {N_TORSO, {23, -4, 20}, {{{-3, -3, -16}, {3, 3, 2}, C_SPITTER_SKIN}}},
    };
}

// ---- animations ----

// A node's pose offset in one frame: added translation and turns about x
// (pitch, positive tips the top toward -y, the front) and z (yaw).
struct Pose {
    float t[3] = {0, 0, 0};
    float pitch = 0;
    float yaw = 0;
    float roll = 0;
};
using PoseFn = std::function<Pose(int node, float phase, int frame)>;

testAnimR Turn(const Pose &p) {
    // yaw about z, then roll about y, then pitch about x, as one quaternion.
    const float cx = std::cos(p.pitch * 0.5f), sx = std::sin(p.pitch * 0.5f);
    const float cy = std::cos(p.roll * 0.5f), sy = std::sin(p.roll * 0.5f);
    const float cz = std::cos(p.yaw * 0.5f), sz = std::sin(p.yaw * 0.5f);
    // q = qz * qy * qx
    const float qyx[4] = {cy * sx, sy * cx, -sy * sx, cy * cx};
    return testAnimR{cz * qyx[0] - sz * qyx[1], cz * qyx[1] + sz * qyx[0], cz * qyx[2] + sz * qyx[3],
                     cz * qyx[3] - sz * qyx[2]};
}

struct AnimRecipe {
    int id;
    int frames;
    PoseFn pose;
    std::vector<writtenAnimAction_s> actions;
};

writtenAnimBlock_s MakeAnim(const AnimRecipe &recipe, const std::vector<Part> &parts) {
    writtenAnimBlock_s a;
    a.id = static_cast<uint32_t>(recipe.id);
    a.numFrames = static_cast<uint32_t>(recipe.frames);
    const size_t n = parts.size();
    a.translations.resize(n);
    a.rotations.resize(n);
    for (size_t node = 0; node < n; node++) {
        a.indices.push_back({static_cast<int>(node), static_cast<int>(node)});
        const float *j = parts[node].joint;
        a.basePose.push_back(testAnimPose{j[0], j[1], j[2], 0, 0, 0, 1});
        for (int f = 0; f < recipe.frames; f++) {
            const float phase = recipe.frames > 1 ? static_cast<float>(f) / static_cast<float>(recipe.frames) : 0.0f;
            const Pose p = recipe.pose(static_cast<int>(node), phase, f);
            a.translations[node].push_back(testAnimT{j[0] + p.t[0], j[1] + p.t[1], j[2] + p.t[2]});
            a.rotations[node].push_back(Turn(p));
        }
    }
    a.rootYaw.assign(static_cast<size_t>(recipe.frames), 0.0f);
    a.actions = recipe.actions;
    return a;
}

std::string WriteAnims(const std::vector<AnimRecipe> &recipes, const std::vector<Part> &parts) {
    writtenAnimFile_s file;
    for (const AnimRecipe &s : recipes) {
        file.anims.push_back(MakeAnim(s, parts));
    }
    return WriteAnimFile(file);
}

float Deg(float d) { return d * PI / 180.0f; }

// Walking: legs and arms swing in opposition, the root advances step per
// frame toward the model's -y face, which root motion turns into the actor's
// forward.
PoseFn Stride(float swing, float step, float bob) {
    return [=](int node, float phase, int frame) {
        Pose p;
        const float s = std::sin(2 * PI * phase);
        switch (node) {
            case N_ROOT:
                p.t[1] = -step * static_cast<float>(frame);
                p.t[2] = bob * std::fabs(std::cos(2 * PI * phase));
                break;
            case N_LEG_L:
                p.pitch = swing * s;
                break;
            case N_LEG_R:
                p.pitch = -swing * s;
                break;
            case N_ARM_L:
                p.pitch = -0.8f * swing * s;
                break;
            case N_ARM_R:
                p.pitch = 0.8f * swing * s;
                break;
            default:
                break;
        }
        return p;
    };
}

Pose Idle(int node, float phase, int) {
    Pose p;
    const float s = std::sin(2 * PI * phase);
    if (node == N_TORSO) {
        p.t[2] = 1.0f * s;
        p.pitch = Deg(2) * s;
    } else if (node == N_ARM_L || node == N_ARM_R) {
        p.roll = (node == N_ARM_L ? 1.0f : -1.0f) * Deg(6) * (0.5f + 0.5f * s);
    }
    return p;
}

// Both arms wind up, then slash forward around the middle of the animation.
Pose Slash(int node, float phase, int) {
    Pose p;
    const float wind = phase < 0.5f ? phase / 0.5f : 1.0f - (phase - 0.5f) / 0.5f;
    if (node == N_ARM_L || node == N_ARM_R) {
        p.pitch = phase < 0.45f ? -Deg(120) * (phase / 0.45f)
                                : -Deg(120) + Deg(200) * std::fmin(1.0f, (phase - 0.45f) / 0.2f);
        if (phase > 0.75f) {
            p.pitch *= 1.0f - (phase - 0.75f) / 0.25f;
        }
    } else if (node == N_TORSO) {
        p.pitch = Deg(20) * wind;
    }
    return p;
}

// The body rears back, then lunges forward with the mouth open.
Pose Spit(int node, float phase, int) {
    Pose p;
    if (node == N_TORSO) {
        p.pitch = phase < 0.4f ? -Deg(25) * phase / 0.4f : -Deg(25) + Deg(45) * std::fmin(1.0f, (phase - 0.4f) / 0.15f);
        if (phase > 0.7f) {
            p.pitch *= 1.0f - (phase - 0.7f) / 0.3f;
        }
    }
    return p;
}

Pose Pain(int node, float phase, int) {
    Pose p;
    const float k = std::sin(PI * phase);
    if (node == N_TORSO) {
        p.pitch = -Deg(30) * k;
    } else if (node == N_ARM_L || node == N_ARM_R) {
        p.roll = (node == N_ARM_L ? 1.0f : -1.0f) * Deg(50) * k;
    }
    return p;
}

// Falls over: sideways (roll) or backwards (pitch), sinking to the floor.
PoseFn Fall(float pitch, float roll, float restHeight) {
    return [=](int node, float phase, int) {
        Pose p;
        const float k = std::fmin(1.0f, phase * 1.25f);
        const float ease = k * k;
        if (node == N_ROOT) {
            p.pitch = pitch * ease;
            p.roll = roll * ease;
            p.t[2] = -restHeight * ease;
        } else if (node == N_ARM_L || node == N_ARM_R) {
            p.roll = (node == N_ARM_L ? 1.0f : -1.0f) * Deg(70) * ease;
        } else if (node == N_LEG_L || node == N_LEG_R) {
            p.pitch = Deg(20) * ease;
        }
        return p;
    };
}

// A sleeping guard's rise, its activation animation: the first frame, held
// while it sleeps, slumps with the torso bowed and the arms hanging; the last
// stands as the idle does.
PoseFn Wake(int frames) {
    return [=](int node, float, int frame) {
        Pose p;
        const float k = 1.0f - static_cast<float>(frame) / static_cast<float>(frames - 1);
        const float slump = k * k * (3.0f - 2.0f * k);
        if (node == N_ROOT) {
            p.t[2] = -8.0f * slump;
        } else if (node == N_TORSO) {
            p.pitch = Deg(50) * slump;
        } else if (node == N_ARM_L || node == N_ARM_R) {
            p.pitch = -Deg(45) * slump;
        }
        return p;
    };
}

// Spins on the spot while sinking (out) or rising (in).
PoseFn Spin(bool out) {
    return [=](int node, float phase, int) {
        Pose p;
        if (node == N_ROOT) {
            const float k = out ? phase : 1.0f - phase;
            p.yaw = 4 * PI * phase;
            p.t[2] = -20.0f * k;
        }
        return p;
    };
}

writtenAnimAction_s Action(uint32_t type, int frame, float a = 0, float b = 0, float c = 0, float d = 0) {
    writtenAnimAction_s act;
    act.type = type;
    act.frame = static_cast<uint32_t>(frame);
    act.args = {a, b, c, d};
    return act;
}

// Action types: 55 footstep, 248 a sound of the lookup list (index, then
// offset), 900 an effect of the lookup list; 1001 and up the enemies' script
// actions of defs/animActions.txt.
constexpr uint32_t ACT_FOOTSTEP = 55;
constexpr uint32_t ACT_SOUND = 248;
constexpr uint32_t ACT_MELEE = 1001;
constexpr uint32_t ACT_SPIT = 1002;
constexpr uint32_t ACT_FX = 900;

}  // namespace

// Sound lookup numbers (defs/fileLookup.txt) the animations play.
namespace demoSoundLookup {
constexpr float GRUNT_ATTACK = 0;
constexpr float SPITTER_ATTACK = 1;
constexpr float GRUNT_DEATH = 2;
constexpr float SPITTER_DEATH = 3;
}  // namespace demoSoundLookup
// Effect lookup numbers.
namespace demoFxLookup {
constexpr float TELEPORT = 0;
}  // namespace demoFxLookup

namespace {

// The claw's blow (action 1001: reach, then the point it is dealt from, ahead
// and up): the game lands it on a body whose centre is within twice the body's
// radius plus the reach of that point. From the front of the chest with a
// short reach it lands on a player a little further off than the AI swings
// from (ai.meleeRange 96, to the player's middle), about 96 units between
// the two, and not much further: a player who steps back is out of reach.
constexpr float CLAW_REACH = 0.5f;  // x 10.24 units

// The spitter's spit and claw are slow: the AI spits again as soon as a spit
// ends while it faces a target at its range, and claws again while one
// stands within reach, so their lengths set how fast it deals damage.
constexpr int SPITTER_SPIT_FRAMES = 36;
constexpr int SPITTER_CLAW_FRAMES = 28;
constexpr int GRUNT_CLAW_FRAMES = 24;
// A woken guard rises for this many frames before it hunts.
constexpr int WAKE_FRAMES = 16;

std::vector<AnimRecipe> EnemyAnims(bool spitter) {
    using namespace demoAnim;
    const float step = spitter ? 5.0f : 7.0f;
    const float deathSound = spitter ? demoSoundLookup::SPITTER_DEATH : demoSoundLookup::GRUNT_DEATH;
    const int claw = spitter ? SPITTER_CLAW_FRAMES : GRUNT_CLAW_FRAMES;
    const std::vector<writtenAnimAction_s> clawActions = {
        Action(ACT_SOUND, claw * 2 / 7, demoSoundLookup::GRUNT_ATTACK),
        Action(ACT_MELEE, claw * 4 / 7, CLAW_REACH, spitter ? 28.0f : 24.0f, spitter ? 30.0f : 44.0f)};
    std::vector<AnimRecipe> recipes = {
        {IDLE, 16, Idle, {}},
        {WALK, 16, Stride(Deg(28), step, 1.5f), {Action(ACT_FOOTSTEP, 4), Action(ACT_FOOTSTEP, 12)}},
        {RUN, 12, Stride(Deg(40), 2.2f * step, 3.0f), {Action(ACT_FOOTSTEP, 3), Action(ACT_FOOTSTEP, 9)}},
        {MELEE, claw, Slash, clawActions},
        // An AI at claw reach that passes up its attack chance claws from
        // the close-melee list instead; without one it would stand there.
        {CLOSE_MELEE, claw, Slash, clawActions},
        {DEATH, 16, Fall(-Deg(85), 0, spitter ? 16.0f : 30.0f), {Action(ACT_SOUND, 1, deathSound)}},
        {DEATH_ALT, 16, Fall(0, Deg(85), spitter ? 16.0f : 30.0f), {Action(ACT_SOUND, 1, deathSound)}},
        {DEATH_RUNNING, 16, Fall(Deg(85), 0, spitter ? 16.0f : 30.0f), {Action(ACT_SOUND, 1, deathSound)}},
        {PAIN, 8, Pain, {}},
        {WAKE, WAKE_FRAMES, Wake(WAKE_FRAMES), {}},
    };
    if (spitter) {
        recipes.push_back({RANGED,
                           SPITTER_SPIT_FRAMES,
                           Spit,
                           {Action(ACT_SOUND, SPITTER_SPIT_FRAMES * 3 / 14, demoSoundLookup::SPITTER_ATTACK),
                            Action(ACT_SPIT, SPITTER_SPIT_FRAMES / 2, 0.0f, 24.0f, 40.0f, 0.6f)}});
        recipes.push_back({TELEPORT_IN, 12, Spin(false), {Action(ACT_FX, 1, demoFxLookup::TELEPORT)}});
        recipes.push_back({TELEPORT_OUT, 12, Spin(true), {Action(ACT_FX, 1, demoFxLookup::TELEPORT)}});
        recipes.push_back({TELEPORT_OUT_ALT, 12, Spin(true), {Action(ACT_FX, 1, demoFxLookup::TELEPORT)}});
    }
    // Ids ascending, as the file's binary search wants them.
    std::sort(recipes.begin(), recipes.end(), [](const AnimRecipe &a, const AnimRecipe &b) { return a.id < b.id; });
    return recipes;
}

// ---- view weapons ----

enum WeaponNode { W_ROOT, W_BODY, NUM_WEAPON_NODES };

// A pistol held low right: grip, slide and barrel along -y (forward).
std::vector<Part> PistolParts() {
    return {
        {-1, {0, 0, 0}, {}},
        {W_ROOT,
         {0, 0, 0},
         {{{-2, -4, -10}, {2, 4, 0}, C_DARK_METAL},
          {{-2.5f, -18, 0}, {2.5f, 5, 5}, C_METAL},
          {{-1, -20, 1.5f}, {1, -18, 3.5f}, C_BLACK},
          {{-0.5f, -2, 5}, {0.5f, 0, 6}, C_RED}}},
    };
}

// The launcher: a fat tube with a grip and a glowing sight.
std::vector<Part> LauncherParts() {
    return {
        {-1, {0, 0, 0}, {}},
        {W_ROOT,
         {0, 0, 0},
         {{{-5, -30, -2}, {5, 10, 8}, C_DARK_METAL},
          {{-6, -32, -3}, {6, -28, 9}, C_METAL},
          {{-2, -2, -12}, {2, 4, -2}, C_LEATHER},
          {{-1.5f, -10, 8}, {1.5f, -4, 11}, C_SPIRIT}}},
    };
}

std::vector<AnimRecipe> WeaponAnims(float kick) {
    using namespace demoAnim;
    auto bob = [](float amount) {
        return [=](int node, float phase, int) {
            Pose p;
            if (node == W_BODY) {
                p.t[0] = amount * std::sin(2 * PI * phase);
                p.t[2] = 0.5f * amount * std::fabs(std::cos(2 * PI * phase));
            }
            return p;
        };
    };
    auto lift = [](bool up) {
        return [=](int node, float phase, int) {
            Pose p;
            if (node == W_BODY) {
                const float k = up ? 1.0f - phase : phase;
                p.t[2] = -24.0f * k;
                p.pitch = -Deg(40) * k;
            }
            return p;
        };
    };
    auto fire = [=](int node, float phase, int) {
        Pose p;
        if (node == W_BODY) {
            const float k = phase < 0.2f ? phase / 0.2f : 1.0f - (phase - 0.2f) / 0.8f;
            p.t[1] = kick * k;
            p.pitch = -Deg(4 * kick) * k;
        }
        return p;
    };
    return {
        {WEAPON_FIRE, 8, fire, {}},      {WEAPON_IDLE, 30, bob(0.3f), {}},  {WEAPON_WALK, 16, bob(1.2f), {}},
        {WEAPON_RUN, 12, bob(2.4f), {}}, {WEAPON_RAISE, 8, lift(true), {}}, {WEAPON_LOWER, 8, lift(false), {}},
    };
}

// ---- pickups ----

struct PickupModel {
    const char *defName;
    std::vector<Box> boxes;
};

std::vector<PickupModel> PickupModels() {
    return {
        {"armourShard", {{{-7, -2, 0}, {7, 2, 14}, C_ARMOUR_BLUE}, {{-4, -3, 14}, {4, 3, 20}, C_WHITE}}},
        {"ammoPistol", {{{-8, -6, 0}, {8, 6, 6}, C_BRASS}, {{-6, -4, 6}, {6, 4, 10}, C_RED}}},
        {"ammoLauncher", {{{-10, -10, 0}, {10, 10, 8}, C_DARK_METAL}, {{-4, -4, 8}, {4, 4, 12}, C_SPIRIT}}},
        {"weaponPistol",
         {{{-12, -2.5f, 4}, {12, 2.5f, 9}, C_METAL},
          {{4, -2, 0}, {10, 2, 5}, C_DARK_METAL},
          {{-12, -1, 9}, {-10, 1, 12}, C_RED}}},
        {"weaponLauncher",
         {{{-20, -5, 4}, {20, 5, 14}, C_DARK_METAL},
          {{-22, -6, 3}, {-18, 6, 14}, C_METAL},
          {{2, -2, 0}, {6, 2, 4}, C_LEATHER}}},
        {"keyGold",
         {{{-6, -2, 12}, {6, 2, 20}, C_GOLD},
          {{-1.5f, -1.5f, 0}, {1.5f, 1.5f, 12}, C_GOLD},
          {{1.5f, -1, 2}, {5, 1, 5}, C_GOLD}}},
        {"backpack",
         {{{-10, -6, 0}, {10, 6, 16}, C_LEATHER},
          {{-8, -8, 4}, {8, -6, 10}, C_BRASS},
          {{-10, -7, 14}, {10, 7, 18}, C_GRUNT_ARMOUR}}},
        {"spiritOrb",
         {{{-6, -6, 2}, {6, 6, 14}, C_SPIRIT}, {{-8, -2, 6}, {8, 2, 10}, C_WHITE}, {{-2, -8, 6}, {2, 8, 10}, C_WHITE}}},
        {"lifeForce", {{{-5, -5, 0}, {5, 5, 10}, C_LIFE_ORANGE}, {{-2, -2, 10}, {2, 2, 12}, C_EYE}}},
    };
}

mkpakImage Palette() {
    mkpakImage image;
    image.width = 4 * SWATCH;
    image.height = NUM_COLOURS * SWATCH;
    image.rgba.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            uint8_t *p =
                &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
            const uint8_t *c = s_colours[y / SWATCH];
            const float shade = s_shades[x / SWATCH];
            for (int k = 0; k < 3; k++) {
                const float v = static_cast<float>(c[k]) * shade;
                p[k] = static_cast<uint8_t>(v > 255.0f ? 255.0f : v);
            }
            p[3] = 255;
        }
    }
    return image;
}

mkpakFile Text(const std::string &name, const std::string &bytes) {
    return {name, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

}  // namespace

std::vector<mkpakFile> MakeActorModels() {
    std::vector<mkpakFile> files;
    const demoActorKind *grunt = FindDemoActor("demoGrunt");
    const demoActorKind *spitter = FindDemoActor("demoSpitter");
    files.push_back(Text(grunt->model, WriteFigure(GruntParts(), grunt->mins, grunt->maxs)));
    files.push_back(Text(grunt->anim, WriteAnims(EnemyAnims(false), GruntParts())));
    files.push_back(Text(spitter->model, WriteFigure(SpitterParts(), spitter->mins, spitter->maxs)));
    files.push_back(Text(spitter->anim, WriteAnims(EnemyAnims(true), SpitterParts())));

    const float pistolMin[3] = {-3, -20, -10};
    const float pistolMax[3] = {3, 5, 6};
    const float launcherMin[3] = {-6, -32, -12};
    const float launcherMax[3] = {6, 10, 11};
    files.push_back(Text("models/weapons/pistol.bin", WriteFigure(PistolParts(), pistolMin, pistolMax)));
    files.push_back(Text("anims/weapons/pistol.bin", WriteAnims(WeaponAnims(3.0f), PistolParts())));
    files.push_back(Text("models/weapons/launcher.bin", WriteFigure(LauncherParts(), launcherMin, launcherMax)));
    files.push_back(Text("anims/weapons/launcher.bin", WriteAnims(WeaponAnims(6.0f), LauncherParts())));

    for (const PickupModel &p : PickupModels()) {
        const demoActorKind *k = FindDemoActor(p.defName);
        // Drawn from the catalogue's lowest point up: a pickup whose model
        // hovers over its origin has its boxes lifted that far.
        std::vector<Box> boxes = p.boxes;
        for (Box &b : boxes) {
            b.mins[2] += k->mins[2];
            b.maxs[2] += k->mins[2];
        }
        const std::vector<Part> parts = {{-1, {0, 0, 0}, boxes}};
        files.push_back(Text(k->model, WriteFigure(parts, k->mins, k->maxs)));
    }
    return files;
}

namespace {

// White particle pictures; the effects tint them. Alpha falls off from the
// centre: a soft glow, a four-pointed spark and a lumpy smoke puff.
mkpakImage Particle(int size, const std::function<float(float, float)> &alpha) {
    mkpakImage image;
    image.width = size;
    image.height = size;
    image.rgba.resize(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            const float a = std::fmax(0.0f, std::fmin(1.0f, alpha(u, v)));
            uint8_t *p = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(a * 255.0f));
        }
    }
    return image;
}

}  // namespace

std::vector<mkpakPicture> MakeActorTextures() {
    auto glow = [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        return (1.0f - r) * (1.0f - r) * 1.4f;
    };
    auto spark = [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        const float cross = std::fmax(0.0f, 1.0f - std::fabs(u) * 8.0f) + std::fmax(0.0f, 1.0f - std::fabs(v) * 8.0f);
        return (1.0f - r) * (cross + (1.0f - r) * (1.0f - r));
    };
    auto smoke = [](float u, float v) {
        const float a = std::atan2(v, u);
        const float r = std::sqrt(u * u + v * v) * (1.0f + 0.15f * std::sin(5.0f * a) + 0.08f * std::sin(9.0f * a));
        return 0.8f * (1.0f - r * r);
    };
    return {
        {PALETTE_TEXTURE, Palette()},
        {"sprites/glow.png", Particle(32, glow)},
        {"sprites/spark.png", Particle(32, spark)},
        {"sprites/smoke.png", Particle(32, smoke)},
    };
}
