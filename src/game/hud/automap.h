// zavAutomap: the map overlay of a running level. It marks the sectors
// around the player as explored (also in the level's persistent record, so
// save games keep the explored map) and, while open, draws the outlines of
// the explored sectors from straight above the player, turned with the
// player's view, with a chevron for the player, chevrons for other objects
// under the "mapall" or "showenemies" cheats, and a compass.
//
//   automap.Tick();                      // every play tick: marking, fade
//   automap.Zoom(cmd.buttons);           // the player's zoom (a HUD event), BC_MAPZOOMIN/OUT
//   automap.Draw();                      // after the HUD; nothing unless visible
//   automap.ToggleCommand();             // the "automap" console command
//
// It reads the game state, the pawn, the loaded map's persistent record
// (hubManager), the camera's cinematic state (in levelState) and the play
// loop's view itself. The cinematics close it and open it again. Main thread
// only.
#pragma once

#include <cstdint>

class zavRenderView;
class zavWorldObject;
struct zavArea;

// The area byte that holds the automap colour (0 to 10).
uint8_t Automap_AreaColor(const zavArea &area);

class zavAutomap {
public:
    static constexpr float MIN_HEIGHT = 2048.0f;
    static constexpr float MAX_HEIGHT = 32768.0f;
    static constexpr float ZOOM_STEP = 128.0f;
    static constexpr float FADE_STEP = 0.025f;
    // Sectors whose three corners are all this far (squared, horizontally)
    // from the view point end the marking flood: 819.2 squared.
    static constexpr float MARK_RANGE_SQ = 671088.56f;
    // Spawn record flag (first flags word) that keeps an actor off the map.
    static constexpr uint32_t SPAWN_NOT_ON_MAP = 0x100000;

    zavAutomap() = default;

    // Marking, then visibility and fade.
    void Tick();
    // Only while visible and with a play view.
    void Draw();
    // While open: BC_MAPZOOMIN lowers, BC_MAPZOOMOUT raises the camera by
    // 128, each kept within MIN_HEIGHT..MAX_HEIGHT.
    void Zoom(uint32_t buttons);
    // The "automap" command: toggles open only in a level and outside a
    // cinematic. Whether it toggled.
    bool ToggleCommand();

    // Whether it is open is the level's state (levelState), which the
    // cinematics close and open again when they end.
    bool IsOpen() const;
    void SetOpen(bool open);
    bool IsVisible() const { return m_bVisible; }
    bool MapAll() const { return m_bMapAll; }
    void SetMapAll(bool on) { m_bMapAll = on; }
    bool ShowEnemies() const { return m_bShowEnemies; }
    void SetShowEnemies(bool on) { m_bShowEnemies = on; }
    float Height() const { return m_height; }
    float Fade() const { return m_fade; }

    // Forgets the sector the marking last started from, so the next tick
    // marks again; for a level start (a reloaded map may reuse the address).
    static void ResetMarking();
    // The sector marking of one tick (the first step of Tick), measured
    // from the pawn's own place.
    static void MarkSectors(zavWorldObject *puppet);

private:
    void DrawSectors(const zavRenderView &playView, const zavRenderView &mapView);
    void DrawObjectMarkers();
    void DrawCompass(float yaw);

    bool m_bVisible = false;
    bool m_bMapAll = false;
    bool m_bShowEnemies = false;
    float m_height = MIN_HEIGHT;
    float m_fade = 0.0f;
};

// The running level's automap.
extern zavAutomap automap;
