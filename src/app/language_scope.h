#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LanguageController;
class QJSEngine;
class QQmlEngine;

// How QML reaches the application's LanguageController: one scope per QML engine.
//
// `tr` and `getCleanErrorMessage` are functions held in properties that notify on
// every language change, so any binding that calls them is evaluated again at
// once: every open page, dialog and sheet follows a new language without reopening.
class LanguageScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The code of the selected language, e.g. "en_us".
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(bool rightToLeft READ isRightToLeft NOTIFY languageChanged)
    // Every language in display order, as { code, label }.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    // tr(key, params): the text of key in the selected language, params an object
    // from placeholder name to replacement.
    Q_PROPERTY(QJSValue tr READ trFunction NOTIFY languageChanged)
    // getCleanErrorMessage(error): the readable message for a raw failure text.
    Q_PROPERTY(QJSValue getCleanErrorMessage READ cleanErrorFunction NOTIFY languageChanged)

public:
    static LanguageScope *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Gives engine's scope its controller; called before any QML that shows a text
    // is loaded, so the very first frame is already in the saved language.
    static void provide(QQmlEngine &engine, LanguageController &controller);

    [[nodiscard]] QString language() const;
    [[nodiscard]] bool isRightToLeft() const;
    [[nodiscard]] QVariantList languages() const;

    Q_INVOKABLE QString translate(const QString &key, const QJSValue &params = QJSValue()) const;
    Q_INVOKABLE QString cleanErrorMessage(const QString &error) const;
    // Selects the language with this code; unknown codes are ignored.
    Q_INVOKABLE void setLanguage(const QString &code);

Q_SIGNALS:
    void languageChanged();

private:
    explicit LanguageScope(LanguageController *controller);
    void setController(LanguageController *controller);
    [[nodiscard]] QJSValue trFunction();
    [[nodiscard]] QJSValue cleanErrorFunction();
    [[nodiscard]] QJSValue method(const char *name);

    QPointer<LanguageController> m_controller;
};
