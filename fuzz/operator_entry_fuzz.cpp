// The operator's time and score entries on any text: no overflow in the
// 64-bit time arithmetic, whole seconds only, and the score rule.
#include "common/text.h"
#include "fuzz/fuzz_support.h"
#include "scoreboard/state/operator_entry.h"

#include <algorithm>
#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = AsText(data, size);

    const Millis time = ParseTimeEntry(text);
    FUZZ_CHECK(time % 1000 == 0);
    // Both parts stick at the 32-bit limits, so the time stays within
    // 61 times those limits, in seconds.
    FUZZ_CHECK(time <= (Millis(INT_MAX) * 61) * 1000 && time >= (Millis(INT_MIN) * 61) * 1000);
    if (text.find(':') == std::string_view::npos)
        FUZZ_CHECK(time == Millis(TextToInt(text)) * 60000);
    else if (text.front() == ':')
        FUZZ_CHECK(time == Millis(TextToInt(text.substr(1))) * 1000);

    const std::optional<int> score = ParseScoreEntry(text);
    const std::string_view digits = text.empty() || (text[0] != '+' && text[0] != '-') ? text : text.substr(1);
    const bool isNumber =
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    FUZZ_CHECK(score.has_value() == isNumber);
    if (score) {
        FUZZ_CHECK(*score == TextToInt(text));
        // A number in range and without leading zeros is stored as typed.
        const std::string canonical = IntToText(*score);
        if (*score != INT_MAX && *score != INT_MIN && !digits.empty() && digits.front() != '0' &&
            text.front() != '+')
            FUZZ_CHECK(canonical == text);
    }
    return 0;
}
