// Which of the machine's addresses a phone at the venue most likely
// reaches: the one Help shows, with the others after it. Plain C++, tested
// without a network: the platform files only gather the facts.
#pragma once

#include <string>
#include <vector>

// One IPv4 address of one network interface, as the system reports it.
struct InterfaceAddress {
    // The interface's name: "eth0", "wlp2s0", "docker0" on Linux, the
    // adapter's friendly name ("Wi-Fi", "vEthernet (WSL)") on Windows.
    std::string name;
    // Dotted form.
    std::string address;
    // Up and carrying traffic (Linux: IFF_UP and IFF_RUNNING; Windows: the
    // adapter's operational status is up).
    bool up = false;
    // The loopback interface (IFF_LOOPBACK; the software loopback adapter).
    bool loopback = false;
    // A tunnel or point-to-point link, or an adapter the system calls
    // virtual (IFF_POINTOPOINT; the tunnel, PPP and virtual adapter types).
    bool tunnel = false;
};

// The addresses, likeliest reachable first; the order of the system is
// kept among equals. First the interfaces that are up and are neither
// loopback nor link-local (169.254/16): physical ones before bridges,
// tunnels and container or virtual-machine interfaces, and on each a
// private address (10/8, 172.16/12, 192.168/16) before any other. Then
// link-local addresses, interfaces that are down, and loopback.
std::vector<std::string> RankAddresses(const std::vector<InterfaceAddress>& found);

// Whether an interface's name says that it is a bridge, a tunnel or the
// link of a container or virtual machine ("docker0", "br-1a2b", "veth12",
// "virbr0", "tun0", "tap0", "wg0", "vEthernet (WSL)", ...), in any letter
// case.
bool IsVirtualInterfaceName(const std::string& name);
