// The adapters of the IP helper, with their type and status, ranked for a
// phone (web/address_rank.h).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include "web/local_addresses.h"

#include "web/address_rank.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>

std::string LastErrorText()
{
    const DWORD code = GetLastError();
    char buffer[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                   LANG_USER_DEFAULT, buffer, static_cast<DWORD>(sizeof buffer), nullptr);
    // A message too long for the buffer fails to format and may leave the
    // buffer unterminated.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

namespace {

std::string Utf8(const wchar_t* text)
{
    if (!text || !*text)
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size - 1));
    return utf8;
}

// Dotted form from the address's bytes, which are in network order.
std::string Dotted(const SOCKADDR* address)
{
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    unsigned char bytes[4];
    std::memcpy(bytes, &in.sin_addr, sizeof bytes);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

} // namespace

std::string GetLocalAddresses(std::vector<std::string>& list, bool skipLoopback)
{
    // The table's size is known only by asking; an adapter that comes up
    // between two calls makes it larger again, so a few tries are allowed.
    ULONG size = 16 * 1024;
    std::vector<IP_ADAPTER_ADDRESSES> table;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        table.resize(size / sizeof(IP_ADAPTER_ADDRESSES) + 1);
        size = static_cast<ULONG>(table.size() * sizeof(IP_ADAPTER_ADDRESSES));
        result = GetAdaptersAddresses(AF_INET, flags, nullptr, table.data(), &size);
    }
    if (result == ERROR_NO_DATA)
        return std::string();
    if (result != NO_ERROR) {
        // The function returns its error instead of setting the thread's.
        SetLastError(result);
        return "GetAdaptersAddresses failed with error: " + std::to_string(result) + ". " + LastErrorText();
    }

    std::vector<InterfaceAddress> found;
    for (const IP_ADAPTER_ADDRESSES* adapter = table.data(); adapter; adapter = adapter->Next) {
        const std::string name = Utf8(adapter->FriendlyName);
        const bool up = adapter->OperStatus == IfOperStatusUp;
        const bool loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
        const bool tunnel = adapter->IfType == IF_TYPE_TUNNEL || adapter->IfType == IF_TYPE_PPP ||
                            adapter->IfType == IF_TYPE_PROP_VIRTUAL;
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
             unicast = unicast->Next) {
            const SOCKADDR* address = unicast->Address.lpSockaddr;
            if (!address || address->sa_family != AF_INET ||
                unicast->Address.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in)))
                continue;
            found.push_back(InterfaceAddress{name, Dotted(address), up, loopback, tunnel});
        }
    }
    for (const std::string& address : RankAddresses(found))
        AppendLocalAddress(list, address, skipLoopback);
    return std::string();
}

std::string GetHostName()
{
    // The DNS name of the machine without its domain, which needs no
    // winsock start-up (unlike gethostname).
    wchar_t name[256] = {};
    DWORD size = static_cast<DWORD>(sizeof name / sizeof name[0]);
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size))
        return std::string();
    return Utf8(name);
}
