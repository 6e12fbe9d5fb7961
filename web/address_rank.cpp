/*
 * Orders interface addresses by a small integer rank worked out from the address text, the entry's
 * flags and its name. RankAddresses gets each number from Rank, which parses the address with
 * Octets and puts the name to IsVirtualInterfaceName; it then sorts by that number and returns the
 * address texts alone. No state is kept between calls.
 */
#include "web/address_rank.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace {

// The four numbers of a dotted address, or nothing for any other text.
std::optional<std::array<int, 4>> Octets(const std::string& address)
{
    std::array<int, 4> octets{};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = at;
        int value = 0;
        // Stopping after three digits keeps value at 999 or less; in "1234.0.0.1" the 4 then
        // stands where the dot must be, and the text is refused.
        while (end < address.size() && end - at < 3 && std::isdigit(static_cast<unsigned char>(address[end])))
            value = value * 10 + (address[end++] - '0');
        if (end == at || value > 255)
            return std::nullopt;
        octets[i] = value;
        if (i < 3) {
            if (end >= address.size() || address[end] != '.')
                return std::nullopt;
            ++end;
        }
        at = end;
    }
    if (at != address.size())
        return std::nullopt;
    return octets;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Lower is likelier.
int Rank(const InterfaceAddress& entry)
{
    const auto octets = Octets(entry.address);
    const bool loopback = entry.loopback || (octets && (*octets)[0] == 127);
    // Tested before the up flag, so a loopback interface that is down still ranks 6, not 5.
    if (loopback)
        return 6;
    if (!entry.up)
        return 5;
    // The empty case comes first because the tests after it, and the code below, read through
    // octets.
    if (!octets || ((*octets)[0] == 169 && (*octets)[1] == 254) || (*octets)[0] == 0)
        return 4;
    const auto& o = *octets;
    const bool privateRange =
        o[0] == 10 || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) || (o[0] == 192 && o[1] == 168);
    const bool physical = !entry.tunnel && !IsVirtualInterfaceName(entry.name);
    return (physical ? 0 : 2) + (privateRange ? 0 : 1);
}

} // namespace

bool IsVirtualInterfaceName(const std::string& name)
{
    // Linux: Docker and Podman, bridges of every kind, virtual Ethernet
    // pairs, libvirt, LXC/LXD, VirtualBox and VMware host links, Kubernetes
    // network plugins, and VPN tunnels (OpenVPN, WireGuard, Tailscale,
    // ZeroTier). Windows: Hyper-V and WSL switches, VirtualBox and VMware
    // adapters.
    static const char* const prefixes[] = {
        "docker", "br", "veth", "virbr", "tun", "tap", "wg", "podman", "cni", "flannel", "cali", "weave",
        "kube", "lxc", "lxd", "vboxnet", "vmnet", "tailscale", "zt", "ppp", "utun", "vethernet",
        "virtualbox", "vmware", "hyper-v",
    };
    for (const char* prefix : prefixes)
        if (StartsWithNoCase(name, prefix))
            return true;
    return false;
}

std::vector<std::string> RankAddresses(const std::vector<InterfaceAddress>& found)
{
    // The pointers refer into found, which must stay unchanged until the texts are copied out.
    std::vector<std::pair<int, const InterfaceAddress*>> ranked;
    ranked.reserve(found.size());
    for (const InterfaceAddress& entry : found)
        ranked.emplace_back(Rank(entry), &entry);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> addresses;
    addresses.reserve(ranked.size());
    for (const auto& entry : ranked)
        addresses.push_back(entry.second->address);
    return addresses;
}
