// Achievements: gameplay reports an achievement by its index in a fixed table
// of eight, or progress towards one; the report is queued, the user's stats
// are requested from the social service, and when the service answers (inside
// the social manager's Update) the achievement is unlocked or its progress
// stat set, and the stats stored. Reports are refused while the game says
// cheats were used (SetCheatsUsed: the game's run state tells it each change).
//
// One static zavSocialAchievementsGOG is reached through `socialAchievements`;
// the social manager initialises it after the service started and shuts it
// down with itself.
//
//   socialAchievements->SetAchievement(ACHIEVEMENT_TRAINING_COURSE);
//   socialAchievements->SetAchievementProgress(ACHIEVEMENT_KNIFE_ENEMIES, 7, 20);
//   socialAchievements->SetCheatsUsed(true);   // the game's cheat mark
#pragma once

// Rows of the achievement table (valid indexes 0 to 7).
enum zavAchievementIndex : int {
    ACHIEVEMENT_LEGENDARY_WEAPON = 0,
    ACHIEVEMENT_TREASURE_HUNTER = 1,
    ACHIEVEMENT_BOSS_1 = 2,
    ACHIEVEMENT_BOSS_2 = 3,
    ACHIEVEMENT_BOSS_3 = 4,
    ACHIEVEMENT_KNIFE_ENEMIES = 5,
    ACHIEVEMENT_TRAINING_COURSE = 6,
    ACHIEVEMENT_BOSS_4 = 7,
    NUM_ACHIEVEMENTS = 8,
};

class zavSocialAchievements {
public:
    virtual ~zavSocialAchievements() = default;
    // False when the service could not be reached.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    // False when the report is refused (bad index, cheats on, no service).
    virtual bool SetAchievement(int index) = 0;
    virtual bool ClearAchievement(int index) = 0;
    virtual bool SetAchievementProgress(int index, int current, int max) = 0;
    virtual bool IsAchievementUnlocked(int index) = 0;
    // Null for an index outside the table.
    virtual const char *GetAchievementTitle(int index) = 0;

    // What the game last said of cheats; false at start.
    bool CheatsUsed() const { return m_bCheatsUsed; }
    void SetCheatsUsed(bool used) { m_bCheatsUsed = used; }

private:
    bool m_bCheatsUsed = false;
};

extern zavSocialAchievements *socialAchievements;
