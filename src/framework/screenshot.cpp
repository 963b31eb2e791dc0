#include "framework/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/fatal.h"
#include "framework/cmd.h"
#include "framework/cvar.h"
#include "framework/session.h"
#include "framework/str.h"
#include "framework/zpf.h"
#include "platform/input.h"
#include "platform/system.h"

// Off: the clean frame is read before the swap; on: after it (see BugReport).
ZAV_CVAR(cl_bugreportsavebackbuffer, "cl_bugreportsavebackbuffer", "0", CVF_BOOL | CVF_ARCHIVE,
         "Read pixels from the back buffer instead of front when reporting bugs");

namespace {

constexpr int READ_BUFFER_BACK = 2;
constexpr int MAX_SCREENSHOTS = 1000;

bool s_screenShotPending = false;

// Writes the current read buffer as a PNG to name (under the base path); on
// failure nothing is left behind and false is returned.
bool WriteImageFile(const std::string &name, const char *asker) {
    zavFileWriter out;
    if (!out.Open(name, asker)) {
        return false;
    }
    return sessionHost->WriteScreenPNG(out.File()) && out.Finish();
}

void Cmd_ScreenShot() { session.ScreenShot(); }

void Cmd_BugIt() {
    if (Cmd_Argc() != 2) {
        sys->Printf("bugit <title for the bug to report>\n");
        return;
    }
    session.BugReport(zavStr(Cmd_Argv(1)));
}

void Cmd_StatRHI() { session.m_bShowRHIStats = !session.m_bShowRHIStats; }

ZAV_COMMAND(s_cmdScreenShot, "screenshot", Cmd_ScreenShot, "writes a screenshot (shotNNN.png) under the base path");
ZAV_COMMAND(s_cmdBugIt, "bugit", Cmd_BugIt,
            "bugit <title>: writes a bug report (screenshot and position) under the base path");
ZAV_COMMAND(s_cmdStatRHI, "statrhi", Cmd_StatRHI, "toggles the rendering statistics overlay");

}  // namespace

bool Session_ScreenShotPending() { return s_screenShotPending; }

