// Links the Windows platform files into a program, so that the cross
// compile check also finds a missing system library or a declaration that
// does not match its definition. Never run: it only has to link.
#include "common/sound.h"
#include "scoreboard/left_control.h"
#include "web/local_addresses.h"
#include "web/random_source.h"

int main()
{
    std::vector<std::string> addresses;
    const std::string error = GetLocalAddresses(addresses, true);
    LeftControlKey key;
    key.KeyDown(0);
    key.KeyUp(0);
    key.FocusLost();
    PlaySoundAsync("click.wav");
    unsigned char random[16] = {};
    const bool filled = FillFromSystemRandom(random, sizeof random);
    return static_cast<int>(error.size() + LastErrorText().size()) + (key.IsDown() ? 1 : 0) + (filled ? random[0] : 0);
}
