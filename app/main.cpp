#include "common/assert_handler.h"

#include <wx/app.h>

#include <csignal>

int main(int argc, char** argv)
{
    // Installed before the toolkit starts, so that not even its start-up can
    // open an assertion dialog.
    RouteAssertsToStderr();
#ifdef SIGPIPE
    // A browser that goes away mid-response must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return wxEntry(argc, argv);
}