bool Session_IsPlainFileName(const char *title) {
    if (title == nullptr || title[0] == '\0') {
        return false;
    }
    if (!zavStr::Compare(title, ".") || !zavStr::Compare(title, "..")) {
        return false;
    }
    for (const char *p = title; *p != '\0'; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // '\\' is a separator for the engine's paths; ':' names a drive or stream elsewhere.
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

void zavSession::ScreenShot() {
    // Read at the end of the next frame, before its swap: after a swap the
    // back buffer's contents are undefined.
    s_screenShotPending = true;
}

bool zavSession::WritePendingScreenShot() {
    if (!s_screenShotPending) {
        return false;
    }
    s_screenShotPending = false;
    if (sessionHost.Held() == nullptr) {
        sys->Warning("zavSession::ScreenShot: no renderer to read the screen from\n");
        return false;
    }

    zavStr name;
    char file[32];
    bool found = false;
    for (int n = 0; n < MAX_SCREENSHOTS && !found; n++) {
        zavStr::SNPrintf(file, sizeof(file), "shot%03d.png", n);
        if (!zavResolveName(file, "zavSession::ScreenShot", &name)) {
            return false;
        }
        // Only a name that does not exist is free: a folder, a FIFO, a link
        // or an unreadable file of that name is skipped, never written.
        struct stat st;
        if (zavHostLinkStat(name.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                sys->Warning(
                    "zavSession::ScreenShot: passing over %s: it is a link: files are not written through "
                    "links\n",
                    file);
            }
            continue;
        }
        found = errno == ENOENT;
    }
    if (!found) {
        sys->Warning("zavSession::ScreenShot: no free screenshot name (shot000.png to shot999.png)\n");
        return false;
    }
    if (!WriteImageFile(file, "zavSession::ScreenShot")) {
        sys->Warning("zavSession::ScreenShot: could not write %s\n", zavHostPath(name.c_str()).c_str());
        return false;
    }
    sys->Printf("Saved Screenshot %s\n", zavHostPath(name.c_str()).c_str());
    return true;
}

void zavSession::BugReport(const zavStr &title) {
    // The title becomes two file names under the base path.
    if (!Session_IsPlainFileName(title.c_str())) {
        sys->Warning("zavSession::BugReport: refusing \"%s\": the title must be a plain file name\n", title.c_str());
        return;
    }
    zavStr textName;
    zavStr imageName;
    if (!zavResolveName((title + ".txt").c_str(), "zavSession::BugReport", &textName) ||
        !zavResolveName((title + ".png").c_str(), "zavSession::BugReport", &imageName)) {
        return;
    }
    zavFileWriter text;
    if (!text.Open((title + ".txt").c_str(), "zavSession::BugReport")) {
        sys->Warning("Unable to open %s\n", zavHostPath(textName.c_str()).c_str());
        return;
    }
    sessionGame->PrintInfo(text.File());

    // One clean frame without console, overlays or cursor, read from the back
    // buffer before it is swapped (afterwards its contents are undefined, and
    // the front buffer cannot be read back reliably).
    sessionHost->ClearFrame();
    sessionGame->Draw();
    // cl_bugreportsavebackbuffer asks for the back buffer after the swap
    // (what some drivers keep there), for driver trouble reports.
    const bool afterSwap = cl_bugreportsavebackbuffer.GetBool();
    if (afterSwap) {
        sessionHost->SwapBuffers();
    }
    sessionHost->SetReadBuffer(READ_BUFFER_BACK);
    const bool imageWritten = WriteImageFile((title + ".png").c_str(), "zavSession::BugReport");
    if (!afterSwap) {
        sessionHost->SwapBuffers();
    }
    if (!imageWritten) {
        sys->Warning("zavSession::BugReport: could not write %s\n", zavHostPath(imageName.c_str()).c_str());
    }

    if (!text.Finish()) {
        sys->Warning("zavSession::BugReport: could not write %s\n", zavHostPath(textName.c_str()).c_str());
        return;
    }
    if (imageWritten) {
        sys->Printf("Wrote %s and %s\n", zavHostPath(textName.c_str()).c_str(), zavHostPath(imageName.c_str()).c_str());
    } else {
        sys->Printf("Wrote %s (no picture)\n", zavHostPath(textName.c_str()).c_str());
    }
}

void zavSession::InitCursor() {
    // Clamped to its edges and drawn pixel for pixel. Not drawn yet: the
    // player has not moved it, and the menus show it once he does.
    sessionHost->LoadCursor("gfx/cursor.png", 1, 2);
    m_bDrawCursor = false;
}

void zavSession::DrawCursor() {
    if (m_bDrawCursor) {
        sessionHost->DrawCursor(inputSys->mouseX, inputSys->mouseY);
    }
}

void zavSession::DrawRHIStats() {
    zavSessionRHIStats stats = {};
    sessionHost->GetRHIStats(stats);
    sessionHost->DrawStatLine("State Changes", stats.stateChanges);
    sessionHost->DrawStatLine("Texture Binds", stats.textureBinds);
    sessionHost->DrawStatLine("Buffer Binds", stats.bufferBinds);
    sessionHost->DrawStatLine("Draw Calls", stats.drawCalls);
    sessionHost->SkipStatLine();
    sessionHost->DrawStatLine("Alloc Textures", stats.allocTextures);
    sessionHost->DrawStatLine("Alloc Vertex Buffers", stats.allocVertexBuffers);
    sessionHost->DrawStatLine("Alloc Index Buffers", stats.allocIndexBuffers);
    sessionHost->DrawStatLine("Alloc Render Targets", stats.allocRenderTargets);
    sessionHost->DrawStatLine("Alloc Queries", stats.allocQueries);
    sessionHost->SkipStatLine();
}
