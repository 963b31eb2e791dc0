// An explicit fake of the achievements for tests that put their own in
// `socialAchievements`: no service, so every report is refused and nothing is
// unlocked. Tests derive from it and override only what they record.
#pragma once

#include "platform/achievements.h"

class zavFakeAchievements : public zavSocialAchievements {
public:
    bool Init() override { return false; }
    void Shutdown() override {}
    bool SetAchievement(int) override { return false; }
    bool ClearAchievement(int) override { return false; }
    bool SetAchievementProgress(int, int, int) override { return false; }
    bool IsAchievementUnlocked(int) override { return false; }
    const char *GetAchievementTitle(int) override { return nullptr; }
};
