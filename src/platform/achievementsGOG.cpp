/*
 * Turns achievement indexes into service names and sends unlocks and progress to the social
 * service in two stages. A report first goes into a small ring and a request for the user's stats
 * is made; the success callback of the retrieve listener then empties the ring and sets and stores
 * each result. Clearing, querying and title lookup skip the ring and ask the service directly.
 * Init has to run before reports can be delivered, since it creates the listener that drains them,
 * while Shutdown deletes the listeners but leaves waiting reports in the ring.
 */
#include "platform/achievementsGOG.h"

#include "platform/system.h"

namespace {

struct zavAchievementRow {
    int32_t index;
    // Serves both as the achievement's name and, for progress reports, as the name of the integer
    // stat.
    const char *id;
};

// Looked up by position, so row order must follow zavAchievementIndex. A row left out at the end
// would have a null id and be refused like a bad index.
const zavAchievementRow s_achievements[NUM_ACHIEVEMENTS] = {
    {0, "ACH_LEGENDARY_WEAPON"}, {1, "ACH_TREASURE_HUNTER"}, {2, "ACH_DEFEAT_BOSS_1"},   {3, "ACH_DEFEAT_BOSS_2"},
    {4, "ACH_DEFEAT_BOSS_3"},    {5, "ACH_KNIFE_ENEMIES"},   {6, "ACH_TRAINING_COURSE"}, {7, "ACH_DEFEAT_BOSS_4"},
};

zavSocialAchievementsGOG s_achievementsGOG;

}  // namespace

zavSocialAchievements *socialAchievements = &s_achievementsGOG;

// Returns false when an old report was dropped to make room; the new one is stored either way.
// Equal indexes mean empty, so one slot stays free and at most CAPACITY - 1 reports wait. With
// m_read 0 and m_write CAPACITY - 1, next is 0: m_read moves to 1, the last slot is filled and
// m_write becomes 0.
bool zavAchievementRequestRing::Push(const zavAchievementRequest &request) {
    bool kept = true;
    const int next = (m_write + 1) % CAPACITY;
    if (next == m_read) {
        // Full: without this the write index would catch up with the read
        // index and every waiting report would read as gone.
        m_read = (m_read + 1) % CAPACITY;
        kept = false;
    }
    m_slots[m_write] = request;
    m_write = next;
    return kept;
}

// Gives the oldest report first. On an empty ring it returns false and leaves out as it was.
bool zavAchievementRequestRing::Pop(zavAchievementRequest &out) {
    if (m_read == m_write) {
        return false;
    }
    out = m_slots[m_read];
    m_read = (m_read + 1) % CAPACITY;
    return true;
}

// Null is the refusal that callers test for: -1 and 8 give null, 7 gives the last row.
const char *zavSocialAchievementsGOG::GetAchievementId(int index) {
    if (index < 0 || index >= NUM_ACHIEVEMENTS) {
        return nullptr;
    }
    return s_achievements[index].id;
}

bool zavSocialAchievementsGOG::Init() {
    return zavSocialGuard(
        "zavSocialAchievementsGOG::Init",
        [this] {
            // A second Init replaces the listeners instead of leaving two registered.
            Shutdown();
            m_changeListener = new CAchievementChangeListener();
            // Gets the owner because its success callback has to call HandleRequests.
            m_retrieveListener = new CUserStatsAndAchievementsRetrieveListener(this);
            m_storeListener = new CStatsAndAchievementsStoreListener();
            // Set only once all three listeners exist.
            m_bInitialised = true;
            return false;
        },
        [this] {
            m_bInitialised = false;
            return false;
        });
}

