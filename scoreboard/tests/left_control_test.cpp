/*
 * Runs a LeftControlKey through scripted key and focus events and checks after each one whether it
 * counts left Control as down. No window or keyboard is involved: Apply turns each Event into one
 * call on the key, with the system's answer on regaining focus passed in as a SystemKeyState. The
 * steps of a sequence share one key, so their order matters, while each sequence starts with a new
 * one.
 */
#include "scoreboard/left_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One thing that happens to the window, and whether left Control counts as
// down after it.
enum class Event { LeftDown, LeftUp, RightDown, RightUp, FocusLost, GainedDown, GainedUp, GainedUnknown };

struct Step {
    Event event;
    bool downAfter;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// The bool given to KeyDown and KeyUp is true for the left key; right-key events are passed on
// too, so the table can show that they change nothing.
void Apply(LeftControlKey& key, Event event)
{
    switch (event) {
    case Event::LeftDown: key.KeyDown(true); break;
    case Event::LeftUp: key.KeyUp(true); break;
    case Event::RightDown: key.KeyDown(false); break;
    case Event::RightUp: key.KeyUp(false); break;
    case Event::FocusLost: key.FocusLost(); break;
    case Event::GainedDown: key.FocusGained(SystemKeyState::Down); break;
    case Event::GainedUp: key.FocusGained(SystemKeyState::Up); break;
    case Event::GainedUnknown: key.FocusGained(SystemKeyState::Unknown); break;
    }
}

TEST(LeftControlKeyTest, FollowsTheLeftKeyThroughEventsAndFocusChanges)
{
    using E = Event;
    // Losing the focus counts as a release, since the real one may go to another window.
    // GainedDown and GainedUp override the state, GainedUnknown leaves it: after LeftDown it stays
    // true, after FocusLost false.
    const Sequence sequences[] = {
        {"a tap of left Control", {{E::LeftDown, true}, {E::LeftUp, false}}},
        {"the right key never counts", {{E::RightDown, false}, {E::RightUp, false}}},
        {"right pressed and released while left is held",
         {{E::LeftDown, true}, {E::RightDown, true}, {E::RightUp, true}, {E::LeftUp, false}}},
        {"left's auto-repeat", {{E::LeftDown, true}, {E::LeftDown, true}, {E::LeftUp, false}}},
        {"left released while the focus is elsewhere",
         {{E::LeftDown, true}, {E::FocusLost, false}, {E::GainedUnknown, false}}},
        {"left held while a dialog closes",
         {{E::FocusLost, false}, {E::GainedDown, true}, {E::RightDown, true}, {E::LeftUp, false},
          {E::RightDown, false}}},
        {"left pressed and released while the focus was elsewhere",
         {{E::FocusLost, false}, {E::GainedUp, false}, {E::RightDown, false}}},
        {"the system's answer wins over the events",
         {{E::LeftDown, true}, {E::GainedUp, false}, {E::GainedDown, true}}},
        {"no answer from the system keeps what the events showed",
         {{E::LeftDown, true}, {E::GainedUnknown, true}, {E::LeftUp, false}, {E::GainedUnknown, false}}},
    };
    for (const Sequence& sequence : sequences) {
        LeftControlKey key;
        EXPECT_FALSE(key.IsDown()) << sequence.name;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            Apply(key, sequence.steps[i].event);
            EXPECT_EQ(key.IsDown(), sequence.steps[i].downAfter) << sequence.name << ", step " << i + 1;
        }
    }
}

} // namespace
