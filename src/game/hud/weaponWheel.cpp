// The weapon wheel: the owned weapons' icons on an upright ellipse, turning
// smoothly to the weapon being chosen.
#include <cmath>

#include "game/hud/hud.h"
#include "renderer/renderResources.h"
#include "renderer/renderUtils.h"

namespace {

// Lays the owned weapons out as a packed list of positions and turns that list around an ellipse
// until the chosen one is in front. Init sizes the tables, Prepare rebuilds the list and the
// selection, Turn eases the angle toward it, and Draw places the icons from currentPosition and
// accumulatedTurn. PrepareTurn has to run before Prepare stores a new choice, since it takes the
// old selection as the turn's start.
constexpr float TWO_PI = 6.28318530717959f;
constexpr float PI = 3.14159265358979f;
// A turn settles once less than this is left.
constexpr float SETTLE_ANGLE = 0.01f;

}  // namespace

void zavHudWeaponWheel::Init(int weaponCount) {
    centreX = centreY = 0.0f;
    selectedPosition = 0;
    ownedCount = 0;
    currentPosition = 0;
    currentAngle = targetAngle = remainingTurn = turnStep = accumulatedTurn = 0.0f;
    turnDivisor = 8.0f;
    horizontalRadius = 8.0f;
    verticalRadius = 96.0f;
    slotCount = weaponCount > 0 ? weaponCount : 0;
    // Zero without slots, which Turn tests for before stepping by this angle.
    anglePerSlot = slotCount > 0 ? TWO_PI / static_cast<float>(slotCount) : 0.0f;
    direction = 0;
    images.Reset();
    images.Resize(static_cast<unsigned>(slotCount));
    positionMap.Reset();
    positionMap.Resize(static_cast<unsigned>(slotCount));
    for (int32_t &weapon : positionMap) {
        // 0 is a valid weapon index, so an empty position holds -1.
        weapon = -1;
    }
}

void zavHudWeaponWheel::PrepareTurn(int dir) {
    currentAngle = targetAngle;
    // Any nonzero dir, a negative one too, means turning toward rising positions.
    direction = dir != 0 ? 1 : 0;
    currentPosition = selectedPosition;
    turnStep = 0.0f;
    accumulatedTurn = 0.0f;
}

void zavHudWeaponWheel::Turn() {
    targetAngle = static_cast<float>(selectedPosition) * anglePerSlot;
    // The list wraps after the owned weapons, not after the slots: with 8 slots and 4 owned, a
    // full turn is half of TWO_PI.
    const float fullTurn = static_cast<float>(ownedCount) * anglePerSlot;
    if (targetAngle != currentAngle) {
        // With a zero fullTurn the loops below would never end.
        if (!(fullTurn > 0.0f)) {
            // Nothing owned: no way round the wheel, so no turn.
            currentAngle = targetAngle;
            currentPosition = selectedPosition;
            turnStep = 0.0f;
            accumulatedTurn = 0.0f;
        } else {
            remainingTurn = targetAngle - currentAngle;
            // Adding or taking full turns forces the sign to match the direction. With 8 slots and
            // 4 owned, going from position 0 to 3 is +2.36, or -0.79 when turning backward.
            if (direction == 1) {
                while (remainingTurn < 0.0f) {
                    remainingTurn += fullTurn;
                }
            } else {
                while (remainingTurn > 0.0f) {
                    remainingTurn -= fullTurn;
                }
            }
            // Each call covers a fixed share of what is left, an eighth after Init, so the turn
            // slows as it nears the target and needs the snap below to finish.
            turnStep = remainingTurn / turnDivisor;
            currentAngle += turnStep;
            accumulatedTurn += turnStep;
            if (currentAngle > fullTurn) {
                currentAngle -= fullTurn;
            }
            if (currentAngle < 0.0f) {
                currentAngle += fullTurn;
            }
            if (std::fabs(remainingTurn) < SETTLE_ANGLE) {
                currentAngle = targetAngle;
                currentPosition = selectedPosition;
                turnStep = 0.0f;
                accumulatedTurn = 0.0f;
            }
        }
    }
    if (!(anglePerSlot > 0.0f) || ownedCount <= 0) {
        return;
    }
    // Whole slots move from accumulatedTurn into currentPosition, and the remainder stays as the
    // offset Draw uses. Both change together, so the icons don't jump at the handover.
    while (accumulatedTurn >= anglePerSlot) {
        currentPosition += 1;
        if (currentPosition >= ownedCount) {
            currentPosition = 0;
        }
        accumulatedTurn -= anglePerSlot;
    }
    while (accumulatedTurn <= -anglePerSlot) {
        currentPosition -= 1;
        if (currentPosition < 0) {
            currentPosition = ownedCount - 1;
        }
        accumulatedTurn += anglePerSlot;
    }
}

