// The scoreboard's two panels. Each is found again by its title, so that
// there is never a second Help window or sound board, and opens on the
// screen the scoreboard fills.
#include "scoreboard/Frame1.h"

#include "app/globals.h"
#include "help/Help.h"
#include "soundboard/SoundBoard.h"

void Frame1::ToggleHelpWindow()
{
    if (wxWindow* help = wxWindow::FindWindowByName("Help")) {
        help->Close(false);
        return;
    }
    // No parent: the Help window stays open when the scoreboard closes.
    (new Help(StatusForHelp(), chosenScreen))->Show(true);
}

void Frame1::OpenSoundBoard()
{
    if (wxWindow* board = wxWindow::FindWindowByName("SoundBoard")) {
        board->Raise();
        board->Show(true);
        return;
    }
    (new SoundBoard(this, baseDirectory + "sounds", chosenScreen))->Show(true);
}
