#include "game/view/credits.h"

#include <cstdlib>

#include "game/base/flowEvents.h"
#include "game/base/gameText.h"
#include "game/base/runState.h"
#include "renderer/font.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"

zavCredits credits;

namespace {

constexpr float kTitleScale = 1.2f;
constexpr uint32_t kTitleColor = 0xFFFFFFFF;
constexpr float kRoleScale = 0.85f;
constexpr uint32_t kRoleColor = 0xFFFFFF00;
constexpr float kNameScale = 0.75f;
constexpr uint32_t kNameColor = 0xFFFF0000;
constexpr uint32_t kSecondColor = 0xFFFFFFFF;

// Cheat-menu entries each difficulty unlocks (-1 ends a row).
constexpr int kUnlocks[3][9] = {
    {1, 8, 23, -1},
    {1, 2, 3, -1},
    {0, 1, 2, 3, 4, 8, 10, 23, -1},
};

const zavCreditLine s_lines[zavCredits::NUM_LINES] = {
    {kTitleScale, kTitleColor, "ZAV"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "A first-person action game"},
    {kNameScale, kNameColor, "and the engine it runs on"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kTitleScale, kTitleColor, "Engine framework"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Memory"},
    {kNameScale, kNameColor, "Heaps, zones and statistics"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Strings and containers"},
    {kNameScale, kNameColor, "Strings, arrays, hash lists"},
    {kNameScale, kNameColor, "Linked lists and dictionaries"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Console"},
    {kNameScale, kNameColor, "Commands and variables"},
    {kNameScale, kNameColor, "Key bindings"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Files"},
    {kNameScale, kNameColor, "Packages and search paths"},
    {kNameScale, kNameColor, "Lump and chunk files"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Text parsing"},
    {kNameScale, kNameColor, "Lexer and parser"},
    {kNameScale, kNameColor, "Definition files"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kTitleScale, kTitleColor, "Platform layer"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "System"},
    {kNameScale, kNameColor, "Window, input and timing"},
    {kNameScale, kNameColor, "Logs and fatal errors"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Threads"},
    {kNameScale, kNameColor, "Worker threads and signals"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kTitleScale, kTitleColor, "Rendering interface"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "OpenGL state"},
    {kNameScale, kNameColor, "Textures and render targets"},
    {kNameScale, kNameColor, "Shaders and buffers"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Matrix stacks"},
    {kNameScale, kNameColor, "Model-view and projection"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kTitleScale, kTitleColor, "Render resources"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Images"},
    {kNameScale, kNameColor, "TGA, BMP and PNG readers"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Textures and materials"},
    {kNameScale, kNameColor, "Material files and texture sets"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Models"},
    {kNameScale, kNameColor, "Binary models"},
    {kNameScale, kNameColor, "Render models and morphs"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Fonts and sprites"},
    {kNameScale, kNameColor, "Bitmap fonts"},
    {kNameScale, kNameColor, "Sprite sheets"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Lens flares"},
    {kNameScale, kNameColor, "Sun and effect flares"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Screen drawing"},
    {kNameScale, kNameColor, "Quads, lines and boxes"},
    {kNameScale, kNameColor, "Batched vertices"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kTitleScale, kTitleColor, "Game world"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Game objects"},
    {kNameScale, kNameColor, "Objects, world objects, actors"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Maps"},
    {kNameScale, kNameColor, "Map files and loading"},
    {kNameScale, kNameColor, "Sectors, areas and the grid"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Collision"},
    {kNameScale, kNameColor, "Sector walks and traces"},
    {kNameScale, kNameColor, "Objects and surfaces"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Animation"},
    {kNameScale, kNameColor, "Animation files and states"},
    {kNameScale, kNameColor, "Frame actions"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Effects"},
    {kNameScale, kNameColor, "Particle effects"},
    {kNameScale, kNameColor, "Actor effects and trails"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Camera"},
    {kNameScale, kNameColor, "View tracks"},
    {kNameScale, kNameColor, "Cinematics and these credits"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kTitleScale, kTitleColor, "Scripts"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Script manager"},
    {kNameScale, kNameColor, "Modules, threads and bindings"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Level scripts"},
    {kNameScale, kNameColor, "Events and triggers"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kTitleScale, kTitleColor, "Gameplay"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Play loop"},
    {kNameScale, kNameColor, "Ticks, views and input"},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Player"},
    {kNameScale, kNameColor, "Movement and weapons"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Enemies"},
    {kNameScale, kNameColor, "Behaviour and combat"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Pickups"},
    {kNameScale, kNameColor, "Health, ammunition and keys"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Heads-up display"},
    {kNameScale, kNameColor, "Health, ammunition, messages"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Menus"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Main menu"},
    {kNameScale, kNameColor, "New game, options, quit"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Options"},
    {kNameScale, kNameColor, "Video, sound and controls"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Cheats"},
    {kNameScale, kNameColor, "For those who finished the game"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Sound"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Sound system"},
    {kNameScale, kNameColor, "Sources and buffers"},
    {kNameScale, kNameColor, "Streaming music"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Sound shaders"},
    {kNameScale, kNameColor, "Envelopes and variations"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Environment"},
    {kNameScale, kNameColor, "Ambient sounds and reverb"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Movies"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Movie playback"},
    {kNameScale, kNameColor, "Intro and cutscene movies"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Localisation"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Languages"},
    {kNameScale, kNameColor, "String tables and fonts"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Scene renderer"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "World drawing"},
    {kNameScale, kNameColor, "Static meshes and sectors"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Actors and effects"},
    {kNameScale, kNameColor, "Models, sprites and flares"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Lighting and fog"},
    {kNameScale, kNameColor, "Areas and environments"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Tools"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Converters"},
    {kNameScale, kNameColor, "Models from OBJ files"},
    {kNameScale, kNameColor, "Sprite sheets from images"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Map tools"},
    {kNameScale, kNameColor, "Visibility and exports"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Testing"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Unit tests"},
    {kNameScale, kNameColor, "One executable per test file"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Sanitizers"},
    {kNameScale, kNameColor, "Address and undefined behaviour"},
    {kNameScale, kNameColor, "Threads"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "Fuzzing"},
    {kNameScale, kNameColor, "Every file the game reads"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Continuous integration"},
    {kNameScale, kNameColor, "Every change, every time"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Game design"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Levels"},
    {kNameScale, kNameColor, "Layouts and encounters"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Balance"},
    {kNameScale, kNameColor, "Difficulty settings"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Art"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Models and textures"},
    {kNameScale, kNameColor, "Characters and weapons"},
    {kNameScale, kNameColor, "Worlds and skies"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Effects"},
    {kNameScale, kNameColor, "Sprites and particles"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Audio"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Music"},
    {kNameScale, kNameColor, "Themes and ambiences"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Sound effects"},
    {kNameScale, kNameColor, "Weapons, creatures, worlds"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Quality assurance"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Playtesting"},
    {kNameScale, kNameColor, "Every level, every difficulty"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Bug reports"},
    {kNameScale, kNameColor, "Found, filed and fixed"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Built with"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "SDL2"},
    {kNameScale, kNameColor, "Simple DirectMedia Layer"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "OpenGL"},
    {kNameScale, kNameColor, "Graphics"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "OpenAL Soft"},
    {kNameScale, kNameColor, "Three-dimensional sound"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Ogg Vorbis"},
    {kNameScale, kNameColor, "Music and sound files"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Also built with"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "FFmpeg"},
    {kNameScale, kNameColor, "Movie decoding"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "libpng"},
    {kNameScale, kNameColor, "PNG images"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, "zlib and minizip"},
    {kNameScale, kNameColor, "Compressed packages"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Scripting language"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "AngelScript"},
    {kNameScale, kNameColor, "Game and level scripts"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Test libraries"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "GoogleTest"},
    {kNameScale, kNameColor, "Unit tests"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "Google Benchmark"},
    {kNameScale, kNameColor, "Benchmarks"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Toolchain"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "CMake and Ninja"},
    {kNameScale, kNameColor, "Builds"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "GCC and Clang"},
    {kNameScale, kNameColor, "Compilers and sanitizers"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Operating system"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Debian"},
    {kNameScale, kNameColor, "The universal operating system"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Playtesting"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Demo episode"},
    {kNameScale, kNameColor, "Everyone who played it to the end"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "Special thanks"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "Families and friends"},
    {kNameScale, kNameColor, "For their patience"},
    {kNameScale, kNameColor, ""},
    {kRoleScale, kRoleColor, ""},
    {kRoleScale, kRoleColor, "The community"},
    {kNameScale, kNameColor, "For mods, maps and reports"},
    {kNameScale, kNameColor, ""},
    {kNameScale, kNameColor, ""},
    {kTitleScale, kTitleColor, "And you"},
    {kTitleScale, kTitleColor, ""},
    {kRoleScale, kRoleColor, "The player"},
    {kNameScale, kNameColor, "For playing"},
    {kRoleScale, kRoleColor, ""},
    {kNameScale, kNameColor, ""},
};

uint8_t s_cheatUnlocks[CHEAT_NUM_ENTRIES];

}  // namespace

uint8_t *Cheat_Unlocks(int &count) {
    count = CHEAT_NUM_ENTRIES;
    return s_cheatUnlocks;
}

zavCredits::zavCredits() : cheatUnlocks(Cheat_Unlocks), m_y(), m_bFinished(false) {}

const zavCreditLine &zavCredits::Line(int i) { return s_lines[i]; }

float zavCredits::LineHeight(int i) const {
    const zavFont *font = gameText.BigFont();
    return font ? font->StringHeight(s_lines[i].text, s_lines[i].scale * 0.5f) : 0.0f;
}

void zavCredits::Init() {
    for (int i = 0; i < NUM_LINES; i++) {
        m_y[i] = static_cast<float>(i) * LINE_SPACING + VIRTUAL_HEIGHT;
    }
    // A new roll must be able to finish again.
    m_bFinished = false;

    int difficulty = 1;
    runState.GameVariables().GetInt("g_difficulty", difficulty, 1);
    if (difficulty < 1 || difficulty > 3) {
        return;
    }
    int count = 0;
    uint8_t *unlocks = cheatUnlocks(count);
    if (unlocks == nullptr) {
        return;
    }
    for (const int *entry = kUnlocks[difficulty - 1]; *entry >= 0; entry++) {
        if (*entry < count) {
            unlocks[*entry] = 1;
        }
    }
}

void zavCredits::Tick() {
    for (int i = 0; i < NUM_LINES; i++) {
        const float h = LineHeight(i);
        m_y[i] -= SCROLL_STEP;
        if (m_y[i] < -h) {
            m_y[i] = -h;
            if (i == NUM_LINES - 1 && !m_bFinished) {
                m_bFinished = true;
                flowRequests.creditsFinished = true;
            }
        }
    }
}

void zavCredits::Draw() {
    rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    // Stretched, so the projection is exactly (0, 0, 320, 240).
    zavRenderUtils::SetOrtho2D(true, VIRTUAL_WIDTH, VIRTUAL_HEIGHT);
    for (int i = 0; i < NUM_LINES; i++) {
        if (!(m_y[i] < VIRTUAL_HEIGHT)) {
            continue;
        }
        const float h = LineHeight(i);
        if (m_y[i] > -h) {
            gameText.DrawBigText(s_lines[i].text, VIRTUAL_WIDTH * 0.5f, m_y[i], s_lines[i].scale * 0.5f, true,
                                 s_lines[i].color, kSecondColor);
        }
    }
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
}
