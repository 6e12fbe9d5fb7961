#include "common/window_system.h"

#include <wx/utils.h>

#include <X11/Xlib.h>

void SendWindowChanges()
{
    // GDK queues its X requests and sends them when its event loop next
    // waits; under Wayland there is nothing to flush from here.
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type == wxDisplayX11 && info.dpy)
        XFlush(static_cast<Display*>(info.dpy));
}
