#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LanguageController;
class QJSEngine;
class QQmlEngine;

// The C++ side of the QML singleton LanguageScope: it carries the application's
// LanguageController into a QML engine, one bridge per engine. Its lookups take
// the language as an argument, so that LanguageScope's bindings depend on it.
class LanguageBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The code of the selected language, e.g. "en_us".
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool rightToLeft READ isRightToLeft NOTIFY languageChanged)
    // Every language in display order, as { code, label }.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    static LanguageBridge *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Gives engine the controller; called before any QML that shows a text is
    // loaded, so the very first frame is already in the saved language.
    static void provide(QQmlEngine &engine, LanguageController &controller);

    [[nodiscard]] QString language() const;
    [[nodiscard]] bool isRightToLeft() const;
    [[nodiscard]] QVariantList languages() const;

    // params: an object from placeholder name to replacement, applied in its order.
    Q_INVOKABLE QString translate(const QString &languageCode, const QString &key,
                                  const QJSValue &params = QJSValue()) const;
    Q_INVOKABLE QString cleanErrorMessage(const QString &languageCode, const QString &error) const;
    // Selects the language with this code; unknown codes are ignored.
    Q_INVOKABLE void setLanguage(const QString &code);

Q_SIGNALS:
    void languageChanged();

private:
    explicit LanguageBridge(LanguageController *controller);
    void setController(LanguageController *controller);

    QPointer<LanguageController> m_controller;
};
