/*
 * Does the knock with Winsock: a non-blocking connect, a bounded wait in select, then the close.
 */
#include "web/listener_knock.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// Winsock is started by CivetWeb's library set-up, before any server runs.
void KnockOn(const ListenerAddress& address)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<unsigned short>(address.port));
    if (address.port <= 0 || address.port > 65535 || inet_pton(AF_INET, address.ipv4.c_str(), &target.sin_addr) != 1)
        return;
    const SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET)
        return;
    u_long nonBlocking = 1;
    // The order matters: connect is tried only once the socket is non-blocking, as a blocking one
    // could wait far beyond the limit.
    if (ioctlsocket(sock, FIONBIO, &nonBlocking) == 0 &&
        connect(sock, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
        WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(sock, &writable);
        // Winsock reports a failed connect in the except set, so watching both sets lets a failure
        // end the wait early.
        fd_set failed = writable;
        timeval limit{0, 100000};
        (void)select(0, nullptr, &writable, &failed, &limit);
    }
    closesocket(sock);
}
