/*
 * Reads the system's interface list, turns its IPv4 entries into InterfaceAddress records, and
 * appends their addresses to the caller's list in the order RankAddresses gives. The host name
 * comes from gethostname.
 */
#include "web/local_addresses.h"

#include "web/address_rank.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

std::string GetLocalAddresses(std::vector<std::string>& list, bool skipLoopback)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        return "getifaddrs failed with error: " + std::to_string(error) + ". " +
               std::generic_category().message(error);
    }

    // Collected first, so that the list is only touched once all went well.
    std::vector<InterfaceAddress> found;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in address;
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
            continue;
        const unsigned flags = entry->ifa_flags;
        // Name and text are copied into strings here, so the system's list can be freed before the
        // ranking.
        found.push_back(InterfaceAddress{entry->ifa_name ? entry->ifa_name : "", text,
                                         (flags & IFF_UP) && (flags & IFF_RUNNING), (flags & IFF_LOOPBACK) != 0,
                                         (flags & IFF_POINTOPOINT) != 0});
    }
    freeifaddrs(interfaces);

    for (const std::string& address : RankAddresses(found))
        AppendLocalAddress(list, address, skipLoopback);
    return std::string();
}

std::string GetHostName()
{
    // A name of the longest length allowed may come without its end mark.
    char name[256] = {};
    // The last byte is held back from the call and stays zero, so the name is terminated even when
    // it fills the rest.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}
