#include "common/assert_handler.h"

#include <wx/app.h>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Installed before the toolkit starts, so that not even its start-up can
    // open an assertion dialog.
    RouteAssertsToStderr();
#ifdef __WXGTK__
    // GTK loads and starts the system's OpenGL driver while it opens the
    // display, only to pick visuals for GL drawing, which this program never
    // does: with a software driver that took about 110 ms of the time from
    // start to the first picture. A GDK_GL set by the user still wins.
    setenv("GDK_GL", "disable", 0);
#endif
#ifdef SIGPIPE
    // A browser that goes away mid-response must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return wxEntry(argc, argv);
}
