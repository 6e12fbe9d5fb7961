// The application object: builds the one scoreboard window at start-up.
#pragma once

#include <wx/app.h>

class MyApp : public wxApp {
public:
    bool OnInit() override;
};
