// The two process-wide values through which other parts reach the
// scoreboard window and the installation's files.
#pragma once

#include <atomic>
#include <string>

class Frame1;

// The one scoreboard window while it runs; null while it is being built and
// from the start of its teardown. Loaded by the web server's threads.
extern std::atomic<Frame1*> mainFrame;

// The working directory at start-up followed by "/", fixed before the
// toolkit starts. Images and sounds are found below it.
extern const std::string baseDirectory;
