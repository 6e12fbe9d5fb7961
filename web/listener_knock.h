// Waking the server's accepting thread at its stop. CivetWeb's accepting
// thread waits for a connection in rounds of two seconds and looks at its
// stop flag only between rounds, so an idle server takes up to two seconds
// to stop, and the scoreboard as long to quit. A connection to one of its
// listening sockets ends the round at once.
#pragma once

#include <string>
#include <vector>

struct ListenerAddress {
    std::string ipv4; // dotted, where a connection from this machine reaches the socket
    int port = 0;
    bool operator==(const ListenerAddress& other) const { return ipv4 == other.ipv4 && port == other.port; }
};

// Where this machine reaches each listening socket of a server started with
// the port list (entries "PORT" or "IPV4:PORT", maybe with CivetWeb's suffix
// letter), given the ports it listens on in the order of the list (so an
// entry of port 0 gets the port the system chose). An entry that names no
// IPv4 address of its own, or the wildcard 0.0.0.0, is reached on
// 127.0.0.1. Entries beyond the ports given are left out.
std::vector<ListenerAddress> ListenerAddresses(const std::string& portList, const std::vector<int>& ports);

// Opens a TCP connection to the address and closes it at once, waiting at
// most a tenth of a second for it. Sends no byte; a refused or failed
// connection is not reported (the stop then only takes its usual while).
void KnockOn(const ListenerAddress& address);
