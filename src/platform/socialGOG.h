// The social manager's sign-in listener on GOG Galaxy, over the service
// layer of platform/socialService.h. See platform/social.h for its use.
#pragma once

#include "platform/social.h"
#include "platform/socialService.h"

class zavSocialManager::CAuthListener
    : public zavSocialSelfRegisteringListener<zavSocialAuthListener, SOCIAL_LISTENER_AUTH> {
public:
    void OnAuthSuccess() override;
    void OnAuthFailure(unsigned reason) override;
    void OnAuthLost() override;
};
