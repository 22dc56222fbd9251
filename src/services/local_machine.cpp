/*
 * Lists the machine's interface addresses and keeps only IPv4 ones that are neither loopback nor
 * link-local. Each kept address is scored from its interface name and subnet, and the list is
 * sorted best first. getIpAddresses runs that ranking, logs the winner and drops repeated
 * addresses while keeping their order. getSaveDirectory picks the downloads folder, or documents
 * when downloads is unknown, and creates a ShareFiles folder inside it, throwing TransferFailure
 * when that fails.
 */
#include "local_machine.h"

#include "engine_log.h"
#include "transfer_failure.h"

#include <QDir>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QStandardPaths>

#include <algorithm>

namespace LocalMachine {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> fragments)
{
    // The match is a case-sensitive substring test; scoreAddress passes a lowercased name, so
    // fragments match whatever case the system reports.
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](const char *fragment) { return text.contains(QLatin1String(fragment)); });
}

} // namespace

QList<InterfaceAddress> systemInterfaceAddresses()
{
    QList<InterfaceAddress> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            result.append({interface.humanReadableName(), entry.ip().toString()});
    }
    return result;
}

int scoreAddress(const QString &interfaceName, const QString &ip)
{
    const QString n = interfaceName.toLower();
    // Penalties and bonuses add up. "wlan0" gets +20 from "wlan" and +10 from "lan", a total of
    // 30. "eth0" gets 15. "vEthernet (WSL)" gets -50 from "wsl", then +15 from "eth", a total of
    // -35.
    int score = 0;
    // Virtual adapters, container and VM bridges rarely lead to another device.
    if (containsAny(n, {"virtual", "wsl", "vbox", "virtualbox", "vmware", "vmnet", "hyper-v", "vethernet", "pseudo",
                        "host-only", "loopback", "isatap", "teredo", "docker", "veth", "virbr", "br-", "lxc", "lxd",
                        "cni", "flannel", "podman"}))
        score = -50;
    // A name containing "local area connection*" also contains '*', so it loses 30 once, not
    // twice.
    if (n.contains(QLatin1String("local area connection*")) || n.contains(QLatin1Char('*')))
        score -= 30;
    // Windows' hotspot and VirtualBox host-only networks.
    if (ip.startsWith(QLatin1String("192.168.137.")) || ip.startsWith(QLatin1String("192.168.56.")))
        score -= 20;
    if (containsAny(n, {"wi-fi", "wifi", "wlan"}) || n.startsWith(QLatin1String("wl")))
        score += 20;
    if (containsAny(n, {"ethernet", "eth"}) || n.startsWith(QLatin1String("en")))
        score += 15;
    if (containsAny(n, {"lan", "local area connection"}))
        score += 10;
    return score;
}

QList<AddressCandidate> rankAddresses(const QList<InterfaceAddress> &addresses)
{
    QList<AddressCandidate> candidates;
    for (const InterfaceAddress &entry : addresses) {
        const QHostAddress address(entry.ip);
        // Text that is not an address gives a null QHostAddress, so such strings are dropped along
        // with IPv6 and loopback.
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        const QString ip = address.toString();
        // 169.254.x.x is the self-assigned link-local range, which other devices normally cannot
        // reach.
        if (ip.startsWith(QLatin1String("169.254.")))
            continue;
        candidates.append({entry.interfaceName, ip, scoreAddress(entry.interfaceName, ip)});
    }
    // Among equal scores the system's interface order is kept, so the earlier interface stays
    // first and is the one logged.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const AddressCandidate &a, const AddressCandidate &b) { return a.score > b.score; });
    return candidates;
}

QStringList getIpAddresses(const QList<InterfaceAddress> &addresses)
{
    const QList<AddressCandidate> candidates = rankAddresses(addresses);
    if (!candidates.isEmpty()) {
        const AddressCandidate &best = candidates.first();
        qCInfo(lcAddresses).noquote() << "Selected best desktop IP: " + best.ip + " on interface: " + best.interfaceName
                + " (score: " + QString::number(best.score) + ")";
    }
    QStringList result;
    for (const AddressCandidate &candidate : candidates) {
        // A linear check keeps only the first, highest-ranked occurrence of an address that
        // appears on two interfaces.
        if (!result.contains(candidate.ip))
            result.append(candidate.ip);
    }
    return result;
}

QString getDeviceName()
{
    return QHostInfo::localHostName();
}

QString getSaveDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // writableLocation returns empty only when the location cannot be determined, so an existing
    // but unwritable downloads folder is still used.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = base + QStringLiteral("/ShareFiles");
    // An existing directory skips mkpath. A plain file at that path makes mkpath fail and throw,
    // and mkpath creates any missing parents.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw TransferFailure(QStringLiteral("FileSystemException"),
                              QStringLiteral("Creation failed, path = '") + path + QLatin1Char('\''));
    return path;
}

} // namespace LocalMachine
