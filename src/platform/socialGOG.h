// The social manager on GOG Galaxy, over the service layer of
// system/socialService.h. See system/social.h for its use.
#pragma once

#include "platform/social.h"
#include "platform/socialService.h"

class zavSocialManagerGOG : public zavSocialManager {
public:
    bool Init() override;
    void Shutdown() override;
    void Update() override;
    bool IsInitialized() override { return m_initialised; }
    // Never true: the overlay never takes the input focus away.
    bool IsOverlayActive() override { return false; }
    // {2, the id and secret last set}.
    const zavSocialCredentials *GetAppCredentials() override;

    // Logs the sign-in outcome; registered with the service while it lives.
    class CAuthListener : public zavSocialSelfRegisteringListener<zavSocialAuthListener, SOCIAL_LISTENER_AUTH> {
    public:
        void OnAuthSuccess() override;
        void OnAuthFailure(unsigned reason) override;
        void OnAuthLost() override;
    };

    // Whether the sign-in outcome listener is alive (for tests).
    bool HasAuthListener() const { return m_authListener != nullptr; }

private:
    bool m_initialised = false;
    CAuthListener *m_authListener = nullptr;
};

// The credentials are settings, not literals in the code paths: hidden, never
// saved. Init runs before the configuration and the command line are read, so
// only their defaults take part in the start-up.
