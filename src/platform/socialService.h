// The social service under the social manager and the achievements: the
// client library of the online platform, seen through a small interface of
// our own. A service makes one instance; the instance is initialised with the
// game's credentials, signs the user in, holds the user's stats and
// achievements and delivers every listener callback on the calling thread,
// only from ProcessData (the manager calls it once per main-loop pass).
//
// The build has no client library, so the service in use is an offline one
// whose instance refuses to start; the game then runs on without it. Tests
// install a scripted service with Social_SetService.
//
//   zavSocialService &service = Social_GetService();
//   service.CreateInstance();
//   Social_Instance().Init(id, secret, true);      // errors arrive thrown
//   Social_Instance().User()->SignIn();            // outcome later, in ProcessData
//
// A service reports an error of an operation by throwing zavSocialError with
// its message text. It reports a fault (a broken or missing part of itself) by
// throwing zavSocialFault; every caller runs under zavSocialGuard, which turns
// faults into the caller's fixed fallback so the game never ends on one.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "platform/system.h"

// An error of a service operation; what() is the service's message.
class zavSocialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fault inside the service, or a part of it that is not there.
struct zavSocialFault {};

// 64-bit user id; 0 is the signed-in user.
using zavSocialUserId = uint64_t;
constexpr zavSocialUserId SOCIAL_USER_SELF = 0;

// Listener types, the numbers the service knows them by.
enum zavSocialListenerType : int32_t {
    SOCIAL_LISTENER_AUTH = 7,
    SOCIAL_LISTENER_USER_STATS_RETRIEVE = 12,
    SOCIAL_LISTENER_STATS_STORE = 13,
    SOCIAL_LISTENER_ACHIEVEMENT_CHANGE = 14,
};

class zavSocialListener {
public:
    virtual ~zavSocialListener() = default;
};

class zavSocialAuthListener : public zavSocialListener {
public:
    virtual void OnAuthSuccess() = 0;
    virtual void OnAuthFailure(unsigned reason) = 0;
    virtual void OnAuthLost() = 0;
};

class zavSocialStatsRetrieveListener : public zavSocialListener {
public:
    virtual void OnUserStatsAndAchievementsRetrieveSuccess(zavSocialUserId user) = 0;
    virtual void OnUserStatsAndAchievementsRetrieveFailure(zavSocialUserId user, unsigned reason) = 0;
};

class zavSocialStatsStoreListener : public zavSocialListener {
public:
    virtual void OnUserStatsAndAchievementsStoreSuccess() = 0;
    virtual void OnUserStatsAndAchievementsStoreFailure(unsigned reason) = 0;
};

class zavSocialAchievementChangeListener : public zavSocialListener {
public:
    virtual void OnAchievementUnlocked(const char *id) = 0;
};

class zavSocialListenerRegistrar {
public:
    virtual ~zavSocialListenerRegistrar() = default;
    // The listener must be of the interface its type names.
    virtual void Register(zavSocialListenerType type, zavSocialListener *listener) = 0;
    virtual void Unregister(zavSocialListenerType type, zavSocialListener *listener) = 0;
};

class zavSocialUser {
public:
    virtual ~zavSocialUser() = default;
    // Starts the sign-in; the outcome arrives through the auth listener.
    virtual void SignIn() = 0;
    virtual bool IsLoggedOn() = 0;
};

class zavSocialFriends {
public:
    virtual ~zavSocialFriends() = default;
    // Valid until the next call into the service.
    virtual const char *GetPersonaName() = 0;
};

class zavSocialStats {
public:
    virtual ~zavSocialStats() = default;
    // The answer arrives through the stats-retrieve listener.
    virtual void RequestUserStatsAndAchievements(zavSocialUserId user) = 0;
    virtual void GetAchievement(const char *id, bool &unlocked, uint32_t &unlockTime, zavSocialUserId user) = 0;
    virtual void SetAchievement(const char *id) = 0;
    virtual void ClearAchievement(const char *id) = 0;
    virtual void SetStatInt(const char *id, int32_t value) = 0;
    // The answer arrives through the stats-store listener.
    virtual void StoreStatsAndAchievements() = 0;
    // Valid until the next call into the service.
    virtual const char *GetAchievementDisplayName(const char *id) = 0;
};

// The one object of a running service. A null interface means that part is
// not available.
class zavSocialInstance {
public:
    virtual ~zavSocialInstance() = default;
    virtual void Init(const char *clientId, const char *clientSecret, bool throwErrors) = 0;
    virtual void Shutdown() = 0;
    virtual zavSocialUser *User() = 0;
    virtual zavSocialFriends *Friends() = 0;
    virtual zavSocialStats *Stats() = 0;
    virtual zavSocialListenerRegistrar *ListenerRegistrar() = 0;
    // Delivers every pending listener callback on the calling thread.
    virtual void ProcessData() = 0;
};

class zavSocialService {
public:
    virtual ~zavSocialService() = default;
    virtual void CreateInstance() = 0;
    // The instance, or null when there is none; ask afresh before every use.
    virtual zavSocialInstance *GetInstance() = 0;
    // Discards the instance; GetInstance then gives null.
    virtual void ResetInstance() = 0;
    // The message of the last failed call, or null when it succeeded.
    virtual const char *GetLastError() = 0;
};

// The service in use: the offline one unless another was installed.
zavSocialService &Social_GetService();
// Null puts back the offline service.
void Social_SetService(zavSocialService *service);

// The instance and its parts; each throws zavSocialFault when absent.
zavSocialInstance &Social_Instance();
zavSocialUser &Social_User();
zavSocialFriends &Social_Friends();
zavSocialStats &Social_Stats();

// A listener that registers itself with the instance under its type on
// construction (throwing zavSocialFault when there is no instance) and
// unregisters on destruction, if the instance is still there.
template <typename Interface, zavSocialListenerType Type>
class zavSocialSelfRegisteringListener : public Interface {
public:
    zavSocialSelfRegisteringListener() { Registrar().Register(Type, this); }
    ~zavSocialSelfRegisteringListener() override {
        // Destructors must not throw: a listener whose service is gone has
        // nothing left to unregister from.
        try {
            Registrar().Unregister(Type, this);
        } catch (const zavSocialFault &) {
        } catch (const zavSocialError &) {
        }
    }
    zavSocialSelfRegisteringListener(const zavSocialSelfRegisteringListener &) = delete;
    zavSocialSelfRegisteringListener &operator=(const zavSocialSelfRegisteringListener &) = delete;

private:
    static zavSocialListenerRegistrar &Registrar() {
        zavSocialListenerRegistrar *r = Social_Instance().ListenerRegistrar();
        if (r == nullptr) {
            throw zavSocialFault();
        }
        return *r;
    }
};

// Runs body; a fault of the service (or a missing part, or no memory) gives
// fallback() instead, and an error that no handler inside took becomes a
// warning naming `where` before the fallback. Both must return the same type.
template <typename Body, typename Fallback>
auto zavSocialGuard(const char *where, Body &&body, Fallback &&fallback) -> decltype(body()) {
    try {
        return body();
    } catch (const zavSocialFault &) {
    } catch (const zavSocialError &e) {
        sys->Warning("%s: Error occurred (error=%s)\n", where, e.what());
    } catch (const std::bad_alloc &) {
    }
    return fallback();
}
