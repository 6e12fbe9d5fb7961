/*
 * Walks the comma-separated port list and the given ports in step, pairing each entry's host with
 * the port at the same position.
 */
#include "web/listener_knock.h"

#include "web/access_text.h"

#include <cstddef>

std::vector<ListenerAddress> ListenerAddresses(const std::string& portList, const std::vector<int>& ports)
{
    std::vector<ListenerAddress> addresses;
    std::size_t at = 0;
    for (int port : ports) {
        // After "8080" at is 5, past the size of 4, so a second port finds no entry and ends the
        // loop.
        if (at > portList.size())
            break;
        std::size_t end = portList.find(',', at);
        if (end == std::string::npos)
            end = portList.size();
        const std::string entry = portList.substr(at, end - at);
        at = end + 1;

        const std::size_t colon = entry.rfind(':');
        std::string host = colon == std::string::npos ? std::string() : entry.substr(0, colon);
        if (!IsIpv4Text(host) || host == "0.0.0.0")
            host = "127.0.0.1";
        addresses.push_back(ListenerAddress{host, port});
    }
    return addresses;
}
