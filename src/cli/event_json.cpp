#include "event_json.h"

#include "terminal.h"

#include <QJsonDocument>
#include <QJsonObject>

// Turns a TransferEvent into one compact JSON object and writes it to standard output as one line.
// Every command uses this in its JSON mode.
QByteArray eventJsonLine(const TransferEvent &event)
{
    const QJsonObject object{
        {QStringLiteral("status"), valueName(event.status)},
        {QStringLiteral("direction"), valueName(event.direction)},
        {QStringLiteral("progress"), event.progress},
        {QStringLiteral("speed"), event.speed},
        {QStringLiteral("fileName"), event.fileName},
        {QStringLiteral("fileSize"), event.fileSize},
        {QStringLiteral("message"), event.message},
        {QStringLiteral("batchId"), event.batchId},
        {QStringLiteral("batchCount"), event.batchCount},
        {QStringLiteral("currentIndex"), event.currentIndex},
    };
    // Compact output has no line breaks, so each event takes exactly one line for line-based
    // readers.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void printEventJson(const TransferEvent &event)
{
    Terminal::write(stdout, QString::fromUtf8(eventJsonLine(event)) + QLatin1Char('\n'));
}