// Can be repeated: the pointers are nulled after the delete, and deleting null does nothing. Init
// relies on this.
void zavSocialAchievementsGOG::Shutdown() {
    zavSocialGuard(
        "zavSocialAchievementsGOG::Shutdown",
        [this] {
            delete m_changeListener;
            m_changeListener = nullptr;
            delete m_retrieveListener;
            m_retrieveListener = nullptr;
            delete m_storeListener;
            m_storeListener = nullptr;
            m_bInitialised = false;
        },
        [this] {
            m_changeListener = nullptr;
            m_retrieveListener = nullptr;
            m_storeListener = nullptr;
            m_bInitialised = false;
        });
}

// Common path of unlock and progress reports. The index is checked before the cheat mark, so a bad
// index is warned about even with cheats on. normalResult is what the caller gets once the stats
// request has been made; it says nothing yet about the achievement itself.
bool zavSocialAchievementsGOG::Report(const char *where, int index, int current, int max, bool normalResult) {
    const char *id = GetAchievementId(index);
    if (id == nullptr) {
        sys->Warning("%s: bad achievement index %i\n", where, index);
        return false;
    }
    if (CheatsUsed()) {
        return false;
    }
    return zavSocialGuard(
        where,
        [&] {
            zavAchievementRequest request;
            request.id = id;
            request.current = current;
            request.max = max;
            // Queued before the stats are requested, so the answer finds the report in the ring.
            // If the request throws, the report still waits and goes out with the next successful
            // answer.
            if (!m_requests.Push(request)) {
                sys->DPrintf("%s: too many reports waiting; the oldest was dropped\n", where);
            }
            try {
                Social_Stats().RequestUserStatsAndAchievements(SOCIAL_USER_SELF);
            } catch (const zavSocialError &e) {
                sys->Warning("Couldn't retrieve user stats and achievements (error=%s)\n", e.what());
                return false;
            }
            return normalResult;
        },
        // The report stays queued for a later answer.
        [] { return true; });
}

bool zavSocialAchievementsGOG::SetAchievement(int index) {
    // A current of -1 marks a plain unlock; HandleRequests tests for it.
    return Report("zavSocialAchievementsGOG::SetAchievement", index, -1, -1, true);
}

// current must be 0 or more, because HandleRequests takes a negative value for an unlock.
bool zavSocialAchievementsGOG::SetAchievementProgress(int index, int current, int max) {
    return Report("zavSocialAchievementsGOG::SetAchievementProgress", index, current, max, false);
}

// Acts at once and does not look at the cheat mark.
bool zavSocialAchievementsGOG::ClearAchievement(int index) {
    const char *id = GetAchievementId(index);
    if (id == nullptr) {
        sys->Warning("zavSocialAchievementsGOG::ClearAchievement: bad achievement index %i\n", index);
        return false;
    }
    return zavSocialGuard(
        "zavSocialAchievementsGOG::ClearAchievement",
        [id] {
            try {
                Social_Stats().ClearAchievement(id);
            } catch (const zavSocialError &e) {
                sys->Warning("Couldn't clear achievement (error=%s)\n", e.what());
                return false;
            }
            return true;
        },
        [] { return true; });
}

bool zavSocialAchievementsGOG::IsAchievementUnlocked(int index) {
    const char *id = GetAchievementId(index);
    if (id == nullptr) {
        sys->Warning("zavSocialAchievementsGOG::IsAchievementUnlocked: bad achievement index %i\n", index);
        return false;
    }
    return zavSocialGuard(
        "zavSocialAchievementsGOG::IsAchievementUnlocked",
        [id] {
            // Starts as false, the answer for a locked achievement; a service error also gives
            // false, but with a warning.
            bool unlocked = false;
            uint32_t unlockTime = 0;
            try {
                Social_Stats().GetAchievement(id, unlocked, unlockTime, SOCIAL_USER_SELF);
            } catch (const zavSocialError &e) {
                sys->Warning("Couldn't check on achievement (error=%s)\n", e.what());
                return false;
            }
            return unlocked;
        },
        [] { return true; });
}

