// What the window system must be told at once. One file per platform:
// window_system_gtk.cpp, window_system_windows.cpp.
#pragma once

// Sends the window changes asked for so far (a Hide, say) to the window
// system now, not when the event loop next runs: for a wait that follows,
// during which the screen must already show them. GUI thread only.
void SendWindowChanges();
