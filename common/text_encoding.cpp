#include "common/text_encoding.h"

#include <cstddef>
#include <cstdint>

namespace {

enum class Utf8Check {
    Valid,
    // Every sequence is well formed, but one stands for a surrogate or a
    // value above U+10FFFF. Such text was meant as UTF-8 and cannot be
    // read as anything else, so it is not taken for Latin-1.
    NoCharacter,
    Invalid,
};

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

Utf8Check CheckUtf8(std::string_view bytes)
{
    bool noCharacter = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        else
            return Utf8Check::Invalid; // a continuation byte, C0 and C1 (always overlong), F5 and above
        if (bytes.size() - i < length)
            return Utf8Check::Invalid;
        for (std::size_t k = 1; k < length; ++k)
            if (!IsContinuation(static_cast<unsigned char>(bytes[i + k])))
                return Utf8Check::Invalid;
        // The second byte tells an overlong form (a value that has a
        // shorter one, such as E0 80 AF for '/'), which is no UTF-8, from a
        // surrogate or a value beyond Unicode.
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90))
            return Utf8Check::Invalid;
        if ((lead == 0xED && second >= 0xA0) || (lead == 0xF4 && second >= 0x90))
            noCharacter = true;
        i += length;
    }
    return noCharacter ? Utf8Check::NoCharacter : Utf8Check::Valid;
}

void AppendUtf8(std::string& text, std::uint32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::uint32_t Unit(std::string_view bytes, std::size_t at, std::size_t size, bool bigEndian)
{
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < size; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? k : size - 1 - k)]);
        unit = (unit << 8) | byte;
    }
    return unit;
}

bool IsHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::string();
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t unit = Unit(bytes, i, 2, bigEndian);
        if (IsLowSurrogate(unit))
            return std::string();
        if (!IsHighSurrogate(unit)) {
            AppendUtf8(text, unit);
            continue;
        }
        if (i + 2 >= bytes.size())
            return std::string();
        const std::uint32_t low = Unit(bytes, i + 2, 2, bigEndian);
        if (!IsLowSurrogate(low))
            return std::string();
        AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
    }
    return text;
}

std::string DecodeUtf32(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 4 != 0)
        return std::string();
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t unit = Unit(bytes, i, 4, bigEndian);
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            return std::string();
        AppendUtf8(text, unit);
    }
    return text;
}

std::string DecodeLatin1(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes)
        AppendUtf8(text, static_cast<unsigned char>(byte));
    return text;
}

bool StartsWith(std::string_view bytes, std::string_view mark)
{
    return bytes.substr(0, mark.size()) == mark;
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    return CheckUtf8(bytes) == Utf8Check::Valid;
}

std::string DecodeText(std::string_view bytes)
{
    using namespace std::string_view_literals;
    // UTF-32's little-endian mark begins with UTF-16's, so it is looked
    // for first.
    if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) {
        const std::string_view rest = bytes.substr(3);
        return IsValidUtf8(rest) ? std::string(rest) : std::string();
    }
    if (StartsWith(bytes, "\xFF\xFE\0\0"sv))
        return DecodeUtf32(bytes.substr(4), false);
    if (StartsWith(bytes, "\0\0\xFE\xFF"sv))
        return DecodeUtf32(bytes.substr(4), true);
    if (StartsWith(bytes, "\xFF\xFE"sv))
        return DecodeUtf16(bytes.substr(2), false);
    if (StartsWith(bytes, "\xFE\xFF"sv))
        return DecodeUtf16(bytes.substr(2), true);
    switch (CheckUtf8(bytes)) {
    case Utf8Check::Valid:
        return std::string(bytes);
    case Utf8Check::NoCharacter:
        return std::string();
    case Utf8Check::Invalid:
        break;
    }
    return DecodeLatin1(bytes);
}
