#include "web/access_text.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

// A form's name or value decoded; false for a broken escape.
bool FormDecode(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size())
                return false;
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "host[:port]" or "[v6]:port" -> host, lower-cased; nothing when malformed.
std::optional<std::string> AuthorityHost(std::string_view authority)
{
    if (authority.empty())
        return std::nullopt;
    std::string_view host;
    std::string_view rest;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (host.empty() || host == "[]")
        return std::nullopt;
    // What may follow the host is a port and nothing else.
    if (!rest.empty()) {
        if (rest.front() != ':')
            return std::nullopt;
        for (const char c : rest.substr(1))
            if (c < '0' || c > '9')
                return std::nullopt;
    }
    for (const char c : host)
        if (c == '/' || c == '@' || c == ' ' || c == '\t' || c == '?' || c == '#')
            return std::nullopt;
    return LowerCase(host);
}

} // namespace

std::optional<std::string> FormValue(std::string_view body, std::string_view name)
{
    std::string fieldName;
    std::string value;
    while (true) {
        const std::size_t amp = body.find('&');
        const std::string_view field = body.substr(0, amp);
        const std::size_t equals = field.find('=');
        const std::string_view rawName = field.substr(0, equals);
        if (FormDecode(rawName, fieldName) && fieldName == name) {
            const std::string_view rawValue =
                equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
            if (!FormDecode(rawValue, value))
                return std::nullopt;
            return value;
        }
        if (amp == std::string_view::npos)
            return std::nullopt;
        body.remove_prefix(amp + 1);
    }
}

std::vector<std::string_view> CookieValues(std::string_view header, std::string_view name)
{
    std::vector<std::string_view> values;
    while (!header.empty()) {
        const std::size_t semicolon = header.find(';');
        const std::string_view pair = TrimBlanks(header.substr(0, semicolon));
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && TrimBlanks(pair.substr(0, equals)) == name)
            values.push_back(TrimBlanks(pair.substr(equals + 1)));
        if (semicolon == std::string_view::npos)
            break;
        header.remove_prefix(semicolon + 1);
    }
    return values;
}

std::optional<std::string> OriginHost(std::string_view origin)
{
    const std::size_t schemeEnd = origin.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    for (const char c : origin.substr(0, schemeEnd)) {
        const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '-' || c == '.';
        if (!schemeChar)
            return std::nullopt;
    }
    return AuthorityHost(origin.substr(schemeEnd + 3));
}

std::optional<std::string> HostHeaderHost(std::string_view host)
{
    return AuthorityHost(TrimBlanks(host));
}

bool IsCrossSite(const char* fetchSite, const char* origin, const char* host)
{
    if (fetchSite && LowerCase(TrimBlanks(fetchSite)) == "cross-site")
        return true;
    if (!origin)
        return false;
    const std::optional<std::string> from = OriginHost(TrimBlanks(origin));
    const std::optional<std::string> to = host ? HostHeaderHost(host) : std::nullopt;
    return !from || !to || *from != *to;
}

bool ConstantTimeEqual(std::string_view given, std::string_view expected)
{
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        difference |= g ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

std::string ToHex(const unsigned char* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

bool FromHex(std::string_view text, unsigned char* data, std::size_t size)
{
    if (text.size() != 2 * size)
        return false;
    for (std::size_t i = 0; i < size; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        data[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}
