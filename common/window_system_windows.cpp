#include "common/window_system.h"

void SendWindowChanges()
{
    // ShowWindow and the like take effect before they return.
}
