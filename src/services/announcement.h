#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The datagram a receiver broadcasts every second so senders can list it:
// "Kestrelix:<name>:<IPv4 address>", UTF-8.
namespace Announcement {

inline constexpr auto prefix = "Kestrelix:";
// Larger datagrams are not announcements; they are dropped unread.
inline constexpr qint64 maxDatagramBytes = 2048;

struct Peer
{
    QString name;
    QString ip;

    friend bool operator==(const Peer &, const Peer &) = default;
};

// The name as announced: ":" and spaces become "_".
[[nodiscard]] QString announcedName(const QString &deviceName);

[[nodiscard]] QByteArray encode(const QString &announcedName, const QString &ip);

// The peer an announcement describes, or nothing for a datagram that is not one. The
// source address replaces the announced one whenever it is usable.
[[nodiscard]] std::optional<Peer> parse(const QByteArray &datagram, const QString &sourceIp);

// Not empty, not 0.0.0.0, not 255.255.255.255, not loopback (127.*).
[[nodiscard]] bool isUsablePeerIp(const QString &ip);

// The broadcast address of the address's /24 network ("10.1.2.3" -> "10.1.2.255").
[[nodiscard]] std::optional<QString> subnetBroadcast(const QString &ip);

} // namespace Announcement
