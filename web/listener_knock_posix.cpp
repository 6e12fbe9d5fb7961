/*
 * Starts a non-blocking connect, gives it up to 100 ms to finish and closes the socket whatever
 * the outcome.
 */
#include "web/listener_knock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

void KnockOn(const ListenerAddress& address)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<unsigned short>(address.port));
    // The range is tested on the int, since the cast above keeps only 16 bits: 65537 would become
    // port 1.
    if (address.port <= 0 || address.port > 65535 || inet_pton(AF_INET, address.ipv4.c_str(), &target.sin_addr) != 1)
        return;
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno == EINPROGRESS) {
        pollfd wait{sock, POLLOUT, 0};
        (void)poll(&wait, 1, 100);
    }
    close(sock);
}
