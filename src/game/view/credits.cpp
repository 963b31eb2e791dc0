/*
 * Rolls a fixed table of text lines up a 320 x 240 screen and reports once when the last one has
 * gone. Init gives each line its starting height from its index and sets cheat unlock bytes by
 * difficulty, Tick lowers those heights and raises the finish request, and Draw shows the lines
 * whose height lies on the screen. All three share m_y, one height per table line, and both Tick
 * and Draw take a line's size from LineHeight, so they agree on when it is gone. Init must come
 * before the first Tick or Draw and again before each new roll.
 */
#include "game/view/credits.h"

#include <cstdlib>

#include "game/base/flowEvents.h"
#include "game/base/gameText.h"
#include "game/base/runState.h"
#include "renderer/font.h"
#include "renderer/renderUtils.h"
#include "rhi/rhiMatrixStack.h"

// The same object serves every roll, so the heights and the finished flag of one roll stay as they
// were until the next Init.
zavCredits credits;

namespace {

constexpr float TITLE_SCALE = 1.2f;
// Colours hold alpha in the high byte, then blue, green and red, so this is opaque white.
constexpr uint32_t TITLE_COLOR = 0xFFFFFFFF;
constexpr float ROLE_SCALE = 0.85f;
// Alpha, blue and green are full and red is 0: cyan, not the yellow that the digits would mean
// with red first.
constexpr uint32_t ROLE_COLOR = 0xFFFFFF00;
constexpr float NAME_SCALE = 0.75f;
// Full alpha and full blue, with green and red at 0, so names are blue.
constexpr uint32_t NAME_COLOR = 0xFFFF0000;
// Passed to DrawBigText beside the line's own colour, and the same for every line whatever its
// kind.
constexpr uint32_t SECOND_COLOR = 0xFFFFFFFF;

// Cheat-menu entries each difficulty unlocks (-1 ends a row).
constexpr int UNLOCKS[3][9] = {
    {1, 8, 23, -1},
    {1, 2, 3, -1},
    {0, 1, 2, 3, 4, 8, 10, 23, -1},
};

// A line's place in the roll is its index here, so a gap between sections is made of blank
// entries, each as deep as a line of text. The third entry, index 2, starts at 2 * 18 + 240 = 276.
// NUM_LINES must change with the table: too many entries do not compile, while too few would leave
// zeroed ones at the end, with a null text and scale 0 instead of "". The last entry, blank or
// not, is the one whose parking ends the roll.
const zavCreditLine s_lines[zavCredits::NUM_LINES] = {
    {TITLE_SCALE, TITLE_COLOR, "ZAV"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "A first-person action game"},
    {NAME_SCALE, NAME_COLOR, "and the engine it runs on"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Engine framework"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Memory"},
    {NAME_SCALE, NAME_COLOR, "Heaps, zones and statistics"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Strings and containers"},
    {NAME_SCALE, NAME_COLOR, "Strings, arrays, hash lists"},
    {NAME_SCALE, NAME_COLOR, "Linked lists and dictionaries"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Console"},
    {NAME_SCALE, NAME_COLOR, "Commands and variables"},
    {NAME_SCALE, NAME_COLOR, "Key bindings"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Files"},
    {NAME_SCALE, NAME_COLOR, "Packages and search paths"},
    {NAME_SCALE, NAME_COLOR, "Lump and chunk files"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Text parsing"},
    {NAME_SCALE, NAME_COLOR, "Lexer and parser"},
    {NAME_SCALE, NAME_COLOR, "Definition files"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Platform layer"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "System"},
    {NAME_SCALE, NAME_COLOR, "Window, input and timing"},
    {NAME_SCALE, NAME_COLOR, "Logs and fatal errors"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Threads"},
    {NAME_SCALE, NAME_COLOR, "Worker threads and signals"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Rendering interface"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "OpenGL state"},
    {NAME_SCALE, NAME_COLOR, "Textures and render targets"},
    {NAME_SCALE, NAME_COLOR, "Shaders and buffers"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Matrix stacks"},
    {NAME_SCALE, NAME_COLOR, "Model-view and projection"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Render resources"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Images"},
    {NAME_SCALE, NAME_COLOR, "TGA, BMP and PNG readers"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Textures and materials"},
    {NAME_SCALE, NAME_COLOR, "Material files and texture sets"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Models"},
    {NAME_SCALE, NAME_COLOR, "Binary models"},
    {NAME_SCALE, NAME_COLOR, "Render models and morphs"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Fonts and sprites"},
    {NAME_SCALE, NAME_COLOR, "Bitmap fonts"},
    {NAME_SCALE, NAME_COLOR, "Sprite sheets"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Lens flares"},
    {NAME_SCALE, NAME_COLOR, "Sun and effect flares"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Screen drawing"},
    {NAME_SCALE, NAME_COLOR, "Quads, lines and boxes"},
    {NAME_SCALE, NAME_COLOR, "Batched vertices"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Game world"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Game objects"},
    {NAME_SCALE, NAME_COLOR, "Objects, world objects, actors"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Maps"},
    {NAME_SCALE, NAME_COLOR, "Map files and loading"},
    {NAME_SCALE, NAME_COLOR, "Sectors, areas and the grid"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Collision"},
    {NAME_SCALE, NAME_COLOR, "Sector walks and traces"},
    {NAME_SCALE, NAME_COLOR, "Objects and surfaces"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Animation"},
    {NAME_SCALE, NAME_COLOR, "Animation files and states"},
    {NAME_SCALE, NAME_COLOR, "Frame actions"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Effects"},
    {NAME_SCALE, NAME_COLOR, "Particle effects"},
    {NAME_SCALE, NAME_COLOR, "Actor effects and trails"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Camera"},
    {NAME_SCALE, NAME_COLOR, "View tracks"},
    {NAME_SCALE, NAME_COLOR, "Cinematics and these credits"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Scripts"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Script manager"},
    {NAME_SCALE, NAME_COLOR, "Modules, threads and bindings"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Level scripts"},
    {NAME_SCALE, NAME_COLOR, "Events and triggers"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Gameplay"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Play loop"},
    {NAME_SCALE, NAME_COLOR, "Ticks, views and input"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Player"},
    {NAME_SCALE, NAME_COLOR, "Movement and weapons"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Enemies"},
    {NAME_SCALE, NAME_COLOR, "Behaviour and combat"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Pickups"},
    {NAME_SCALE, NAME_COLOR, "Health, ammunition and keys"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Heads-up display"},
    {NAME_SCALE, NAME_COLOR, "Health, ammunition, messages"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Menus"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Main menu"},
    {NAME_SCALE, NAME_COLOR, "New game, options, quit"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Options"},
    {NAME_SCALE, NAME_COLOR, "Video, sound and controls"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Cheats"},
    {NAME_SCALE, NAME_COLOR, "For those who finished the game"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Sound"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Sound system"},
    {NAME_SCALE, NAME_COLOR, "Sources and buffers"},
    {NAME_SCALE, NAME_COLOR, "Streaming music"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Sound shaders"},
    {NAME_SCALE, NAME_COLOR, "Envelopes and variations"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Environment"},
    {NAME_SCALE, NAME_COLOR, "Ambient sounds and reverb"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Movies"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Movie playback"},
    {NAME_SCALE, NAME_COLOR, "Intro and cutscene movies"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Localisation"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Languages"},
    {NAME_SCALE, NAME_COLOR, "String tables and fonts"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Scene renderer"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "World drawing"},
    {NAME_SCALE, NAME_COLOR, "Static meshes and sectors"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Actors and effects"},
    {NAME_SCALE, NAME_COLOR, "Models, sprites and flares"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Lighting and fog"},
    {NAME_SCALE, NAME_COLOR, "Areas and environments"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Tools"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Converters"},
    {NAME_SCALE, NAME_COLOR, "Models from OBJ files"},
    {NAME_SCALE, NAME_COLOR, "Sprite sheets from images"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Map tools"},
    {NAME_SCALE, NAME_COLOR, "Visibility and exports"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Testing"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Unit tests"},
    {NAME_SCALE, NAME_COLOR, "One executable per test file"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Sanitizers"},
    {NAME_SCALE, NAME_COLOR, "Address and undefined behaviour"},
    {NAME_SCALE, NAME_COLOR, "Threads"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Fuzzing"},
    {NAME_SCALE, NAME_COLOR, "Every file the game reads"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Continuous integration"},
    {NAME_SCALE, NAME_COLOR, "Every change, every time"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Game design"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Levels"},
    {NAME_SCALE, NAME_COLOR, "Layouts and encounters"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Balance"},
    {NAME_SCALE, NAME_COLOR, "Difficulty settings"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Art"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Models and textures"},
    {NAME_SCALE, NAME_COLOR, "Characters and weapons"},
    {NAME_SCALE, NAME_COLOR, "Worlds and skies"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Effects"},
    {NAME_SCALE, NAME_COLOR, "Sprites and particles"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Audio"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Music"},
    {NAME_SCALE, NAME_COLOR, "Themes and ambiences"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Sound effects"},
    {NAME_SCALE, NAME_COLOR, "Weapons, creatures, worlds"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Quality assurance"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Playtesting"},
    {NAME_SCALE, NAME_COLOR, "Every level, every difficulty"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Bug reports"},
    {NAME_SCALE, NAME_COLOR, "Found, filed and fixed"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Built with"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "SDL2"},
    {NAME_SCALE, NAME_COLOR, "Simple DirectMedia Layer"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "OpenGL"},
    {NAME_SCALE, NAME_COLOR, "Graphics"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "OpenAL Soft"},
    {NAME_SCALE, NAME_COLOR, "Three-dimensional sound"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Ogg Vorbis"},
    {NAME_SCALE, NAME_COLOR, "Music and sound files"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Also built with"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "FFmpeg"},
    {NAME_SCALE, NAME_COLOR, "Movie decoding"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "libpng"},
    {NAME_SCALE, NAME_COLOR, "PNG images"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "zlib and minizip"},
    {NAME_SCALE, NAME_COLOR, "Compressed packages"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Scripting language"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "AngelScript"},
    {NAME_SCALE, NAME_COLOR, "Game and level scripts"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Test libraries"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "GoogleTest"},
    {NAME_SCALE, NAME_COLOR, "Unit tests"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Google Benchmark"},
    {NAME_SCALE, NAME_COLOR, "Benchmarks"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Toolchain"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "CMake and Ninja"},
    {NAME_SCALE, NAME_COLOR, "Builds"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "GCC and Clang"},
    {NAME_SCALE, NAME_COLOR, "Compilers and sanitizers"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Operating system"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Debian"},
    {NAME_SCALE, NAME_COLOR, "The universal operating system"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Playtesting"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Demo episode"},
    {NAME_SCALE, NAME_COLOR, "Everyone who played it to the end"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "Special thanks"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "Families and friends"},
    {NAME_SCALE, NAME_COLOR, "For their patience"},
    {NAME_SCALE, NAME_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "The community"},
    {NAME_SCALE, NAME_COLOR, "For mods, maps and reports"},
    {NAME_SCALE, NAME_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
    {TITLE_SCALE, TITLE_COLOR, "And you"},
    {TITLE_SCALE, TITLE_COLOR, ""},
    {ROLE_SCALE, ROLE_COLOR, "The player"},
    {NAME_SCALE, NAME_COLOR, "For playing"},
    {ROLE_SCALE, ROLE_COLOR, ""},
    {NAME_SCALE, NAME_COLOR, ""},
};

// Static storage, so every byte is 0 at program start. Init below only ever writes ones here, so
// unlocks from several rolls add up: difficulty 1 and then difficulty 2 leave entries 1, 2, 3, 8
// and 23 set, unless something else clears them.
uint8_t s_cheatUnlocks[CHEAT_NUM_ENTRIES];

}  // namespace

// Hands out the array itself and not a copy, so what a caller writes through the pointer is what
// the next caller reads. Whatever count held before is overwritten; callers must keep their index
// below it.
uint8_t *Cheat_Unlocks(int &count) {
    count = CHEAT_NUM_ENTRIES;
    return s_cheatUnlocks;
}

// The real unlock array is the default source, and cheatUnlocks can be pointed elsewhere before
// Init. The heights start at 0, which is no usable roll: every line would lie at the top edge and
// the last one would park at once or nearly so, hence the need for Init first.
zavCredits::zavCredits() : cheatUnlocks(Cheat_Unlocks), m_y(), m_bFinished(false) {}

// The index is not checked, so the caller must keep it within 0..NUM_LINES-1.
const zavCreditLine &zavCredits::Line(int i) { return s_lines[i]; }

// Measures at half the table's scale because Draw draws at half of it; the two factors must stay
// equal, or lines would vanish before they have left the top or linger after it. Without a font
// the height is 0, so lines then park at 0 instead of above the screen and the roll still ends.
float zavCredits::LineHeight(int i) const {
    const zavFont *font = gameText.BigFont();
    return font ? font->StringHeight(s_lines[i].text, s_lines[i].scale * 0.5f) : 0.0f;
}

// The roll is made ready before the cheats are looked at, so each early return below skips the
// unlocks alone. The unlocks are given when the roll starts, not when it finishes.
void zavCredits::Init() {
    for (int i = 0; i < NUM_LINES; i++) {
        m_y[i] = static_cast<float>(i) * LINE_SPACING + VIRTUAL_HEIGHT;
    }
    // A new roll must be able to finish again.
    m_bFinished = false;

    // Starts as 1, the same value that is passed as the default for a missing variable.
    int difficulty = 1;
    runState.GameVariables().GetInt("g_difficulty", difficulty, 1);
    // The difficulty picks a row of UNLOCKS as difficulty - 1, so only 1 to 3 may pass; 0 or 4
    // would index outside the three rows. Any other value unlocks nothing.
    if (difficulty < 1 || difficulty > 3) {
        return;
    }
    int count = 0;
    // Goes through the pointer and not straight to Cheat_Unlocks, so the array and its count come
    // from the same source.
    uint8_t *unlocks = cheatUnlocks(count);
    if (unlocks == nullptr) {
        return;
    }
    // Runs to the row's -1, which every row needs. Difficulty 1 reads row 0 and sets entries 1, 8
    // and 23. The row for difficulty 3 fills all nine slots with its -1 included, so one more
    // entry there needs a wider table.
    for (const int *entry = UNLOCKS[difficulty - 1]; *entry >= 0; entry++) {
        // Entries past the end of the given array are skipped one by one, not the whole row. With
        // a count of 10 on difficulty 3, entries 0, 1, 2, 3, 4 and 8 are set, and 10 and 23 are
        // left out.
        if (*entry < count) {
            unlocks[*entry] = 1;
        }
    }
}

// Every line moves on every call, also those still far below the screen, so the spacing between
// lines holds until they park. Speed depends on the number of calls and not on elapsed time.
void zavCredits::Tick() {
    for (int i = 0; i < NUM_LINES; i++) {
        // Measured anew each tick and not stored, so the parking place follows the font in use at
        // that moment.
        const float h = LineHeight(i);
        // Starting heights are whole numbers and the step is a quarter, both exact in a float, so
        // thousands of subtractions add no rounding drift.
        m_y[i] -= SCROLL_STEP;
        // The test is strict, so a line parks one tick after it has fully left. With a height of
        // 10 it reaches -10, stays there for that tick, and on the next goes to -10.25 and is set
        // back to -10. A parked line repeats this each tick, which keeps its height from falling
        // without end.
        if (m_y[i] < -h) {
            m_y[i] = -h;
            // The parked last line passes the height test again on every later tick; the flag
            // makes the request go out once per roll. Init clears the flag, which arms it again.
            if (i == NUM_LINES - 1 && !m_bFinished) {
                m_bFinished = true;
                // A request left in shared state for its reader to act on; this code raises it and
                // does not lower it, not even when a new roll starts.
                flowRequests.creditsFinished = true;
            }
        }
    }
}

// Changes no roll state, so it may be called any number of times between ticks. Both matrices are
// pushed before the projection is set, so the caller's own come back at the end.
void zavCredits::Draw() {
    rhiMatrixStack.PushIdentity(RHI_MATRIX_MODELVIEW);
    rhiMatrixStack.PushIdentity(RHI_MATRIX_PROJECTION);
    // Stretched, so the projection is exactly (0, 0, 320, 240).
    zavRenderUtils::SetOrtho2D(true, VIRTUAL_WIDTH, VIRTUAL_HEIGHT);
    for (int i = 0; i < NUM_LINES; i++) {
        // Lines at or below the bottom edge are skipped before their text is measured, which
        // spares the font work for most of the table early in the roll. A line at exactly 240 is
        // still off screen; after one tick, at 239.75, it is drawn.
        if (!(m_y[i] < VIRTUAL_HEIGHT)) {
            continue;
        }
        const float h = LineHeight(i);
        // Strictly greater, because a parked line sits at exactly minus its height and must not be
        // drawn. This relies on LineHeight giving the same value here as in Tick.
        if (m_y[i] > -h) {
            // The x given is 160, the middle of the virtual screen, and y is the line's height as
            // Tick left it. The scale is halved just as in LineHeight.
            gameText.DrawBigText(s_lines[i].text, VIRTUAL_WIDTH * 0.5f, m_y[i], s_lines[i].scale * 0.5f, true,
                                 s_lines[i].color, SECOND_COLOR);
        }
    }
    // These two pops match the two pushes at the top. Any early return added between them would
    // leave both stacks one matrix deeper on each call.
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_PROJECTION);
    rhiMatrixStack.PopMatrixMode(RHI_MATRIX_MODELVIEW);
}
