/*
 * Parses a KEY=VALUE file into a hash, skipping blank lines, # comments and lines without a key.
 */
#include "environment_file.h"

#include <QDebug>
#include <QFile>

QHash<QString, QString> loadEnvironmentFile(const QString &path)
{
    QFile file(path);
    QString problem;
    QByteArray contents;
    // An open failure and a file holding only whitespace both end the same way: one debug line and
    // an empty hash.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        problem = file.errorString();
    else if ((contents = file.readAll()).trimmed().isEmpty())
        problem = QStringLiteral("the file is empty");
    if (!problem.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Could not load .env file: ") + problem;
        return {};
    }

    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(contents).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // "=x" has its = at index 0 and is skipped; "A = b" gives key "A" and value "b"; a
        // repeated key keeps the later value.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        values.insert(trimmed.left(equals).trimmed(), trimmed.mid(equals + 1).trimmed());
    }
    return values;
}
