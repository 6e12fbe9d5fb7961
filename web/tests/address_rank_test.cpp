// Which address Help shows a phone: the machine's addresses ranked from
// (name, address, flags) as the system reports them.
#include "web/address_rank.h"

#include <gtest/gtest.h>

namespace {

// Flags as the system sets them.
constexpr bool UP = true, DOWN = false;

InterfaceAddress Link(const char* name, const char* address, bool up = UP)
{
    return InterfaceAddress{name, address, up, false, false};
}
InterfaceAddress Loopback(const char* name, const char* address)
{
    return InterfaceAddress{name, address, UP, true, false};
}
InterfaceAddress Tunnel(const char* name, const char* address)
{
    return InterfaceAddress{name, address, UP, false, true};
}

struct RankCase {
    const char* name;
    std::vector<InterfaceAddress> found; // in the system's order
    std::vector<std::string> ranked;
};

class Ranking : public ::testing::TestWithParam<RankCase> {};

TEST_P(Ranking, PutsTheAddressAPhoneMostLikelyReachesFirstAndKeepsEveryAddress)
{
    EXPECT_EQ(RankAddresses(GetParam().found), GetParam().ranked);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, Ranking,
    ::testing::Values(
        RankCase{"Nothing", {}, {}},
        RankCase{"OnlyLoopback", {Loopback("lo", "127.0.0.1")}, {"127.0.0.1"}},
        RankCase{"PlainPc", {Loopback("lo", "127.0.0.1"), Link("enp3s0", "192.168.1.20")},
                 {"192.168.1.20", "127.0.0.1"}},
        // Docker's bridge comes first in the system's order on many PCs.
        RankCase{"DockerBeforeWifi",
                 {Loopback("lo", "127.0.0.1"), Link("docker0", "172.17.0.1"), Link("br-4f2a9c", "172.18.0.1"),
                  Link("wlp2s0", "192.168.0.34")},
                 {"192.168.0.34", "172.17.0.1", "172.18.0.1", "127.0.0.1"}},
        RankCase{"LibvirtAndVethPairs",
                 {Link("virbr0", "192.168.122.1"), Link("veth1c2d", "10.88.0.1"), Link("eth0", "10.0.0.15")},
                 {"10.0.0.15", "192.168.122.1", "10.88.0.1"}},
        // A VPN: WireGuard by its name, OpenVPN's tun by its name and its
        // point-to-point flag, a tap by its name.
        RankCase{"VpnTunnels",
                 {Link("wg0", "10.66.0.2"), Tunnel("tun0", "10.8.0.6"), Link("tap0", "10.9.0.2"),
                  Tunnel("vpn-office", "10.10.0.2"), Link("eno1", "172.20.5.9")},
                 {"172.20.5.9", "10.66.0.2", "10.8.0.6", "10.9.0.2", "10.10.0.2"}},
        // The private ranges' edges: 172.15 and 172.32 are public.
        RankCase{"PrivateRangesBeforeOthersOnPhysicalLinks",
                 {Link("eth0", "172.15.0.1"), Link("eth1", "172.32.0.1"), Link("eth2", "100.64.0.5"),
                  Link("eth3", "172.31.255.254"), Link("eth4", "8.8.4.4"), Link("eth5", "172.16.0.1"),
                  Link("eth6", "192.169.0.1"), Link("eth7", "11.0.0.1"), Link("eth8", "10.255.255.255")},
                 {"172.31.255.254", "172.16.0.1", "10.255.255.255", "172.15.0.1", "172.32.0.1", "100.64.0.5",
                  "8.8.4.4", "192.169.0.1", "11.0.0.1"}},
        // A public address on the venue's own network beats any bridge.
        RankCase{"PublicPhysicalBeforePrivateVirtual",
                 {Link("docker0", "172.17.0.1"), Link("eth0", "141.20.1.7")}, {"141.20.1.7", "172.17.0.1"}},
        RankCase{"LinkLocalLast",
                 {Link("eth0", "169.254.12.7"), Link("wlan0", "192.168.4.2"), Link("docker0", "172.17.0.1")},
                 {"192.168.4.2", "172.17.0.1", "169.254.12.7"}},
        // Not link-local: 169.253 and 169.255 are ordinary public addresses.
        RankCase{"LinkLocalEdges",
                 {Link("eth0", "169.254.0.1"), Link("eth1", "169.253.0.1"), Link("eth2", "169.255.0.1")},
                 {"169.253.0.1", "169.255.0.1", "169.254.0.1"}},
        // An interface that is down (or has no carrier) goes after every
        // interface that is up, but before loopback.
        RankCase{"DownInterfaces",
                 {Link("eth0", "192.168.1.5", DOWN), Loopback("lo", "127.0.0.1"), Link("docker0", "172.17.0.1"),
                  Link("wlan0", "10.1.1.4", DOWN), Link("eth1", "8.8.8.8")},
                 {"8.8.8.8", "172.17.0.1", "192.168.1.5", "10.1.1.4", "127.0.0.1"}},
        // Loopback by its flag or by its address.
        RankCase{"LoopbackByFlagOrAddress",
                 {Loopback("lo", "10.0.0.1"), Link("dummy0", "127.0.1.1"), Link("eth0", "192.168.1.2")},
                 {"192.168.1.2", "10.0.0.1", "127.0.1.1"}},
        RankCase{"SystemOrderKeptAmongEquals",
                 {Link("wlan0", "192.168.1.9"), Link("eth0", "10.0.0.4"), Link("eth0", "10.0.0.5"),
                  Link("wlan0", "192.168.1.9")},
                 {"192.168.1.9", "10.0.0.4", "10.0.0.5", "192.168.1.9"}},
        // Windows: adapters by their friendly names, tunnels by their type.
        RankCase{"WindowsAdapters",
                 {Link("vEthernet (WSL)", "172.25.48.1"), Loopback("Loopback Pseudo-Interface 1", "127.0.0.1"),
                  Link("VirtualBox Host-Only Network", "192.168.56.1"), Tunnel("Teredo", "10.200.0.1"),
                  Link("Wi-Fi", "192.168.178.23"), Link("Ethernet", "192.168.1.40", DOWN)},
                 {"192.168.178.23", "172.25.48.1", "192.168.56.1", "10.200.0.1", "192.168.1.40", "127.0.0.1"}},
        // Text that is no dotted address is kept, after the usable ones.
        RankCase{"Unreadable", {Link("eth0", "1.2.3"), Link("eth1", "192.168.1.1")}, {"192.168.1.1", "1.2.3"}}),
    [](const ::testing::TestParamInfo<RankCase>& p) { return std::string(p.param.name); });

TEST(VirtualInterfaceNames, AreToldFromPhysicalOnesByTheirStart)
{
    for (const char* name : {"docker0", "br-4f2a9c", "br0", "veth1c2d", "virbr0", "virbr0-nic", "tun0", "tap0",
                             "wg0", "lxcbr0", "lxdbr0", "vboxnet0", "vmnet8", "cni0", "flannel.1", "cali12ab",
                             "tailscale0", "ztabcdef", "podman0", "vEthernet (Default Switch)", "VETH0"})
        EXPECT_TRUE(IsVirtualInterfaceName(name)) << name;
    for (const char* name : {"eth0", "enp3s0", "eno1", "ens33", "wlan0", "wlp2s0", "Ethernet", "Wi-Fi",
                             "Ethernet 2", "Local Area Connection", "lo", "", "usb0", "en0"})
        EXPECT_FALSE(IsVirtualInterfaceName(name)) << name;
}

} // namespace
