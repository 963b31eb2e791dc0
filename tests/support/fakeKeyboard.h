// Keys and the pointer of a test's own X server, typed through the XTEST
// extension. libX11 and libXtst are loaded at run time, so a test needs no X
// headers.
//
//   zavTest::FakeKeyboard keyboard;
//   const std::string why = keyboard.Open(display);   // "" on success
//   keyboard.MovePointer(640, 360);
//   keyboard.Tap('a');
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace zavTest {

// Keyboard and pointer through XTEST, resolved by name from the shared libraries.
class FakeKeyboard {
public:
    ~FakeKeyboard() {
        if (m_display != nullptr) {
            m_closeDisplay(m_display);
        }
        if (m_xtst != nullptr) {
            dlclose(m_xtst);
        }
        if (m_x11 != nullptr) {
            dlclose(m_x11);
        }
    }

    // Empty on success, else why not.
    std::string Open(const std::string &display) {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (m_x11 == nullptr || m_xtst == nullptr) {
            return "libX11.so.6 or libXtst.so.6 is not installed";
        }
        m_openDisplay = reinterpret_cast<OpenDisplayFn>(dlsym(m_x11, "XOpenDisplay"));
        m_closeDisplay = reinterpret_cast<CloseDisplayFn>(dlsym(m_x11, "XCloseDisplay"));
        m_keysymToKeycode = reinterpret_cast<KeysymToKeycodeFn>(dlsym(m_x11, "XKeysymToKeycode"));
        m_sync = reinterpret_cast<SyncFn>(dlsym(m_x11, "XSync"));
        m_query = reinterpret_cast<QueryFn>(dlsym(m_xtst, "XTestQueryExtension"));
        m_key = reinterpret_cast<KeyFn>(dlsym(m_xtst, "XTestFakeKeyEvent"));
        m_motion = reinterpret_cast<MotionFn>(dlsym(m_xtst, "XTestFakeMotionEvent"));
        m_rootWindow = reinterpret_cast<RootWindowFn>(dlsym(m_x11, "XDefaultRootWindow"));
        m_queryPointer = reinterpret_cast<QueryPointerFn>(dlsym(m_x11, "XQueryPointer"));
        m_getGeometry = reinterpret_cast<GetGeometryFn>(dlsym(m_x11, "XGetGeometry"));
        const auto setErrorHandler = reinterpret_cast<SetErrorHandlerFn>(dlsym(m_x11, "XSetErrorHandler"));
        if (!m_openDisplay || !m_closeDisplay || !m_keysymToKeycode || !m_sync || !m_query || !m_key || !m_motion ||
            !m_rootWindow || !m_queryPointer || !m_getGeometry || !setErrorHandler) {
            return "the X libraries lack the XTEST functions";
        }
        // A window asked about may be gone by the time the server answers (the
        // splash window closes as the program starts): a failed request, not
        // the end of the test, which is what Xlib's own handler makes of it.
        setErrorHandler(IgnoreError);
        m_display = m_openDisplay(display.c_str());
        if (m_display == nullptr) {
            return "cannot open the X display";
        }
        int a, b, c, d;
        if (!m_query(m_display, &a, &b, &c, &d)) {
            return "the X server has no XTEST extension";
        }
        return "";
    }

    void MovePointer(int x, int y) {
        m_motion(m_display, -1, x, y, 0);
        m_sync(m_display, 0);
    }

    // The size of the mapped window under the pointer (with no window
    // manager, keys go to the window under the pointer); false when none is.
    bool WindowSizeUnderPointer(unsigned int &width, unsigned int &height) {
        const unsigned long window = TopWindowUnderPointer();
        unsigned long root = 0;
        int x, y;
        unsigned int border, depth;
        return window != 0 && m_getGeometry(m_display, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
    }

    // Whether the window under the pointer has this size: the program's own
    // window, not the splash window it shows while it starts.
    bool WindowOfSizeUnderPointer(unsigned int width, unsigned int height) {
        unsigned int w = 0, h = 0;
        return WindowSizeUnderPointer(w, h) && w == width && h == height;
    }

    // One press and release of the key with this keysym, apart in time as a
    // typist's are: a release and the next press of one key within 2 ms of
    // the server's clock look like its auto-repeat, which the program drops
    // (the second "z" of "zzmark", the "ee" of "screenshot"). The server holds
    // each event back by the gap itself (XTEST's delay), so the events lie
    // that far apart however long this process or the server was kept from
    // running between them; the sync returns once the event is made.
    void Tap(unsigned long keysym) {
        const unsigned int code = m_keysymToKeycode(m_display, keysym);
        m_key(m_display, code, 1, KEY_GAP_MS);
        m_sync(m_display, 0);
        m_key(m_display, code, 0, KEY_GAP_MS);
        m_sync(m_display, 0);
    }

    // A key held down until Release: the program sees it held for as many
    // ticks as it stays down.
    void Press(unsigned long keysym) {
        m_key(m_display, m_keysymToKeycode(m_display, keysym), 1, 0);
        m_sync(m_display, 0);
    }
    void Release(unsigned long keysym) {
        m_key(m_display, m_keysymToKeycode(m_display, keysym), 0, 0);
        m_sync(m_display, 0);
    }

    // A character as a typist enters it on a US keyboard: the shift key held
    // for capitals and the upper symbols of their keys.
    void Type(char c) {
        const bool shifted = (c >= 'A' && c <= 'Z') || std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr;
        const unsigned int shift = m_keysymToKeycode(m_display, 0xFFE1);  // Shift_L
        if (shifted) {
            m_key(m_display, shift, 1, 0);
            m_sync(m_display, 0);
        }
        Tap(static_cast<unsigned char>(c));
        if (shifted) {
            m_key(m_display, shift, 0, 0);
            m_sync(m_display, 0);
        }
    }

private:
    static constexpr unsigned long KEY_GAP_MS = 10;

    unsigned long TopWindowUnderPointer() {
        unsigned long root = 0, child = 0;
        int rootX, rootY, x, y;
        unsigned int mask;
        m_queryPointer(m_display, m_rootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        return child;
    }

    using OpenDisplayFn = void *(*)(const char *);
    using CloseDisplayFn = int (*)(void *);
    using KeysymToKeycodeFn = unsigned char (*)(void *, unsigned long);
    using SyncFn = int (*)(void *, int);
    using QueryFn = int (*)(void *, int *, int *, int *, int *);
    using KeyFn = int (*)(void *, unsigned int, int, unsigned long);
    using MotionFn = int (*)(void *, int, int, int, unsigned long);
    using RootWindowFn = unsigned long (*)(void *);
    using QueryPointerFn = int (*)(void *, unsigned long, unsigned long *, unsigned long *, int *, int *, int *, int *,
                                   unsigned int *);
    using GetGeometryFn = int (*)(void *, unsigned long, unsigned long *, int *, int *, unsigned int *, unsigned int *,
                                  unsigned int *, unsigned int *);
    using ErrorHandlerFn = int (*)(void *, void *);
    using SetErrorHandlerFn = ErrorHandlerFn (*)(ErrorHandlerFn);

    static int IgnoreError(void *, void *) { return 0; }

    void *m_x11 = nullptr;
    void *m_xtst = nullptr;
    void *m_display = nullptr;
    OpenDisplayFn m_openDisplay = nullptr;
    CloseDisplayFn m_closeDisplay = nullptr;
    KeysymToKeycodeFn m_keysymToKeycode = nullptr;
    SyncFn m_sync = nullptr;
    QueryFn m_query = nullptr;
    KeyFn m_key = nullptr;
    MotionFn m_motion = nullptr;
    RootWindowFn m_rootWindow = nullptr;
    QueryPointerFn m_queryPointer = nullptr;
    GetGeometryFn m_getGeometry = nullptr;
};

}  // namespace zavTest