void zavHudWeaponWheel::Prepare(int chosenWeapon, int numSlots, const zavArray<bool> &owned, float cx, float cy) {
    const int mapLength = static_cast<int>(positionMap.Length());
    const int clear = numSlots < mapLength ? numSlots : mapLength;
    for (int i = 0; i < clear; i++) {
        positionMap[static_cast<unsigned>(i)] = -1;
    }
    int taken = 0;
    selectedPosition = 0;
    const int weapons = static_cast<int>(owned.Length()) < mapLength ? static_cast<int>(owned.Length()) : mapLength;
    for (int w = 0; w < weapons; w++) {
        if (!owned[static_cast<unsigned>(w)]) {
            continue;
        }
        if (w == chosenWeapon) {
            selectedPosition = taken;
        }
        // Owned weapons are packed without gaps: owning 0, 2 and 5 with 5 chosen gives positions
        // 0, 1 and 2 and selects position 2. A chosen weapon that isn't owned leaves position 0
        // selected.
        positionMap[static_cast<unsigned>(taken++)] = w;
    }
    centreX = cx;
    centreY = cy;
    ownedCount = taken;
}

void zavHudWeaponWheel::Draw(int gameTicks) {
    const int mapLength = static_cast<int>(positionMap.Length());
    if (ownedCount <= 0 || slotCount <= 0) {
        return;
    }
    int p = currentPosition;
    // Steps back half the slots, so that the loop below reaches currentPosition at the front. With
    // 8 slots, i = 4 gives an angle of TWO_PI, where the cosine is 1. With fewer weapons than
    // slots, icons repeat around the wheel.
    for (int k = 0; k < slotCount / 2; k++) {
        p -= 1;
        if (p < 0) {
            p += ownedCount;
        }
    }
    for (int i = 0; i < slotCount; i++) {
        const float a = static_cast<float>(i) * TWO_PI / static_cast<float>(slotCount) + PI - accumulatedTurn;
        const int w = p >= 0 && p < mapLength ? positionMap[static_cast<unsigned>(p)] : -1;
        if (w < 0 || w >= static_cast<int>(images.Length())) {
            continue;
        }
        const zavTexture *tex = images[static_cast<unsigned>(w)].Get();
        if (tex == nullptr) {
            tex = renderResources.defaultTexture.Get();
        }
        const float c = std::cos(a);
        const float x = centreX + horizontalRadius * c;
        const float y = centreY + verticalRadius * std::sin(a);
        // Runs from 1 at the back to 255 at the front and serves as the icon's alpha.
        const float depth = 127.0f * c + 128.0f;
        if (depth > 0.0f && tex != nullptr) {
            const float scale = 0.4f * c + 0.6f;
            float width = static_cast<float>(tex->OrigWidth()) * 0.75f * scale;
            float height = static_cast<float>(tex->OrigHeight()) * 0.75f * scale;
            if (width <= 0.0f) {
                width = static_cast<float>(tex->OrigWidth());
            }
            if (height <= 0.0f) {
                height = static_cast<float>(tex->OrigHeight());
            }
            uint8_t grey;
            if (p == selectedPosition) {
                // Pulses between 129 and 255, above the 127 the other icons can reach, so the
                // selection stands out even while still turning in.
                grey = static_cast<uint8_t>(static_cast<int>(192.0f + 63.0f * std::cos(gameTicks * 0.25f)));
            } else {
                grey = static_cast<uint8_t>(static_cast<int>(depth) / 2);
            }
            zavTexture::Bind(tex);
            zavRenderUtils::DrawQuad(0.0f, 0.0f, 1.0f, 1.0f, x, y, width, height, grey, grey, grey,
                                     static_cast<uint8_t>(static_cast<int>(depth)));
        }
        p += 1;
        if (p > ownedCount - 1) {
            p = 0;
        }
    }
}
