#include "game/gameExports.h"

#include <vector>

#include "framework/array.h"
#include "game/actors/pickup.h"
#include "game/actors/puppet.h"
#include "game/gameDefs.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/sector.h"
#include "sound/sound.h"

namespace {

// The reverb follows the pawn's surroundings.
class zavGameSoundPlayer : public zavSoundPlayerSource {
public:
    bool GetPlayerState(zavSoundPlayerState &out) override {
        zavPuppet *pawn = gamePlayer.Pawn();
        if (pawn == nullptr) {
            return false;
        }
        out.movementState = pawn->m_moveState;
        out.effectTimer = gamePlayer.spiritualTime;
        const zavSector *sector = pawn->Sector();
        out.areaEnvironment = sector != nullptr && sector->area != nullptr ? sector->area->AmbientSet() : 0;
        const zavArray<zavEnvironmentInfo> &envs = gameDefs.Environments();
        m_reverbs.resize(envs.Length());
        for (unsigned i = 0; i < envs.Length(); i++) {
            m_reverbs[i] = envs[i].reverbType;
        }
        out.environmentReverbs = m_reverbs.data();
        out.numEnvironments = static_cast<int>(m_reverbs.size());
        return true;
    }

private:
    std::vector<int32_t> m_reverbs;
};

zavGameSoundPlayer s_soundPlayer;

}  // namespace

zavSoundPlayerSource &Game_SoundPlayer() { return s_soundPlayer; }

void Game_KeepClasses() {
    PlayerWeapon_Link();
    Pickups_Link();
}
