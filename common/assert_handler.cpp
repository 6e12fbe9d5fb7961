/*
 * Prints each toolkit assertion failure as one line, but only for failures after
 * RouteAssertsToStderr has installed the handler.
 */
#include "common/assert_handler.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>

namespace {
void PrintAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg)
{
    // The temporary UTF-8 buffers live until the full call ends, so their pointers stay valid
    // while fprintf reads them.
    std::fprintf(stderr, "tallion: toolkit assertion \"%s\" failed in %s() at %s:%d: %s\n",
                 cond.utf8_str().data(), func.utf8_str().data(), file.utf8_str().data(), line,
                 msg.utf8_str().data());
}
} // namespace

void RouteAssertsToStderr()
{
    wxSetAssertHandler(PrintAssert);
}
