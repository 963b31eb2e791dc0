// The running level's tick counter and view.
#include "game/base/levelState.h"

ZAV_RUN_OBJECT(zavLevelState, levelState);

void zavLevelState::UpdateViewAligned() {
    m_viewAligned[0] = m_renderView.orientation;
    m_viewAligned[1] = m_renderView.yawMatrix;
}