const char *zavSocialAchievementsGOG::GetAchievementTitle(int index) {
    const char *id = GetAchievementId(index);
    if (id == nullptr) {
        sys->Warning("zavSocialAchievementsGOG::GetAchievementTitle: bad achievement index %i\n", index);
        return nullptr;
    }
    return zavSocialGuard(
        "zavSocialAchievementsGOG::GetAchievementTitle",
        [this, id]() -> const char * {
            const char *title;
            try {
                title = Social_Stats().GetAchievementDisplayName(id);
            } catch (const zavSocialError &e) {
                sys->Warning("Couldn't get achievement title (error=%s)\n", e.what());
                return nullptr;
            }
            // Tested before the copy, since a string can't be assigned from a null pointer.
            if (title == nullptr) {
                return nullptr;
            }
            // The service's text lasts only until its next call.
            m_title = title;
            // Points into m_title, so the caller's text holds only until the next title lookup
            // overwrites it.
            return m_title.c_str();
        },
        []() -> const char * { return nullptr; });
}

// One answer serves all waiting reports: after three quick reports the first answer empties the
// ring, and the later two find nothing to do.
void zavSocialAchievementsGOG::HandleRequests() {
    zavAchievementRequest request;
    while (m_requests.Pop(request)) {
        zavSocialStats &stats = Social_Stats();
        // Points into request, so it is good only until the next Pop.
        const char *id = request.id.c_str();
        bool unlocked = false;
        uint32_t unlockTime = 0;
        stats.GetAchievement(id, unlocked, unlockTime, SOCIAL_USER_SELF);
        // An achievement the user already has needs no second unlock or store, so its report is
        // dropped here.
        if (unlocked) {
            continue;
        }
        if (request.current <= -1) {
            stats.SetAchievement(id);
            stats.StoreStatsAndAchievements();
        } else {
            // The service unlocks the achievement itself when the stat reaches its goal.
            stats.SetStatInt(id, request.current);
            sys->DPrintf("achievement progress for %s: %i/%i\n", id, request.current, request.max);
            stats.StoreStatsAndAchievements();
        }
    }
}

void zavSocialAchievementsGOG::CUserStatsAndAchievementsRetrieveListener::OnUserStatsAndAchievementsRetrieveSuccess(
    zavSocialUserId) {
    zavSocialGuard(
        "zavSocialAchievementsGOG::OnUserStatsAndAchievementsRetrieveSuccess",
        [this] {
            sys->DPrintf("OnUserStatsAndAchievementsRetrieveSuccess called\n");
            // HandleRequests catches nothing itself; an error thrown inside it ends the loop, and
            // reports not yet popped stay in the ring.
            m_owner->HandleRequests();
        },
        [] {});
}

void zavSocialAchievementsGOG::CUserStatsAndAchievementsRetrieveListener::OnUserStatsAndAchievementsRetrieveFailure(
    zavSocialUserId, unsigned reason) {
    // The queued reports stay for the next answer.
    sys->Warning("UserStatsAndAchievementsRetrieve error; reason = %u\n", reason);
}

void zavSocialAchievementsGOG::CStatsAndAchievementsStoreListener::OnUserStatsAndAchievementsStoreSuccess() {
    sys->DPrintf("OnUserStatsAndAchievementsStoreSuccess called\n");
}

void zavSocialAchievementsGOG::CStatsAndAchievementsStoreListener::OnUserStatsAndAchievementsStoreFailure(
    unsigned reason) {
    sys->Warning("UserStatsAndAchievementsStore error; reason = %u\n", reason);
}

void zavSocialAchievementsGOG::CAchievementChangeListener::OnAchievementUnlocked(const char *id) {
    // A null id is printed as empty text, because %s needs a valid string.
    zavSocialGuard(
        "zavSocialAchievementsGOG::OnAchievementUnlocked",
        [id] { sys->DPrintf("Unlocked achievement: %s\n", id != nullptr ? id : ""); }, [] {});
}
