/*
 * Tests the achievements object against a fake service that logs the calls it gets. A report made
 * through SetAchievement or SetAchievementProgress enters a request ring and asks the service for
 * the user's stats; the answer arrives during socialManager.Update, which takes the reports out of
 * the ring, sets what is not yet unlocked and stores it. The store has an answer of its own,
 * delivered by a later Update. The tests share the fake's call log and the captured output, so
 * they empty both between steps and compare exactly what the next step adds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/achievementsGOG.h"
#include "platform/social.h"
#include "socialFakeService.h"

namespace {

using Answer = FakeSocialService::Answer;

// A started service with the program's achievements object up, as after a
// successful start of the social manager.
class Achievements : public SocialFixture {
protected:
    // The sign-in answer is chosen before Init starts the service. Take and the cleared call log
    // then drop what the start printed and called, so a test can compare whole logs with its own
    // traffic.
    void SetUp() override {
        SocialFixture::SetUp();
        fake.signInAnswer = Answer::None;
        ASSERT_TRUE(socialManager.Init());
        Take();
        fake.calls.clear();
    }
    // An unchecked downcast, valid only while socialAchievements points at the GOG class. The
    // tests need it to reach the request ring.
    static zavSocialAchievementsGOG &Object() { return *static_cast<zavSocialAchievementsGOG *>(socialAchievements); }
    // Calls of the service other than the pump.
    std::vector<std::string> StatsCalls() {
        std::vector<std::string> out;
        for (const std::string &c : fake.calls) {
            if (c != "ProcessData") {
                out.push_back(c);
            }
        }
        // Emptying the log here makes each call return just what happened since the one before;
        // the pump entries are dropped with the rest.
        fake.calls.clear();
        return out;
    }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(AchievementTable, EightRowsWithTheirIds) {
    // A nullptr row has no expected text; its id must still exist and differ from the others.
    const char *fixed[] = {"ACH_LEGENDARY_WEAPON", "ACH_TREASURE_HUNTER", nullptr, nullptr, nullptr,
                           "ACH_KNIFE_ENEMIES",    "ACH_TRAINING_COURSE", nullptr};
    std::set<std::string> ids;
    for (int i = 0; i < NUM_ACHIEVEMENTS; i++) {
        const char *id = zavSocialAchievementsGOG::GetAchievementId(i);
        ASSERT_NE(id, nullptr);
        if (fixed[i] != nullptr) {
            EXPECT_STREQ(id, fixed[i]);
        }
        ids.insert(id);
    }
    // Two rows with the same id would fall together in the set and leave fewer than 8.
    EXPECT_EQ(ids.size(), 8u);
    // One step outside either end of the table gives null, not a neighbouring row.
    EXPECT_EQ(zavSocialAchievementsGOG::GetAchievementId(-1), nullptr);
    EXPECT_EQ(zavSocialAchievementsGOG::GetAchievementId(8), nullptr);
}

TEST(AchievementRing, FirstInFirstOutAndTheOldestGoesWhenFull) {
    zavAchievementRequestRing ring;
    zavAchievementRequest r;
    EXPECT_FALSE(ring.Pop(r));
    for (int i = 0; i < 100; i++) {
        zavAchievementRequest in;
        in.id = "A";
        in.current = i;
        in.max = 100;
        // Push still stores a report when the ring is full, but returns false because the oldest
        // had to go. With room for 63, the pushes of 0 to 62 return true; 63 pushes out report 0
        // and the count stays at 63. After all 100 pushes, reports 0 to 36 are gone and the first
        // Pop gives 37.
        EXPECT_EQ(ring.Push(in), i < zavAchievementRequestRing::CAPACITY - 1) << i;
        EXPECT_EQ(ring.Count(), std::min(i + 1, zavAchievementRequestRing::CAPACITY - 1));
    }
    // The latest 63 reports survive, oldest first.
    for (int i = 100 - (zavAchievementRequestRing::CAPACITY - 1); i < 100; i++) {
        ASSERT_TRUE(ring.Pop(r));
        EXPECT_EQ(r.current, i);
        EXPECT_STREQ(r.id.c_str(), "A");
    }
    // Popping an emptied ring fails just as on a new one, and the count comes back to zero.
    EXPECT_FALSE(ring.Pop(r));
    EXPECT_EQ(ring.Count(), 0);
}

TEST_F(Achievements, InitRegistersListenersAndShutdownReleasesThemInTheSameOrder) {
    // An object apart from the program's own, so its registrations can be watched from the first
    // to the last.
    zavSocialAchievementsGOG local;
    // Init reports false even when it worked.
    EXPECT_FALSE(local.Init());
    EXPECT_TRUE(local.IsInitialized());
    EXPECT_TRUE(local.HasListeners());
    EXPECT_EQ(StatsCalls(), (Calls{"Register 14", "Register 12", "Register 13"}));
    local.Shutdown();
    EXPECT_FALSE(local.IsInitialized());
    EXPECT_FALSE(local.HasListeners());
    EXPECT_EQ(StatsCalls(), (Calls{"Unregister 14", "Unregister 12", "Unregister 13"}));

    // Without an instance nothing can register: not initialised.
    fake.ResetInstance();
    // The return value is the same as in the working case above, so only IsInitialized and
    // HasListeners tell the two apart.
    EXPECT_FALSE(local.Init());
    EXPECT_FALSE(local.IsInitialized());
    EXPECT_FALSE(local.HasListeners());
    // Shutdown must also be harmless on an object whose Init did not succeed: no output.
    local.Shutdown();
    EXPECT_EQ(Take(), "");
    fake.CreateInstance();
}

TEST_F(Achievements, UnlockIsQueuedThenSetAndStoredWhenTheStatsArrive) {
    // The call itself only queues the report and asks for the stats. Nothing is set or printed
    // until the answer comes.
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_TRAINING_COURSE));
    EXPECT_EQ(StatsCalls(), Calls{"Request 0"});
    EXPECT_EQ(Object().Requests().Count(), 1);
    EXPECT_EQ(Take(), "");

    // This pump delivers the stats. The handler asks whether the achievement is already unlocked,
    // sets it, starts the store and leaves the ring empty.
    socialManager.Update();
    EXPECT_EQ(StatsCalls(),
              (Calls{"GetAchievement ACH_TRAINING_COURSE 0", "SetAchievement ACH_TRAINING_COURSE", "Store"}));
    EXPECT_EQ(Take(), "OnUserStatsAndAchievementsRetrieveSuccess called\n");
    EXPECT_EQ(Object().Requests().Count(), 0);

    // The store was started inside the previous pump, so its answer needs a second one.
    socialManager.Update();
    EXPECT_TRUE(Printed("Unlocked achievement: ACH_TRAINING_COURSE\n", ZAV_COLOUR_LIGHT_GREY));
    EXPECT_TRUE(Printed("OnUserStatsAndAchievementsStoreSuccess called\n", ZAV_COLOUR_LIGHT_GREY));
    EXPECT_TRUE(socialAchievements->IsAchievementUnlocked(ACHIEVEMENT_TRAINING_COURSE));
    // The fake counts callbacks that come from anywhere but its pump; there must be none.
    EXPECT_EQ(fake.callbacksOutsideProcessData, 0);
}

TEST_F(Achievements, ProgressSetsTheStatAndNeverUnlocksDirectly) {
    // A normal run reports false.
    EXPECT_FALSE(socialAchievements->SetAchievementProgress(ACHIEVEMENT_KNIFE_ENEMIES, 7, 20));
    EXPECT_EQ(StatsCalls(), Calls{"Request 0"});
    socialManager.Update();
    // The service is sent the current value 7 alone; the maximum of 20 shows up only in the
    // printed line.
    EXPECT_EQ(StatsCalls(), (Calls{"GetAchievement ACH_KNIFE_ENEMIES 0", "SetStatInt ACH_KNIFE_ENEMIES 7", "Store"}));
    EXPECT_EQ(Take(),
              "OnUserStatsAndAchievementsRetrieveSuccess called\nachievement progress for ACH_KNIFE_ENEMIES: 7/20\n");
    EXPECT_EQ(fake.stats["ACH_KNIFE_ENEMIES"], 7);
    EXPECT_FALSE(fake.unlocked["ACH_KNIFE_ENEMIES"]);
}

TEST_F(Achievements, AlreadyUnlockedSetsAndStoresNothing) {
    fake.unlocked["ACH_TREASURE_HUNTER"] = true;
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_TREASURE_HUNTER));
    EXPECT_FALSE(socialAchievements->SetAchievementProgress(ACHIEVEMENT_TREASURE_HUNTER, 1, 2));
    socialManager.Update();
    // Both reports still ask for the stats and look the achievement up. Finding it unlocked ends
    // them, so there is no set, no stat and no store.
    EXPECT_EQ(StatsCalls(), (Calls{"Request 0", "Request 0", "GetAchievement ACH_TREASURE_HUNTER 0",
                                   "GetAchievement ACH_TREASURE_HUNTER 0"}));
}

TEST_F(Achievements, SeveralReportsAreHandledByTheFirstAnswer) {
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_LEGENDARY_WEAPON));
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_BOSS_1));
    EXPECT_FALSE(socialAchievements->SetAchievementProgress(ACHIEVEMENT_KNIFE_ENEMIES, 3, 20));
    // Each report sends its own request, even while earlier ones are still unanswered.
    EXPECT_EQ(fake.Count("Request 0"), 3);
    fake.calls.clear();
    socialManager.Update();
    // Three answers: the first takes every report, the others find none.
    EXPECT_EQ(fake.Count("SetAchievement ACH_LEGENDARY_WEAPON"), 1);
    EXPECT_EQ(fake.Count("SetAchievement " + std::string(zavSocialAchievementsGOG::GetAchievementId(2))), 1);
    EXPECT_EQ(fake.Count("SetStatInt ACH_KNIFE_ENEMIES 3"), 1);
    // The store runs once per report handled, not once per answer.
    EXPECT_EQ(fake.Count("Store"), 3);
    int gets = 0;
    for (const std::string &c : fake.calls) {
        // rfind from position 0 matches only at the start of the text. The space after the name
        // keeps calls with longer names, such as GetAchievementDisplayName, out of the count.
        gets += c.rfind("GetAchievement ", 0) == 0;
    }
    EXPECT_EQ(gets, 3);
    int answers = 0;
    for (const auto &line : Lines()) {
        answers += line.second == "OnUserStatsAndAchievementsRetrieveSuccess called\n";
    }
    EXPECT_EQ(answers, 3);
}

TEST_F(Achievements, CheatsRefuseReportsWhileTheGameSaysTheyWereUsed) {
    // On, off again, on twice: each report follows the last word.
    for (const bool used : {true, false, true, true, false}) {
        SCOPED_TRACE(used);
        socialAchievements->SetCheatsUsed(used);
        fake.calls.clear();
        EXPECT_EQ(socialAchievements->SetAchievement(ACHIEVEMENT_BOSS_2), !used);
        // Progress returns false with and without cheats, so its refusal can only be seen in the
        // request and ring counts below.
        EXPECT_FALSE(socialAchievements->SetAchievementProgress(ACHIEVEMENT_KNIFE_ENEMIES, 1, 5));
        EXPECT_EQ(fake.Count("Request 0"), used ? 0 : 2);
        EXPECT_EQ(Object().Requests().Count(), used ? 0 : 2);
        // Clearing and queries have no cheat test.
        EXPECT_TRUE(socialAchievements->ClearAchievement(ACHIEVEMENT_BOSS_2));
        // Nothing pumps the service in this loop, so accepted reports would add to the next
        // round's count if they stayed.
        Object().Requests().Clear();
    }
    socialAchievements->SetCheatsUsed(false);
}

TEST_F(Achievements, FailedAnswersWarnAndKeepTheReports) {
    fake.retrieveAnswer = Answer::Failure;
    fake.retrieveReason = 9;
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_TRAINING_COURSE));
    socialManager.Update();
    EXPECT_TRUE(Printed("UserStatsAndAchievementsRetrieve error; reason = 9\n", ZAV_COLOUR_YELLOW));
    // A failed retrieval takes nothing out of the ring; the report waits for a later answer that
    // succeeds.
    EXPECT_EQ(Object().Requests().Count(), 1);
    Take();

    fake.retrieveAnswer = Answer::Success;
    fake.storeAnswer = Answer::Failure;
    fake.storeReason = 4;
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_TRAINING_COURSE));
    socialManager.Update();
    // Two reports were waiting, the old one and the new. Both leave the ring when the stats
    // arrive, before the store has answered, so a failed store does not bring them back.
    EXPECT_EQ(Object().Requests().Count(), 0);
    // The second queued report finds the achievement set by the first.
    EXPECT_EQ(fake.Count("SetAchievement ACH_TRAINING_COURSE"), 1);
    socialManager.Update();
    EXPECT_TRUE(Printed("UserStatsAndAchievementsStore error; reason = 4\n", ZAV_COLOUR_YELLOW));
}

TEST_F(Achievements, ClearQueryAndTitle) {
    fake.unlocked["ACH_KNIFE_ENEMIES"] = true;
    fake.titles["ACH_KNIFE_ENEMIES"] = "Silent Blade";
    EXPECT_TRUE(socialAchievements->IsAchievementUnlocked(ACHIEVEMENT_KNIFE_ENEMIES));
    const char *title = socialAchievements->GetAchievementTitle(ACHIEVEMENT_KNIFE_ENEMIES);
    ASSERT_NE(title, nullptr);
    // The title outlives the service's own buffer.
    fake.titles["ACH_KNIFE_ENEMIES"] = "Changed";
    socialAchievements->IsAchievementUnlocked(ACHIEVEMENT_KNIFE_ENEMIES);
    EXPECT_STREQ(title, "Silent Blade");

    EXPECT_TRUE(socialAchievements->ClearAchievement(ACHIEVEMENT_KNIFE_ENEMIES));
    EXPECT_FALSE(socialAchievements->IsAchievementUnlocked(ACHIEVEMENT_KNIFE_ENEMIES));
    // Clearing an achievement does not start a store, unlike setting one.
    EXPECT_EQ(fake.Count("Store"), 0);
    // No title was given for this one: the result is null, without a warning.
    EXPECT_EQ(socialAchievements->GetAchievementTitle(ACHIEVEMENT_BOSS_3), nullptr);
    EXPECT_EQ(Take(), "");
}

// Each operation against a service error and a service fault.
struct OperationCase {
    const char *name;
    const char *serviceOp;      // the service call that fails
    std::function<bool()> run;  // the operation; its result as a bool (titles: non-null)
    // Result when the service reports an error.
    bool onError;
    // The exact yellow line that an error prints.
    const char *warning;
    // Result when the service call faults, when there is no stats interface and when there is no
    // instance.
    bool onFault;
};

// An error the service reports gives false and one warning. A fault or an absent service gives a
// silent fallback, true for all but the title, which has no text to return. For progress this
// differs from a normal run, which returns false.
TEST_F(Achievements, ErrorsBecomeWarningsAndFaultsFallBack) {
    const std::vector<OperationCase> cases = {
        {"set", "Request", [] { return socialAchievements->SetAchievement(ACHIEVEMENT_BOSS_4); }, false,
         "Couldn't retrieve user stats and achievements (error=busy)\n", true},
        {"progress", "Request", [] { return socialAchievements->SetAchievementProgress(ACHIEVEMENT_BOSS_4, 1, 2); },
         false, "Couldn't retrieve user stats and achievements (error=busy)\n", true},
        {"clear", "ClearAchievement", [] { return socialAchievements->ClearAchievement(ACHIEVEMENT_BOSS_4); }, false,
         "Couldn't clear achievement (error=busy)\n", true},
        {"query", "GetAchievement", [] { return socialAchievements->IsAchievementUnlocked(ACHIEVEMENT_BOSS_4); }, false,
         "Couldn't check on achievement (error=busy)\n", true},
        {"title", "GetAchievementDisplayName",
         [] { return socialAchievements->GetAchievementTitle(ACHIEVEMENT_BOSS_4) != nullptr; }, false,
         "Couldn't get achievement title (error=busy)\n", false},
    };
    // With a title set, a null result can only come from the failure under test.
    fake.titles[zavSocialAchievementsGOG::GetAchievementId(ACHIEVEMENT_BOSS_4)] = "Boss";
    for (const OperationCase &c : cases) {
        SCOPED_TRACE(c.name);
        fake.errors[c.serviceOp] = "busy";
        EXPECT_EQ(c.run(), c.onError);
        EXPECT_TRUE(Printed(c.warning, ZAV_COLOUR_YELLOW));
        EXPECT_EQ(Lines().size(), 1u);
        Take();
        fake.errors.clear();

        fake.faults.insert(c.serviceOp);
        EXPECT_EQ(c.run(), c.onFault);
        fake.faults.clear();
        // No stats interface, and then no instance at all: the same fallback.
        fake.statsMissing = true;
        EXPECT_EQ(c.run(), c.onFault);
        fake.statsMissing = false;
        fake.ResetInstance();
        EXPECT_EQ(c.run(), c.onFault);
        fake.CreateInstance();
        EXPECT_EQ(Take(), "");
        // The set and progress cases leave reports in the ring; the next case has to start with it
        // empty.
        Object().Requests().Clear();
    }
}

TEST_F(Achievements, ReportsWithoutAServiceStayQueued) {
    // The achievements object stays usable after the manager's shutdown and still takes reports,
    // answering true for both kinds.
    socialManager.Shutdown();
    Take();
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_LEGENDARY_WEAPON));
    EXPECT_TRUE(socialAchievements->SetAchievementProgress(ACHIEVEMENT_KNIFE_ENEMIES, 2, 9));
    EXPECT_EQ(Object().Requests().Count(), 2);
    // With no service to answer, Update must leave the ring alone.
    socialManager.Update();
    EXPECT_EQ(Object().Requests().Count(), 2);
    EXPECT_EQ(Take(), "");
}

TEST_F(Achievements, BadIndexesAreRefusedWithAWarning) {
    // 8 is the first index past the table, the closest wrong value on the upper side.
    for (int index : {-1, 8, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(socialAchievements->SetAchievement(index));
        EXPECT_FALSE(socialAchievements->SetAchievementProgress(index, 1, 2));
        EXPECT_FALSE(socialAchievements->ClearAchievement(index));
        EXPECT_FALSE(socialAchievements->IsAchievementUnlocked(index));
        EXPECT_EQ(socialAchievements->GetAchievementTitle(index), nullptr);
        // One warning from each of the five calls; the one checked below is from the first.
        EXPECT_EQ(Lines().size(), 5u);
        EXPECT_TRUE(
            Printed("zavSocialAchievementsGOG::SetAchievement: bad achievement index " + std::to_string(index) + "\n",
                    ZAV_COLOUR_YELLOW));
        Take();
        // The index is refused before anything reaches the service or the ring.
        EXPECT_TRUE(fake.calls.empty());
        EXPECT_EQ(Object().Requests().Count(), 0);
    }
}

TEST_F(Achievements, AServiceErrorInsideTheAnswerEndsTheCallback) {
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_LEGENDARY_WEAPON));
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_TREASURE_HUNTER));
    fake.errors["SetAchievement"] = "locked";
    fake.retrieveAnswer = Answer::None;
    // Two reports made two pending answers. With both left in, the second would go on to handle
    // the report that has to stay behind.
    fake.pending.resize(1);  // one answer only
    socialManager.Update();
    EXPECT_TRUE(
        Printed("zavSocialAchievementsGOG::OnUserStatsAndAchievementsRetrieveSuccess: Error occurred "
                "(error=locked)\n",
                ZAV_COLOUR_YELLOW));
    // The report being handled is gone; the one behind it waits for the next answer.
    EXPECT_EQ(Object().Requests().Count(), 1);
}

// No report falls back on a body that refuses it.
static_assert(std::is_abstract_v<zavSocialAchievements>);
