#include "web/listener_knock.h"

#include <cctype>
#include <cstddef>

namespace {

// Whether the text is four dot-separated numbers of 0 to 255.
bool IsDottedIpv4(const std::string& text)
{
    int parts = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('.', at);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t length = end - at;
        if (length == 0 || length > 3)
            return false;
        int value = 0;
        for (std::size_t i = at; i < end; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return false;
            value = value * 10 + (text[i] - '0');
        }
        if (value > 255)
            return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

} // namespace

std::vector<ListenerAddress> ListenerAddresses(const std::string& portList, const std::vector<int>& ports)
{
    std::vector<ListenerAddress> addresses;
    std::size_t at = 0;
    for (int port : ports) {
        if (at > portList.size())
            break;
        std::size_t end = portList.find(',', at);
        if (end == std::string::npos)
            end = portList.size();
        const std::string entry = portList.substr(at, end - at);
        at = end + 1;

        const std::size_t colon = entry.rfind(':');
        std::string host = colon == std::string::npos ? std::string() : entry.substr(0, colon);
        if (!IsDottedIpv4(host) || host == "0.0.0.0")
            host = "127.0.0.1";
        addresses.push_back(ListenerAddress{host, port});
    }
    return addresses;
}
