// A scripted social service for tests: records every call, answers sign-in,
// stats requests and stores with the callbacks a test chooses (delivered only
// from ProcessData), and raises errors or faults on the operations a test
// names. Also a fixture that captures the console lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/cvar.h"
#include "platform/achievementsGOG.h"
#include "platform/sdl/systemSDL.h"
#include "platform/social.h"
#include "platform/socialService.h"

// Each service call is written to a log and then checked against the scripted faults and errors,
// so a call that throws is still recorded but has no further effect. Calls that get an answer put
// a closure in a queue instead of calling back at once; the next ProcessData runs the queue, and
// each closure hands the outcome to the listeners registered under its type at that moment. One
// object plays every interface, so the accessors return the object itself, or null where a test
// wants a part absent.
class FakeSocialService : public zavSocialService,
                          public zavSocialInstance,
                          public zavSocialUser,
                          public zavSocialFriends,
                          public zavSocialStats,
                          public zavSocialListenerRegistrar {
public:
    // None queues no callback, as when the service never answers. Lost has its own callback for
    // sign-in alone: a stats request or a store set to Lost reports a failure with its reason.
    enum class Answer { Success, Failure, Lost, None };

    // --- Script ---
    std::set<std::string> faults;               // operations that fault
    // Keys here and in faults are the first word of the recorded call, not the method's name:
    // "Store" for StoreStatsAndAchievements, "Request" for a stats request. An operation named in
    // both sets faults, since faults are looked up first.
    std::map<std::string, std::string> errors;  // operations that raise an error, with its message
    std::string lastError;                      // reported by GetLastError after Init when not empty
    bool userMissing = false, friendsMissing = false, statsMissing = false, registrarMissing = false;
    Answer signInAnswer = Answer::Success;
    unsigned signInReason = 0;
    bool loggedOn = true;
    std::string persona = "Tester";
    Answer retrieveAnswer = Answer::Success;
    unsigned retrieveReason = 0;
    Answer storeAnswer = Answer::Success;
    unsigned storeReason = 0;
    std::map<std::string, bool> unlocked;
    std::map<std::string, int> stats;
    std::map<std::string, std::string> titles;

    // --- What happened ---
    std::vector<std::string> calls;
    // Not owned. A listener registered twice under a type is held twice and called twice.
    std::map<int, std::vector<zavSocialListener *>> listeners;
    // Run in the order queued. The closures hold a pointer to this object, so they must not
    // outlive it.
    std::deque<std::function<void()>> pending;
    int callbacksRun = 0;
    int callbacksOffThread = 0;
    bool inProcessData = false;
    int callbacksOutsideProcessData = 0;
    // The thread that constructs the fake counts as the main one; callbacks on another thread add
    // to callbacksOffThread.
    std::thread::id mainThread = std::this_thread::get_id();

    // Compares the whole recorded text, arguments included: after SetStatInt("kills", 3),
    // Count("SetStatInt kills 3") is 1 and Count("SetStatInt") is 0.
    int Count(const std::string &call) const {
        int n = 0;
        for (const std::string &c : calls) {
            n += c == call;
        }
        return n;
    }
    int NumListeners() const {
        int n = 0;
        for (const auto &entry : listeners) {
            n += static_cast<int>(entry.second.size());
        }
        return n;
    }
    // Lines up a sign-in outcome (as the service does some time after SignIn).
    void QueueSignIn(Answer answer, unsigned reason = 0) {
        // The answer and reason are copied now, so a test may change the script afterwards without
        // altering an outcome already queued.
        pending.push_back([this, answer, reason] {
            Dispatch<zavSocialAuthListener>(SOCIAL_LISTENER_AUTH, [&](zavSocialAuthListener *l) {
                if (answer == Answer::Success) {
                    l->OnAuthSuccess();
                } else if (answer == Answer::Failure) {
                    l->OnAuthFailure(reason);
                } else if (answer == Answer::Lost) {
                    l->OnAuthLost();
                }
            });
        });
    }

    // --- zavSocialService ---
    void CreateInstance() override {
        // May throw, and then the instance stays uncreated and GetInstance goes on returning null.
        Call("CreateInstance");
        m_bCreated = true;
    }
    zavSocialInstance *GetInstance() override { return m_bCreated ? this : nullptr; }
    void ResetInstance() override {
        // Recorded directly and not through Call, so a scripted fault or error cannot stop the
        // reset.
        calls.push_back("ResetInstance");
        m_bCreated = false;
    }
    const char *GetLastError() override { return m_bLastErrorSet ? lastError.c_str() : nullptr; }

    // --- zavSocialInstance ---
    void Init(const char *clientId, const char *clientSecret, bool throwErrors) override {
        Call(std::string("Init ") + clientId + " " + clientSecret + (throwErrors ? " throw" : ""));
        // Reached only when Init did not throw. The flag holds until the next Init that gets this
        // far, even across ResetInstance.
        m_bLastErrorSet = !lastError.empty();
    }
    void Shutdown() override { Call("Shutdown"); }
    zavSocialUser *User() override { return userMissing ? nullptr : this; }
    zavSocialFriends *Friends() override { return friendsMissing ? nullptr : this; }
    zavSocialStats *Stats() override { return statsMissing ? nullptr : this; }
    zavSocialListenerRegistrar *ListenerRegistrar() override { return registrarMissing ? nullptr : this; }
    void ProcessData() override {
        Call("ProcessData");
        std::deque<std::function<void()>> now;
        // Callbacks that queue more work while running add to the emptied queue, so that work
        // waits for the next ProcessData and the loop's deque never changes under it. A throw from
        // Call above leaves the queue untouched.
        now.swap(pending);
        inProcessData = true;
        for (auto &callback : now) {
            callback();
        }
        inProcessData = false;
    }

    // --- zavSocialListenerRegistrar ---
    void Register(zavSocialListenerType type, zavSocialListener *listener) override {
        Call("Register " + std::to_string(type));
        listeners[type].push_back(listener);
    }
    void Unregister(zavSocialListenerType type, zavSocialListener *listener) override {
        Call("Unregister " + std::to_string(type));
        auto &list = listeners[type];
        for (auto it = list.begin(); it != list.end(); ++it) {
            // Takes out one registration, the oldest, so a listener added twice needs two calls.
            // One that is not found is ignored.
            if (*it == listener) {
                list.erase(it);
                break;
            }
        }
        // Drops the empty entry, including one that the lookup above has just made for an unknown
        // type.
        if (list.empty()) {
            listeners.erase(type);
        }
    }

    // --- zavSocialUser ---
    void SignIn() override {
        Call("SignIn");
        if (signInAnswer != Answer::None) {
            QueueSignIn(signInAnswer, signInReason);
        }
    }
    bool IsLoggedOn() override {
        Call("IsLoggedOn");
        return loggedOn;
    }

    // --- zavSocialFriends ---
    const char *GetPersonaName() override {
        Call("GetPersonaName");
        return persona.c_str();
    }

    // --- zavSocialStats ---
    void RequestUserStatsAndAchievements(zavSocialUserId user) override {
        Call("Request " + std::to_string(user));
        // The script is read at the request, not at delivery: two requests made before one
        // ProcessData can have different answers.
        const Answer answer = retrieveAnswer;
        const unsigned reason = retrieveReason;
        if (answer == Answer::None) {
            return;
        }
        pending.push_back([this, answer, reason, user] {
            Dispatch<zavSocialStatsRetrieveListener>(SOCIAL_LISTENER_USER_STATS_RETRIEVE,
                                                     [&](zavSocialStatsRetrieveListener *l) {
                                                         if (answer == Answer::Success) {
                                                             l->OnUserStatsAndAchievementsRetrieveSuccess(user);
                                                         } else {
                                                             l->OnUserStatsAndAchievementsRetrieveFailure(user, reason);
                                                         }
                                                     });
        });
    }
    void GetAchievement(const char *id, bool &isUnlocked, uint32_t &unlockTime, zavSocialUserId user) override {
        Call(std::string("GetAchievement ") + id + " " + std::to_string(user));
        // An id the test never set is added as locked, so it reads as false with an unlock time of
        // 0.
        isUnlocked = unlocked[id];
        unlockTime = isUnlocked ? 1234u : 0u;
    }
    void SetAchievement(const char *id) override {
        Call(std::string("SetAchievement ") + id);
        // Unlocked at once, without waiting for a store; the listeners hear of it at the next
        // ProcessData. The name is copied because the caller's pointer may be gone by then.
        unlocked[id] = true;
        const std::string name = id;
        pending.push_back([this, name] {
            Dispatch<zavSocialAchievementChangeListener>(
                SOCIAL_LISTENER_ACHIEVEMENT_CHANGE,
                [&](zavSocialAchievementChangeListener *l) { l->OnAchievementUnlocked(name.c_str()); });
        });
    }
    void ClearAchievement(const char *id) override {
        Call(std::string("ClearAchievement ") + id);
        unlocked[id] = false;
    }
    void SetStatInt(const char *id, int32_t value) override {
        Call(std::string("SetStatInt ") + id + " " + std::to_string(value));
        stats[id] = value;
    }
    void StoreStatsAndAchievements() override {
        Call("Store");
        const Answer answer = storeAnswer;
        const unsigned reason = storeReason;
        if (answer == Answer::None) {
            return;
        }
        pending.push_back([this, answer, reason] {
            Dispatch<zavSocialStatsStoreListener>(SOCIAL_LISTENER_STATS_STORE, [&](zavSocialStatsStoreListener *l) {
                if (answer == Answer::Success) {
                    l->OnUserStatsAndAchievementsStoreSuccess();
                } else {
                    l->OnUserStatsAndAchievementsStoreFailure(reason);
                }
            });
        });
    }
    const char *GetAchievementDisplayName(const char *id) override {
        Call(std::string("GetAchievementDisplayName ") + id);
        // The returned pointer refers to this buffer, so it is good until the next display name
        // call. An id without a title gives null.
        m_nameBuffer = titles.count(id) ? titles[id] : std::string();
        return titles.count(id) ? m_nameBuffer.c_str() : nullptr;
    }

private:
    // Records the call, then raises the fault or error scripted for its first word.
    void Call(const std::string &call) {
        calls.push_back(call);
        // "SetStatInt kills 3" gives "SetStatInt". A call without a space is taken whole, since
        // find then returns npos.
        const std::string op = call.substr(0, call.find(' '));
        if (faults.count(op)) {
            throw zavSocialFault();
        }
        auto e = errors.find(op);
        if (e != errors.end()) {
            throw zavSocialError(e->second);
        }
    }

    template <typename Interface, typename F>
    void Dispatch(zavSocialListenerType type, F &&deliver) {
        // Iterates over a copy so that a listener may register or unregister inside its callback.
        // One removed midway is still called from the copy, so it must stay alive until the
        // dispatch ends.
        std::vector<zavSocialListener *> copy = listeners[type];
        for (zavSocialListener *l : copy) {
            Interface *target = dynamic_cast<Interface *>(l);
            // A failed assertion returns from Dispatch, so the listeners after the wrong one are
            // not called either.
            ASSERT_NE(target, nullptr) << "listener of the wrong interface under type " << type;
            callbacksRun++;
            callbacksOffThread += std::this_thread::get_id() != mainThread;
            callbacksOutsideProcessData += !inProcessData;
            deliver(target);
        }
    }

    bool m_bCreated = false;
    bool m_bLastErrorSet = false;
    std::string m_nameBuffer;
};

