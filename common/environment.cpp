#include "common/environment.h"

#include "common/text_encoding.h"

#include <cstddef>

namespace {

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

#ifdef _WIN32
constexpr bool PERCENT_NAMES = true;
#else
constexpr bool PERCENT_NAMES = false;
#endif

} // namespace

std::string ExpandEnvironment(std::string_view text, bool* unclosedBracket)
{
    if (unclosedBracket)
        *unclosedBracket = false;
    if (!IsValidUtf8(text))
        return std::string();

    // Every character that means something here is ASCII, and no byte of a
    // multi-byte UTF-8 character is, so the text can be walked byte by
    // byte.
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // "\%" is a plain '%' on every system, so that a file written for
        // Windows reads the same elsewhere.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '$' || text[i + 1] == '%')) {
            result += text[i + 1];
            i += 2;
            continue;
        }
        if (c != '$' && !(PERCENT_NAMES && c == '%')) {
            result += c;
            ++i;
            continue;
        }

        std::size_t nameStart = i + 1;
        char closing = 0;
        if (c == '%') {
            closing = '%';
        } else if (nameStart < text.size() && (text[nameStart] == '{' || text[nameStart] == '(')) {
            closing = text[nameStart] == '{' ? '}' : ')';
            ++nameStart;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < text.size() && IsNameCharacter(text[nameEnd]))
            ++nameEnd;

        const std::string name(text.substr(nameStart, nameEnd - nameStart));
        const std::optional<std::string> value = name.empty() ? std::nullopt : EnvironmentValue(name);
        if (value) {
            if (IsValidUtf8(*value))
                result += *value;
        } else {
            // A '$' meant as text, in a password say, survives.
            result += text.substr(i, nameEnd - i);
        }

        i = nameEnd;
        if (closing != 0) {
            if (i < text.size() && text[i] == closing) {
                if (!value)
                    result += closing;
                ++i;
            } else if (closing != '%' && unclosedBracket) {
                *unclosedBracket = true;
            }
        }
    }
    return result;
}
