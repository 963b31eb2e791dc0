/*
 * Starts, pumps and ends the online service for the game, with each entry that calls into it run
 * under zavSocialGuard so a fault ends in a fixed fallback. Init creates the instance, starts it
 * with the credentials, registers the sign-in listener and only then begins the sign-in. The
 * outcome comes back through Update, whose ProcessData calls the listener, which just logs it.
 * Shutdown takes the pieces down in reverse, the instance last.
 */
#include "platform/socialGOG.h"

#include "platform/achievements.h"
#include "platform/system.h"

namespace {
zavSocialCredentials s_gogCredentials = {SOCIAL_SERVICE_GOG, nullptr, nullptr};
}  // namespace

zavSocialManager socialManager;

// Refills the one static record on each call, so the returned pointer stays good but its contents
// follow the last SetAppCredentials. The strings are not copied.
const zavSocialCredentials *zavSocialManager::GetAppCredentials() {
    s_gogCredentials.clientId = m_clientId;
    s_gogCredentials.clientSecret = m_clientSecret;
    return &s_gogCredentials;
}

bool zavSocialManager::Init() {
    return zavSocialGuard(
        "zavSocialManagerGOG::Init",
        [this] {
            zavSocialService &service = Social_GetService();
            try {
                service.CreateInstance();
                const zavSocialCredentials *credentials = GetAppCredentials();
                // With the offline service this throws zavSocialError, so the handler below drops
                // the instance, warns and Init gives false.
                Social_Instance().Init(credentials->clientId, credentials->clientSecret, true);
                if (service.GetLastError() != nullptr) {
                    service.ResetInstance();
                }
            } catch (const zavSocialError &e) {
                service.ResetInstance();
                sys->Warning("Unable to initialize GoG Galaxy (error=%s)\n", e.what());
                return false;
            }

            // A start-up that reported an error left no instance: nothing to sign in to.
            if (service.GetInstance() == nullptr) {
                m_bInitialised = false;
                return false;
            }

            try {
                // Cleared before the new listener is made: its constructor registers it and may
                // throw, and the member must not keep a deleted pointer.
                delete m_authListener;
                m_authListener = nullptr;
                m_authListener = new CAuthListener();
                // Begun after the listener is registered, so the outcome has a receiver.
                Social_User().SignIn();
            } catch (const zavSocialError &e) {
                sys->Warning("Couldn't sign into GoG (error=%s)\n", e.what());
                return false;
            }
            // The outcome of the sign-in arrives later, inside Update.
            sys->Printf("zavSocialManager::Init: Signed into GOG\n");
            m_bInitialised = true;
            socialAchievements->Init();
            return m_bInitialised;
        },
        [this] {
            m_bInitialised = false;
            return false;
        });
}

void zavSocialManager::Update() {
    zavSocialGuard(
        "zavSocialManagerGOG::Update",
        [] {
            // Null after a failed start or a Shutdown, which makes the call do nothing.
            zavSocialInstance *instance = Social_GetService().GetInstance();
            if (instance != nullptr) {
                instance->ProcessData();
            }
        },
        [] {});
}

void zavSocialManager::Shutdown() {
    zavSocialGuard(
        "zavSocialManagerGOG::Shutdown",
        [this] {
            if (m_bInitialised) {
                sys->Printf("zavSocialManager::Shutdown: Shutting down GOG\n");
                m_bInitialised = false;
            }
            // Deleted while the instance still exists, because the destructor unregisters through
            // it.
            delete m_authListener;
            m_authListener = nullptr;
            socialAchievements->Shutdown();
            zavSocialService &service = Social_GetService();
            zavSocialInstance *instance = service.GetInstance();
            if (instance != nullptr) {
                instance->Shutdown();
                service.ResetInstance();
            }
        },
        [this] {
            m_authListener = nullptr;
            m_bInitialised = false;
        });
}

void zavSocialManager::CAuthListener::OnAuthSuccess() {
    zavSocialGuard(
        "zavSocialManagerGOG::CAuthListener::OnAuthSuccess",
        [] {
            try {
                // Success can also arrive without a connection, so the log tells the two apart. A
                // missing user or friends part throws zavSocialFault, which passes the handler
                // below and ends silently in the guard.
                if (!Social_User().IsLoggedOn()) {
                    sys->Printf("zavSocialManager: Running in offline mode\n");
                    return;
                }
                const char *name = Social_Friends().GetPersonaName();
                sys->Printf("zavSocialManager: Successfully signed in as %s\n", name != nullptr ? name : "");
            } catch (const zavSocialError &e) {
                sys->Warning("zavSocialManager: Error occurred during OnAuthSuccess execution, error=%s\n", e.what());
            }
        },
        [] {});
}

// Only logs: m_bInitialised and the instance stay as they were.
void zavSocialManager::CAuthListener::OnAuthFailure(unsigned reason) {
    sys->Warning("zavSocialManager: Failed to sign in GOG; reason %u\n", reason);
}

void zavSocialManager::CAuthListener::OnAuthLost() { sys->Warning("zavSocialManager: Authorization lost\n"); }