// Installs a fresh fake service, routes the console to Lines() and turns on
// developer prints; puts the program's social objects back afterwards.
class SocialFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The captured lines are static and outlive each test's fixture, so the last test's output
        // has to be cleared here.
        Lines().clear();
        m_log = std::tmpfile();
        ASSERT_NE(m_log, nullptr);
        m_previousHook = zavSetConsoleCapture(Capture);
        static_cast<zavSystemSDL *>(sys)->SetLogStream(m_log);
        Social_SetService(&fake);
        cv_developer.Set("1");
    }
    void TearDown() override {
        // Listeners held by the program's objects must go while their service exists.
        socialManager.Shutdown();
        socialAchievements->Shutdown();
        // The achievements object belongs to the program and lives on between tests; requests or a
        // cheats mark left in it would carry over into the next one.
        static_cast<zavSocialAchievementsGOG *>(socialAchievements)->Requests().Clear();
        socialAchievements->SetCheatsUsed(false);
        Social_SetService(nullptr);
        // The log stream is detached before the file is closed, so that nothing is logged to a
        // closed file.
        static_cast<zavSystemSDL *>(sys)->SetLogStream(nullptr);
        zavSetConsoleCapture(m_previousHook);
        std::fclose(m_log);
        cv_developer.Set("0");
    }

    static std::vector<std::pair<uint32_t, std::string>> &Lines() {
        static std::vector<std::pair<uint32_t, std::string>> lines;
        return lines;
    }
    static void Capture(uint32_t colour, const char *text) { Lines().emplace_back(colour, text); }

    // The console text since the last call, every line joined.
    static std::string Take() {
        std::string text;
        for (const auto &line : Lines()) {
            text += line.second;
        }
        Lines().clear();
        return text;
    }
    // Whether a line was printed in the colour.
    static bool Printed(const std::string &text, uint32_t colour) {
        // The text must equal one whole captured line, not part of it. Call this before Take,
        // which empties the lines.
        for (const auto &line : Lines()) {
            if (line.second == text && line.first == colour) {
                return true;
            }
        }
        return false;
    }

    // As a member it is destroyed after TearDown has run, so the service still exists while the
    // program's objects unregister from it.
    FakeSocialService fake;
    FILE *m_log = nullptr;
    zavConsoleCapture m_previousHook = nullptr;
};
