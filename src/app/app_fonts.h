#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The font families of the interface: "Inter" for text and "Outfit" for the titles
// of screens, sheets and dialogs, each replaced by the platform's default font on a
// machine that lacks it.
class AppFonts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString text READ textFamily CONSTANT)
    Q_PROPERTY(QString title READ titleFamily CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString textFamily();
    [[nodiscard]] static QString titleFamily();
};
