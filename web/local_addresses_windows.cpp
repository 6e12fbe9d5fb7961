// The address table of the IP helper, in the system's order.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// inet_ntoa is the system's own text form of an address; it is deprecated
// only in favour of functions that also handle IPv6.
#ifndef _WINSOCK_DEPRECATED_NO_WARNINGS
#define _WINSOCK_DEPRECATED_NO_WARNINGS
#endif

#include "web/local_addresses.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdlib>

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

// Keeps Winsock started while inet_ntoa runs, whoever else has started it.
class WinsockUse {
public:
    WinsockUse()
    {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockUse()
    {
        if (started)
            WSACleanup();
    }
    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;

private:
    bool started = false;
};

} // namespace

std::string GetLocalAddresses(std::vector<std::string>& list, bool skipLoopback)
{
    // First try with room for the count and one row; the answer to a
    // buffer too small is the size the table needs.
    ULONG size = 0;
    auto* table = static_cast<MIB_IPADDRTABLE*>(std::malloc(sizeof(MIB_IPADDRTABLE)));
    if (table) {
        if (GetIpAddrTable(table, &size, FALSE) == ERROR_INSUFFICIENT_BUFFER) {
            std::free(table);
            table = static_cast<MIB_IPADDRTABLE*>(std::malloc(size));
            if (!table)
                return "Memory allocation failed for GetIpAddrTable\n";
        }
    }

    const DWORD result = GetIpAddrTable(table, &size, FALSE);
    if (result != NO_ERROR || !table) {
        // The system's text first, before anything else can change the
        // thread's last error.
        const std::string systemText = LastErrorText();
        std::free(table);
        return "GetIpAddrTable failed with error: " + std::to_string(result) + ". " + systemText;
    }

    const WinsockUse winsock;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        in_addr address;
        address.S_un.S_addr = table->table[i].dwAddr;
        const char* text = inet_ntoa(address);
        if (text)
            AppendLocalAddress(list, text, skipLoopback);
    }
    std::free(table);
    return std::string();
}
