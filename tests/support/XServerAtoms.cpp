// Kept apart from JUCE's headers: Xlib's macros (None, Bool, Status) clash with them.
#include <X11/Xlib.h>

#include <initializer_list>

namespace kavex::test
{
namespace
{
XErrorHandler previousErrorHandler = nullptr;

// Tests share one display: a window of another test process can vanish while the framework
// walks the window tree, and Xlib's default handler would end this process for that.
// The framework's own handler, installed over this one while its GUI runs, ignores it too.
int ignoreVanishedWindows (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow || event->error_code == BadDrawable)
        return 0;

    return previousErrorHandler != nullptr ? previousErrorHandler (display, event) : 0;
}
} // namespace

bool primeWindowManagerAtoms()
{
    // Held open for the life of the process: an X server that loses its last client
    // resets and forgets every atom created since it started.
    static auto* const display = []
    {
        previousErrorHandler = XSetErrorHandler (ignoreVanishedWindows);
        auto* opened = XOpenDisplay (nullptr);

        if (opened != nullptr)
        {
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                     "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                XInternAtom (opened, name, False);

            XSync (opened, False);
        }

        return opened;
    }();

    return display != nullptr;
}
} // namespace kavex::test
