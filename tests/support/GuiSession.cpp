/*
 * Makes X errors harmless to the process, which Xlib's default handler would end.
 */
#include "GuiSession.h"

#include <X11/Xlib.h>

namespace kavex::test
{
namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

GuiSession::GuiSession()
{
    XSetErrorHandler (ignoreXError);
}
} // namespace kavex::test
