// Achievements on GOG Galaxy, over the service layer of system/socialService.h.
// See system/achievements.h for their use.
#pragma once

#include <string>

#include "platform/achievements.h"
#include "platform/socialService.h"

// A queued report; current and max are -1 for an unlock.
struct zavAchievementRequest {
    std::string id;
    int32_t current = -1;
    int32_t max = -1;
};

// Reports waiting for the service's answer. Holds at most CAPACITY - 1: when
// it is full the oldest report is dropped, so the latest reports survive a
// service that never answers.
class zavAchievementRequestRing {
public:
    static constexpr int CAPACITY = 64;

    // False when the oldest request had to be dropped to make room.
    bool Push(const zavAchievementRequest &request);
    bool Pop(zavAchievementRequest &out);
    int Count() const { return (m_write - m_read + CAPACITY) % CAPACITY; }
    void Clear() { m_read = m_write = 0; }

private:
    int m_write = 0;
    int m_read = 0;
    zavAchievementRequest m_slots[CAPACITY];
};

class zavSocialAchievementsGOG : public zavSocialAchievements {
public:
    bool Init() override;
    void Shutdown() override;
    bool SetAchievement(int index) override;
    bool ClearAchievement(int index) override;
    bool SetAchievementProgress(int index, int current, int max) override;
    bool IsAchievementUnlocked(int index) override;
    const char *GetAchievementTitle(int index) override;

    // The service id of a row, or null outside 0..NUM_ACHIEVEMENTS-1.
    static const char *GetAchievementId(int index);

    bool IsInitialized() const { return m_bInitialised; }
    bool HasListeners() const {
        return m_changeListener != nullptr && m_retrieveListener != nullptr && m_storeListener != nullptr;
    }
    zavAchievementRequestRing &Requests() { return m_requests; }

    class CUserStatsAndAchievementsRetrieveListener
        : public zavSocialSelfRegisteringListener<zavSocialStatsRetrieveListener, SOCIAL_LISTENER_USER_STATS_RETRIEVE> {
    public:
        explicit CUserStatsAndAchievementsRetrieveListener(zavSocialAchievementsGOG *owner) : m_owner(owner) {}
        void OnUserStatsAndAchievementsRetrieveSuccess(zavSocialUserId user) override;
        void OnUserStatsAndAchievementsRetrieveFailure(zavSocialUserId user, unsigned reason) override;

    private:
        zavSocialAchievementsGOG *m_owner;
    };

    class CStatsAndAchievementsStoreListener
        : public zavSocialSelfRegisteringListener<zavSocialStatsStoreListener, SOCIAL_LISTENER_STATS_STORE> {
    public:
        void OnUserStatsAndAchievementsStoreSuccess() override;
        void OnUserStatsAndAchievementsStoreFailure(unsigned reason) override;
    };

    class CAchievementChangeListener : public zavSocialSelfRegisteringListener<zavSocialAchievementChangeListener,
                                                                               SOCIAL_LISTENER_ACHIEVEMENT_CHANGE> {
    public:
        void OnAchievementUnlocked(const char *id) override;
    };

private:
    // Queues a report and asks for the user's stats; normalResult when asked.
    bool Report(const char *where, int index, int current, int max, bool normalResult);
    // Unlocks or sets the progress of every queued report.
    void HandleRequests();

    bool m_bInitialised = false;
    CAchievementChangeListener *m_changeListener = nullptr;
    CUserStatsAndAchievementsRetrieveListener *m_retrieveListener = nullptr;
    CStatsAndAchievementsStoreListener *m_storeListener = nullptr;
    zavAchievementRequestRing m_requests;
    std::string m_title;  // the last title returned, kept past the next service call
};
