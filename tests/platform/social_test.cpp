/*
 * Drives the global social manager over a scripted fake service and compares the console output,
 * the service's call log and the state left behind. Two tables pair a script, which plants errors,
 * faults or missing interfaces in a new fake, with the outcome expected. Their loops install that
 * fake, run Init, Update and Shutdown, and then put the fixture's own fake back. Manager and
 * achievements are globals that outlive each case, so a case has to shut down before its local
 * service goes out of scope.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/cvar.h"
#include "platform/achievementsGOG.h"
#include "platform/social.h"
#include "platform/socialGOG.h"
#include "socialFakeService.h"

namespace {

using Answer = FakeSocialService::Answer;

// The call log entry for an Init with the default credentials. The credentials test spells out the
// same id and secret, so a changed default has to be changed in both places.
const std::string INIT_CALL =
    "Init 30917264851203948 5f030213a62fc947b3127c89771931a8e790311386513d8e923d07a01ac5568c throw";

// The cast is unchecked: it holds only while the global achievements object is the GOG one.
zavSocialAchievementsGOG &Achievements() { return *static_cast<zavSocialAchievementsGOG *>(socialAchievements); }
zavSocialManager &Manager() { return socialManager; }

class SocialManager : public SocialFixture {};

}  // namespace

TEST_F(SocialManager, OfflineServiceFailsStartUpWithAWarningAndTheGameRunsOn) {
    Social_SetService(nullptr);
    EXPECT_FALSE(socialManager.Init());
    EXPECT_TRUE(Printed("Unable to initialize GoG Galaxy (error=no GOG Galaxy client is available on this platform)\n",
                        ZAV_COLOUR_YELLOW));
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_FALSE(socialManager.IsInitialized());
    // Installing null still leaves a service object to call; it just has no instance, and Init
    // fails with the message above.
    EXPECT_EQ(Social_GetService().GetInstance(), nullptr);
    EXPECT_FALSE(Achievements().IsInitialized());
    Take();

    socialManager.Update();
    // Reports are queued and never answered; the fallback keeps gameplay going.
    EXPECT_TRUE(socialAchievements->SetAchievement(ACHIEVEMENT_TRAINING_COURSE));
    EXPECT_EQ(Achievements().Requests().Count(), 1);
    socialManager.Shutdown();
    // Take was emptied before Update, so this covers the update, the queued report and the
    // shutdown together: none of them prints.
    EXPECT_EQ(Take(), "");
}

// Start-up outcomes over the scripted service.
struct StartCase {
    const char *name;
    std::function<void(FakeSocialService &)> script;
    // Also the expected initialized state of the manager and the achievements, and whether
    // Shutdown prints its line.
    bool result;
    const char *output;  // every console line of Init
    // Can be true for a failed start: when sign-in raises an error, Init returns false but the
    // instance stays, so Update still pumps it once and Shutdown still closes it.
    bool instanceRemains;
    // Differs from instanceRemains only when the registrar is missing: the instance is there but
    // nothing could be registered.
    bool authListener;
    // The exact log of Init, which ends at the step that failed or at the clean-up after it.
    std::vector<std::string> calls;
};

TEST_F(SocialManager, StartUpOutcomes) {
    // Listener 7 is registered before SignIn, the other three only once SignIn has returned
    // without an error. A raised error and a fault end differently: an error in CreateInstance
    // prints a warning and is followed by ResetInstance, while a fault there prints nothing and
    // leaves CreateInstance as the last call.
    const std::vector<StartCase> cases = {
        {"success",
         [](FakeSocialService &) {},
         true,
         "zavSocialManager::Init: Signed into GOG\n",
         true,
         true,
         {"CreateInstance", INIT_CALL, "Register 7", "SignIn", "Register 14", "Register 12", "Register 13"}},
        {"init raises an error",
         [](FakeSocialService &f) { f.errors["Init"] = "bad client"; },
         false,
         "Unable to initialize GoG Galaxy (error=bad client)\n",
         false,
         false,
         {"CreateInstance", INIT_CALL, "ResetInstance"}},
        {"creation raises an error",
         [](FakeSocialService &f) { f.errors["CreateInstance"] = "no client"; },
         false,
         "Unable to initialize GoG Galaxy (error=no client)\n",
         false,
         false,
         {"CreateInstance", "ResetInstance"}},
        {"error manager reports an error",
         [](FakeSocialService &f) { f.lastError = "expired"; },
         false,
         "",
         false,
         false,
         {"CreateInstance", INIT_CALL, "ResetInstance"}},
        {"sign-in raises an error",
         [](FakeSocialService &f) { f.errors["SignIn"] = "no network"; },
         false,
         "Couldn't sign into GoG (error=no network)\n",
         true,
         true,
         {"CreateInstance", INIT_CALL, "Register 7", "SignIn"}},
        {"creation faults",
         [](FakeSocialService &f) { f.faults.insert("CreateInstance"); },
         false,
         "",
         false,
         false,
         {"CreateInstance"}},
        {"no listener registrar",
         [](FakeSocialService &f) { f.registrarMissing = true; },
         false,
         "",
         true,
         false,
         {"CreateInstance", INIT_CALL}},
        {"no user interface",
         [](FakeSocialService &f) { f.userMissing = true; },
         false,
         "",
         true,
         true,
         {"CreateInstance", INIT_CALL, "Register 7"}},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSocialService service;
        Social_SetService(&service);
        // With no answer to deliver, the Update below prints nothing, and the later Take sees only
        // what Shutdown wrote.
        service.signInAnswer = Answer::None;  // the outcome has its own test
        c.script(service);
        EXPECT_EQ(socialManager.Init(), c.result);
        EXPECT_EQ(socialManager.IsInitialized(), c.result);
        EXPECT_EQ(Take(), c.output);
        EXPECT_EQ(service.calls, c.calls);
        EXPECT_EQ(service.GetInstance() != nullptr, c.instanceRemains);
        EXPECT_EQ(Manager().HasAuthListener(), c.authListener);
        // The achievements come up only after a complete start.
        EXPECT_EQ(Achievements().IsInitialized(), c.result);
        EXPECT_EQ(Achievements().HasListeners(), c.result);

        // Whatever remains is pumped by Update and released by Shutdown.
        service.calls.clear();
        socialManager.Update();
        EXPECT_EQ(service.Count("ProcessData"), c.instanceRemains ? 1 : 0);
        socialManager.Shutdown();
        // The line depends on a complete start, not on the instance: after a sign-in error
        // Shutdown is silent, yet the service's Shutdown is still called once.
        EXPECT_EQ(Take(), c.result ? "zavSocialManager::Shutdown: Shutting down GOG\n" : "");
        EXPECT_EQ(service.NumListeners(), 0);
        EXPECT_EQ(service.GetInstance(), nullptr);
        EXPECT_EQ(service.Count("Shutdown"), c.instanceRemains ? 1 : 0);
        EXPECT_FALSE(socialManager.IsInitialized());
        EXPECT_FALSE(Manager().HasAuthListener());
        EXPECT_FALSE(Achievements().IsInitialized());
        // The local service dies at the end of this pass, so the global must stop pointing at it
        // first.
        Social_SetService(&fake);
    }
}

// The sign-in outcome is only logged, inside a later Update.
struct SignInCase {
    const char *name;
    std::function<void(FakeSocialService &)> script;
    const char *output;
    // Zero marks a case that prints nothing, for which the colour check is skipped.
    uint32_t colour;
};

TEST_F(SocialManager, SignInOutcomeArrivesInUpdateOnTheMainThread) {
    const std::vector<SignInCase> cases = {
        {"signed in", [](FakeSocialService &f) { f.persona = "Ann"; },
         "zavSocialManager: Successfully signed in as Ann\n", ZAV_COLOUR_WHITE},
        {"offline", [](FakeSocialService &f) { f.loggedOn = false; }, "zavSocialManager: Running in offline mode\n",
         ZAV_COLOUR_WHITE},
        {"failed",
         [](FakeSocialService &f) {
             f.signInAnswer = Answer::Failure;
             f.signInReason = 3;
         },
         "zavSocialManager: Failed to sign in GOG; reason 3\n", ZAV_COLOUR_YELLOW},
        {"lost", [](FakeSocialService &f) { f.signInAnswer = Answer::Lost; }, "zavSocialManager: Authorization lost\n",
         ZAV_COLOUR_YELLOW},
        {"logged-on query raises an error", [](FakeSocialService &f) { f.errors["IsLoggedOn"] = "stale"; },
         "zavSocialManager: Error occurred during OnAuthSuccess execution, error=stale\n", ZAV_COLOUR_YELLOW},
        {"persona name raises an error", [](FakeSocialService &f) { f.errors["GetPersonaName"] = "gone"; },
         "zavSocialManager: Error occurred during OnAuthSuccess execution, error=gone\n", ZAV_COLOUR_YELLOW},
        {"no friends interface", [](FakeSocialService &f) { f.friendsMissing = true; }, "", 0},
        {"logged-on query faults", [](FakeSocialService &f) { f.faults.insert("IsLoggedOn"); }, "", 0},
    };
    for (const SignInCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSocialService service;
        Social_SetService(&service);
        c.script(service);
        // Init succeeds in every row, even for "failed" and "lost", because the answer to the
        // sign-in request comes later through a callback.
        ASSERT_TRUE(socialManager.Init());
        EXPECT_EQ(Take(), "zavSocialManager::Init: Signed into GOG\n");
        // The answer is still waiting here; only the pump inside Update may run the callback.
        EXPECT_EQ(service.callbacksRun, 0);

        socialManager.Update();
        EXPECT_EQ(service.callbacksRun, 1);
        EXPECT_EQ(service.callbacksOutsideProcessData, 0);
        EXPECT_EQ(service.callbacksOffThread, 0);
        if (c.colour != 0) {
            EXPECT_TRUE(Printed(c.output, c.colour));
        }
        // Compares the whole output, so a line printed in addition to the expected one fails too.
        EXPECT_EQ(Take(), c.output);
        // Only logged: the manager and the achievements stay up.
        EXPECT_TRUE(socialManager.IsInitialized());
        EXPECT_TRUE(Achievements().IsInitialized());

        // A second pump must not deliver the same answer again, so the count stays at 1.
        socialManager.Update();
        EXPECT_EQ(service.callbacksRun, 1);
        socialManager.Shutdown();
        // Drops the shutdown line, which would otherwise show up in the next case's first
        // comparison.
        Take();
        Social_SetService(&fake);
    }
}

TEST_F(SocialManager, ShutdownWithoutInitPrintsNothingAndTwiceIsHarmless) {
    socialManager.Shutdown();
    socialManager.Shutdown();
    EXPECT_EQ(Take(), "");
    // With no instance, Shutdown must not reach the service at all.
    EXPECT_TRUE(fake.calls.empty());

    ASSERT_TRUE(socialManager.Init());
    socialManager.Shutdown();
    socialManager.Shutdown();
    EXPECT_EQ(Take(), "zavSocialManager::Init: Signed into GOG\nzavSocialManager::Shutdown: Shutting down GOG\n");
    EXPECT_EQ(fake.Count("Shutdown"), 1);
}

TEST_F(SocialManager, ShutdownOrderReleasesListenersBeforeTheInstance) {
    ASSERT_TRUE(socialManager.Init());
    // Forgets the start-up calls, so the log compared below holds the shutdown alone.
    fake.calls.clear();
    socialManager.Shutdown();
    // Listeners go in the order they were registered, 7, 14, 12, 13, and all of them before the
    // service's own Shutdown.
    const std::vector<std::string> expected = {"Unregister 7",  "Unregister 14", "Unregister 12",
                                               "Unregister 13", "Shutdown",      "ResetInstance"};
    EXPECT_EQ(fake.calls, expected);
}

TEST_F(SocialManager, FaultsInUpdateAndShutdownFallBack) {
    ASSERT_TRUE(socialManager.Init());
    Take();

    // An error escaping the service during the pump becomes a warning.
    fake.errors["ProcessData"] = "pipe broken";
    socialManager.Update();
    EXPECT_TRUE(Printed("zavSocialManagerGOG::Update: Error occurred (error=pipe broken)\n", ZAV_COLOUR_YELLOW));
    Take();
    // The planted error is removed so that the next Update meets only the fault, which is
    // swallowed without a warning.
    fake.errors.clear();
    fake.faults.insert("ProcessData");
    socialManager.Update();
    EXPECT_EQ(Take(), "");

    // A fault while shutting the instance down still clears the manager.
    fake.faults.insert("Shutdown");
    socialManager.Shutdown();
    EXPECT_FALSE(socialManager.IsInitialized());
    EXPECT_FALSE(Manager().HasAuthListener());
    EXPECT_EQ(Take(), "zavSocialManager::Shutdown: Shutting down GOG\n");
    fake.faults.clear();
    // The Shutdown call faulted, so the test drops the fake's instance itself, after lifting the
    // faults.
    fake.ResetInstance();
}

TEST_F(SocialManager, UpdateWithoutAnInstanceDoesNothing) {
    socialManager.Update();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(Take(), "");
}

TEST_F(SocialManager, CredentialsAreTheGamesOwnUntilSet) {
    EXPECT_FALSE(socialManager.IsOverlayActive());
    const zavSocialCredentials *gog = socialManager.GetAppCredentials();
    EXPECT_EQ(gog->service, SOCIAL_SERVICE_GOG);
    EXPECT_STREQ(gog->clientId, "30917264851203948");
    EXPECT_STREQ(gog->clientSecret, "5f030213a62fc947b3127c89771931a8e790311386513d8e923d07a01ac5568c");

    // Changed credentials are what the service is given.
    socialManager.SetAppCredentials("123", SOCIAL_GOG_CLIENT_SECRET);
    ASSERT_TRUE(socialManager.Init());
    // Entry 0 is CreateInstance and entry 1 the Init call. Searching backwards from position 0 can
    // only match at the start, so this is a prefix test.
    EXPECT_EQ(fake.calls.at(1).rfind("Init 123 5f0c2a9e", 0), 0u) << fake.calls.at(1);
    // The manager is a global, so the defaults are put back for the tests that compare the Init
    // call with them.
    socialManager.SetAppCredentials(SOCIAL_GOG_CLIENT_ID, SOCIAL_GOG_CLIENT_SECRET);
    EXPECT_FALSE(socialManager.IsOverlayActive());
}
