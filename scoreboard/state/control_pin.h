// The controlpin setting of tallion.ini: whether the web control asks for a
// PIN before a phone may change the score. Read with the settings; the web
// control acts on it, and the Help window says what it means.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the setting makes of the web control.
enum class ControlPin {
    // No controlpin key: every request may change the score, as ever.
    None,
    // 4 to 12 digits: a browser changes the score once it has unlocked
    // with them.
    Valid,
    // Any other value: nobody can unlock, so no phone changes the score.
    // Locked rather than open, so that a typing error never opens it.
    Invalid,
};

inline constexpr std::size_t CONTROL_PIN_MIN_DIGITS = 4;
inline constexpr std::size_t CONTROL_PIN_MAX_DIGITS = 12;

// Whether the text is 4 to 12 ASCII digits and nothing else.
inline bool IsControlPin(std::string_view text)
{
    if (text.size() < CONTROL_PIN_MIN_DIGITS || text.size() > CONTROL_PIN_MAX_DIGITS)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// setting: the key's value as read (environment variables expanded), or
// nothing when the file has no such key. An empty value is a value too.
inline ControlPin ControlPinOf(const std::optional<std::string>& setting)
{
    if (!setting)
        return ControlPin::None;
    return IsControlPin(*setting) ? ControlPin::Valid : ControlPin::Invalid;
}
