/*
 * Builds and reads the discovery datagram and derives addresses for it; parse undoes
 * announcedName's space-to-underscore swap.
 */
#include "announcement.h"

#include "wire_format.h"

#include <QStringList>

namespace Announcement {

QString announcedName(const QString &deviceName)
{
    QString name = deviceName;
    name.replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    return name;
}

QByteArray encode(const QString &announcedName, const QString &ip)
{
    return (QLatin1String(prefix) + announcedName + QLatin1Char(':') + ip).toUtf8();
}

std::optional<Peer> parse(const QByteArray &datagram, const QString &sourceIp)
{
    // The size limit is checked before any decoding work.
    if (datagram.size() > maxDatagramBytes)
        return std::nullopt;
    const std::optional<QString> text = WireFormat::decodeUtf8(datagram);
    if (!text || !text->startsWith(QLatin1String(prefix)))
        return std::nullopt;
    // The prefix's own colon makes the name the second piece and the address the third; any
    // further pieces are ignored.
    const QStringList pieces = text->split(QLatin1Char(':'));
    if (pieces.size() < 3)
        return std::nullopt;
    Peer peer;
    // Underscores come back as spaces, so a name that had its own underscores is returned with
    // spaces.
    peer.name = QString(pieces[1]).replace(QLatin1Char('_'), QLatin1Char(' '));
    peer.ip = isUsablePeerIp(sourceIp) ? sourceIp : pieces[2];
    return peer;
}

bool isUsablePeerIp(const QString &ip)
{
    return !ip.isEmpty() && ip != QStringLiteral("0.0.0.0") && ip != QStringLiteral("255.255.255.255")
        && !ip.startsWith(QStringLiteral("127."));
}

std::optional<QString> subnetBroadcast(const QString &ip)
{
    // Only the count of pieces is checked, not their values: "a.b.c.d" gives "a.b.c.255".
    const QStringList pieces = ip.split(QLatin1Char('.'));
    if (pieces.size() != 4)
        return std::nullopt;
    return pieces.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".255");
}

} // namespace Announcement
