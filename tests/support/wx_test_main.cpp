// GoogleTest entry for tests that use the toolkit. Toolkit assertion
// failures become test failures instead of dialogs or silence.
//
// Built twice: without TALLION_TEST_GUI it initialises wxBase only (no
// display needed); with it, it starts a wxApp, which needs a display (the
// tests run under a fresh Xvfb, see tests/run_with_xvfb.sh).
#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>

#ifdef TALLION_TEST_GUI
#include <wx/app.h>
#include <wx/image.h>
#endif

namespace {
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion \"" << cond.utf8_string() << "\" failed in "
                  << func.utf8_string() << "() at " << file.utf8_string() << ":" << line << ": "
                  << msg.utf8_string();
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(FailOnAssert);
#ifdef TALLION_TEST_GUI
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
#else
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
        return 1;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return RUN_ALL_TESTS();
#endif
}
