// The social service manager: connects the game to the online platform's
// client (sign-in, achievements). Nothing depends on it being there: every
// failure is logged and the game runs on without the service.
//
// The one zavSocialManager, on GOG Galaxy, is `socialManager`. The
// program calls Init before the system's Main, the main loop calls Update once
// per pass (listener callbacks run inside it, on the main thread), and the
// quit calls Shutdown after SDL has been shut down.
//
//   socialManager.SetAppCredentials(id, secret);
//   socialManager.Init();
//   socialManager.Update();          // every main-loop pass
//   if (socialManager.IsOverlayActive()) ...
#pragma once

#include <cstdint>

// The application's credentials for a service.
struct zavSocialCredentials {
    int32_t service;  // 0 none, 2 GOG Galaxy
    const char *clientId;
    const char *clientSecret;
};

constexpr int32_t SOCIAL_SERVICE_NONE = 0;
constexpr int32_t SOCIAL_SERVICE_GOG = 2;

// The game's own id and secret on GOG Galaxy (the program's hidden cvars
// cl_gogclientid and cl_gogclientsecret start from them).
constexpr const char *SOCIAL_GOG_CLIENT_ID = "30917264851203948";
constexpr const char *SOCIAL_GOG_CLIENT_SECRET = "5f0c2a9e71d4b8630e9a2c7f15b4d806a3e9c12f7b5d40e86c1a9f3e2d7b0c54";

class zavSocialManager {
public:
    // True when the service started and the sign-in was begun.
    bool Init();
    void Shutdown();
    // Delivers the service's pending callbacks.
    void Update();
    bool IsInitialized() const { return m_bInitialised; }
    // Whether the service's overlay has taken the input focus away: never,
    // the overlay never takes the input focus away.
    bool IsOverlayActive() const { return false; }
    // The service ({2, the id and secret last set}) and the application's id
    // and secret for it.
    const zavSocialCredentials *GetAppCredentials();
    // The id and secret Init signs in with (the program's settings); both
    // must outlive the manager's use of them.
    void SetAppCredentials(const char *clientId, const char *clientSecret) {
        m_clientId = clientId;
        m_clientSecret = clientSecret;
    }

    // Logs the sign-in outcome; registered with the service while it lives
    // (socialGOG.h).
    class CAuthListener;
    // Whether the sign-in outcome listener is alive (for tests).
    bool HasAuthListener() const { return m_authListener != nullptr; }

private:
    const char *m_clientId = SOCIAL_GOG_CLIENT_ID;
    const char *m_clientSecret = SOCIAL_GOG_CLIENT_SECRET;
    bool m_bInitialised = false;
    CAuthListener *m_authListener = nullptr;
};

extern zavSocialManager socialManager;
