/*
 * Lets a QML engine's LanguageBridge singleton and the application's LanguageController find each
 * other. The engine stores both as dynamic properties, so create and provide may run in either
 * order and the second one finds the first. The bridge passes on the controller's languageChanged
 * and uses enUS while it has no controller. translate and cleanErrorMessage take the language code
 * from the caller rather than reading the controller.
 */
#include "language_bridge.h"

#include "services/language_service.h"
#include "utils/error_handler.h"
#include "utils/localization.h"

#include <QJSValueIterator>
#include <QQmlEngine>

namespace {

// The engine keeps its controller and its bridge in these properties, so that a
// bridge created later, and a controller provided later, still meet.
constexpr char controllerProperty[] = "quillbayLanguageController";
constexpr char bridgeProperty[] = "quillbayLanguageBridge";

// {count: 3} becomes [("count", "3")]; a value that is not an object gives empty params.
TranslationParams toParams(const QJSValue &params)
{
    TranslationParams result;
    if (!params.isObject())
        return result;
    QJSValueIterator it(params); // in the object's own property order
    while (it.hasNext()) {
        it.next();
        result.append({it.name(), it.value().toString()});
    }
    return result;
}

} // namespace

LanguageBridge::LanguageBridge(LanguageController *controller)
{
    setController(controller);
}

LanguageBridge *LanguageBridge::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto *bridge = new LanguageBridge(qmlEngine->property(controllerProperty).value<LanguageController *>());
    // Held through a QPointer, which becomes null when the bridge is destroyed, so provide then
    // finds no bridge.
    qmlEngine->setProperty(bridgeProperty, QVariant::fromValue(QPointer<QObject>(bridge)));
    return bridge;
}

void LanguageBridge::provide(QQmlEngine &engine, LanguageController &controller)
{
    engine.setProperty(controllerProperty, QVariant::fromValue(&controller));
    // With no bridge yet, create later reads the controller from the property set just above.
    if (auto *bridge = qobject_cast<LanguageBridge *>(engine.property(bridgeProperty).value<QPointer<QObject>>()))
        bridge->setController(&controller);
}

void LanguageBridge::setController(LanguageController *controller)
{
    // Setting the same controller again emits nothing.
    if (m_controller == controller)
        return;
    // Removes every connection from the old controller to this bridge, so its changes stop
    // arriving here.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &LanguageController::languageChanged, this, &LanguageBridge::languageChanged);
    // Also emitted on the first assignment, so bindings read language and rightToLeft again.
    Q_EMIT languageChanged();
}

QString LanguageBridge::language() const
{
    // With no controller the code is enUS's, and isRightToLeft below is false.
    return (m_controller ? m_controller->language() : AppLanguage::enUS).code();
}

bool LanguageBridge::isRightToLeft() const
{
    return m_controller && m_controller->language().isRightToLeft();
}

QVariantList LanguageBridge::languages() const
{
    QVariantList result;
    for (AppLanguage language : AppLanguage::all())
        result.append(QVariantMap{{QStringLiteral("code"), language.code()}, {QStringLiteral("label"), language.label()}});
    return result;
}

// An unknown code goes through AppLanguage::fromCode.
QString LanguageBridge::translate(const QString &languageCode, const QString &key, const QJSValue &params) const
{
    return AppTranslations::tr(AppLanguage::fromCode(languageCode), key, toParams(params));
}

QString LanguageBridge::cleanErrorMessage(const QString &languageCode, const QString &error) const
{
    return getCleanErrorMessage(AppLanguage::fromCode(languageCode), error);
}

void LanguageBridge::setLanguage(const QString &code)
{
    if (!m_controller)
        return;
    // A linear search of every language by code; no match leaves the language unchanged and logs a
    // warning.
    for (AppLanguage language : AppLanguage::all()) {
        if (language.code() == code) {
            m_controller->setLanguage(language);
            return;
        }
    }
    qWarning("LanguageScope: no language has the code %s", qPrintable(code));
}
