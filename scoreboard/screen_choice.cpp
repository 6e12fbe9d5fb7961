#include "scoreboard/screen_choice.h"

#include <cstddef>

std::vector<Rect> NumberedScreens(const std::vector<ListedScreen>& listed)
{
    std::size_t primary = 0;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (listed[i].primary) {
            primary = i;
            break;
        }
    std::vector<Rect> numbered;
    if (listed.empty())
        return numbered;
    numbered.push_back(listed[primary].rect);
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (i != primary)
            numbered.push_back(listed[i].rect);
    return numbered;
}

ScreenChoice ChooseScreen(const std::string& value, const std::vector<ListedScreen>& listed)
{
    const std::vector<Rect> screens = NumberedScreens(listed);
    ScreenChoice choice;
    if (!screens.empty())
        choice.rect = screens.front();
    const std::string fallback =
        screens.empty() ? ": the scoreboard fills the desktop." : ": the scoreboard fills screen 1, the primary.";

    // Leading zeros change no number; what is left is compared by its
    // length first, so that no number of any length overflows.
    std::string number;
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
        const std::size_t first = value.find_first_not_of('0');
        if (first != std::string::npos)
            number = value.substr(first);
    }
    if (number.empty()) {
        // The value itself is not repeated: it may be any text at all.
        choice.warning = "tallion.ini: screen is not a screen number (1 or more)" + fallback;
        return choice;
    }
    const std::string count = std::to_string(screens.size());
    if (number.size() > count.size() || (number.size() == count.size() && number > count)) {
        choice.warning = "tallion.ini: screen=" + number + ", but this computer has " +
                         (screens.size() == 1 ? std::string("1 screen") : count + " screens") + fallback;
        return choice;
    }
    choice.rect = screens[std::stoul(number) - 1];
    return choice;
}
