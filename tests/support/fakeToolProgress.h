// An explicit fake of the developer tools' progress display for tests that run
// a tool without a window: nothing is drawn. Tests derive from it to record
// the steps.
#pragma once

#include "tools/toolProgress.h"

class zavFakeToolProgress : public zavToolProgress {
public:
    void Begin() override {}
    void Show(const char *) override {}
};
