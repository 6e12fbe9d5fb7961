// Moving a panel window (the Help window, the sound board) with the mouse:
// while any button is held, the window follows the pointer. No mouse capture
// is taken, so it follows only while motion events arrive over it.
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

// A motion event over the panel. lastPointer is the pointer's last screen
// position seen by the panel; a drag moves the window by the distance from
// there.
inline void DragPanel(wxWindow& panel, wxPoint& lastPointer, const wxMouseEvent& event)
{
    if (!event.Dragging()) {
        lastPointer = wxGetMousePosition();
        return;
    }
    const wxPoint pointer = wxGetMousePosition();
    const wxPoint position = panel.GetPosition();
    const wxPoint target(pointer.x + position.x - lastPointer.x, pointer.y + position.y - lastPointer.y);
    lastPointer = wxGetMousePosition();
    panel.Move(target);
}

// A button went down over the panel (event from the window that fills it).
// X sends no motion event when a window appears under a resting pointer, so
// without this a drag that starts before the pointer has moved would
// measure from a stale position and throw the window across the screen. The
// press's own position counts, not where the pointer has got to by the time
// the event is handled.
inline void StartPanelDrag(wxPoint& lastPointer, const wxMouseEvent& event)
{
    const wxWindow* source = wxDynamicCast(event.GetEventObject(), wxWindow);
    lastPointer = source ? source->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
}
