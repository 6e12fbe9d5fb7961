// The machine's own IPv4 addresses, for telling people where a browser
// reaches the web control, and its host name.
#pragma once

#include <string>
#include <vector>

// Appends the IPv4 address of every network interface, in dotted form and
// likeliest reachable from a phone first (see RankAddresses in
// web/address_rank.h), to the list (which is not emptied first). With
// skipLoopback, an address whose text is exactly "127.0.0.1" is left out.
// Returns empty text on success; otherwise a message ready to show, and
// the list is unchanged.
std::string GetLocalAddresses(std::vector<std::string>& list, bool skipLoopback);

// This machine's own host name as the system gives it ("scorepc", maybe
// with a domain after it); empty when the system gives none. Read once, at
// start: the web control compares Host headers with it.
std::string GetHostName();

// The one rule for each address found: append it, unless it is the
// loopback text and loopback is skipped. Only the exact text counts, so
// 127.0.0.2 and duplicates stay.
inline void AppendLocalAddress(std::vector<std::string>& list, const std::string& address, bool skipLoopback)
{
    if (skipLoopback && address == "127.0.0.1")
        return;
    list.push_back(address);
}

#ifdef _WIN32
// The system's message for the calling thread's last error code, in the
// user's language, at most 255 characters.
std::string LastErrorText();
#endif
