#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Questions about this machine: its IPv4 addresses ranked best first, its name, and
// the folder for received files.
namespace LocalMachine {

struct InterfaceAddress
{
    QString interfaceName;
    QString ip; // any address text; the ranking keeps only usable IPv4 ones
};

struct AddressCandidate
{
    QString interfaceName;
    QString ip;
    int score = 0;

    friend bool operator==(const AddressCandidate &, const AddressCandidate &) = default;
};

// The machine's interfaces and their addresses, in the order the system gives them.
[[nodiscard]] QList<InterfaceAddress> systemInterfaceAddresses();

// How likely an interface is to be the one other devices reach us on.
[[nodiscard]] int scoreAddress(const QString &interfaceName, const QString &ip);

// Usable IPv4 candidates with their scores, sorted best first (stable for equal scores).
[[nodiscard]] QList<AddressCandidate> rankAddresses(const QList<InterfaceAddress> &addresses);

// The ranked addresses without duplicates; prints the selected one.
[[nodiscard]] QStringList getIpAddresses(const QList<InterfaceAddress> &addresses);

[[nodiscard]] QString getDeviceName();

// downloads/ShareFiles, or documents/ShareFiles without a downloads folder; created
// when missing. Throws TransferFailure when it cannot be created.
[[nodiscard]] QString getSaveDirectory();

} // namespace LocalMachine
