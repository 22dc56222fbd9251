#pragma once

#include <QHash>
#include <QString>

// Reads the KEY=VALUE lines of an optional environment file. The application uses
// none of its values; a missing, empty or unreadable file is not an error, only one
// console line that starts "Could not load .env file: ".
QHash<QString, QString> loadEnvironmentFile(const QString &path);
