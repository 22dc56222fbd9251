/*
 * Gives each QML engine one LanguageScope singleton that is tied to the application's
 * LanguageController. Both are kept as dynamic properties on the engine, so create and provide
 * meet in either order. translate and cleanErrorMessage read the controller's language when they
 * are called. QML reaches them through the tr and getCleanErrorMessage properties, which return
 * the methods as function values. Those properties notify on languageChanged, so bindings that
 * call them run again after a switch.
 */
#include "language_scope.h"

#include "services/language_service.h"
#include "utils/error_handler.h"
#include "utils/localization.h"

#include <QJSValueIterator>
#include <QQmlEngine>

namespace {

// The engine keeps its controller and its scope in these properties, so that a
// scope created later, and a controller provided later, still meet.
constexpr char controllerProperty[] = "quillbayLanguageController";
constexpr char scopeProperty[] = "quillbayLanguageScope";

TranslationParams toParams(const QJSValue &params)
{
    TranslationParams result;
    if (!params.isObject())
        return result;
    QJSValueIterator it(params); // keeps the object's own property order
    while (it.hasNext()) {
        it.next();
        result.append({it.name(), it.value().toString()});
    }
    return result;
}

} // namespace

LanguageScope::LanguageScope(LanguageController *controller)
{
    setController(controller);
}

LanguageScope *LanguageScope::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // A controller that has not been provided yet reads as null here, and the scope falls back to
    // enUS until provide runs.
    auto *scope = new LanguageScope(qmlEngine->property(controllerProperty).value<LanguageController *>());
    // A QPointer, so a scope that was destroyed reads as null in provide.
    qmlEngine->setProperty(scopeProperty, QVariant::fromValue(QPointer<QObject>(scope)));
    return scope;
}

void LanguageScope::provide(QQmlEngine &engine, LanguageController &controller)
{
    engine.setProperty(controllerProperty, QVariant::fromValue(&controller));
    // If the scope already exists it switches now; if not, create reads the property that was just
    // set.
    if (auto *scope = qobject_cast<LanguageScope *>(engine.property(scopeProperty).value<QPointer<QObject>>()))
        scope->setController(&controller);
}

void LanguageScope::setController(LanguageController *controller)
{
    if (m_controller == controller)
        return;
    // Disconnects everything the old controller had connected to this scope before the new one is
    // connected.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &LanguageController::languageChanged, this, &LanguageScope::languageChanged);
    // Emitted on every real change, including the first one, which also refreshes tr and
    // getCleanErrorMessage.
    Q_EMIT languageChanged();
}

QString LanguageScope::language() const
{
    return m_controller ? m_controller->language().code() : AppLanguage(AppLanguage::enUS).code();
}

bool LanguageScope::isRightToLeft() const
{
    return m_controller && m_controller->language().isRightToLeft();
}

QVariantList LanguageScope::languages() const
{
    QVariantList result;
    for (AppLanguage language : AppLanguage::all())
        result.append(QVariantMap{{QStringLiteral("code"), language.code()}, {QStringLiteral("label"), language.label()}});
    return result;
}

// The language is taken when the call is made; bindings run again only because the tr property
// notifies.
QString LanguageScope::translate(const QString &key, const QJSValue &params) const
{
    const AppLanguage language = m_controller ? m_controller->language() : AppLanguage::enUS;
    return AppTranslations::tr(language, key, toParams(params));
}

QString LanguageScope::cleanErrorMessage(const QString &error) const
{
    return getCleanErrorMessage(m_controller ? m_controller->language() : AppLanguage::enUS, error);
}

void LanguageScope::setLanguage(const QString &code)
{
    if (!m_controller)
        return;
    for (AppLanguage language : AppLanguage::all()) {
        if (language.code() == code) {
            m_controller->setLanguage(language);
            return;
        }
    }
    qWarning("LanguageScope: no language has the code %s", qPrintable(code));
}

QJSValue LanguageScope::trFunction()
{
    // The function value does not change, but re-reading it on each notification makes the
    // dependent bindings run again.
    return method("translate");
}

QJSValue LanguageScope::cleanErrorFunction()
{
    return method("cleanErrorMessage");
}

// Wraps this object as a JS value and returns its named invokable as a callable property.
QJSValue LanguageScope::method(const char *name)
{
    QJSEngine *engine = qjsEngine(this);
    // Without an associated JS engine the result is an undefined QJSValue.
    if (!engine)
        return {};
    return engine->toScriptValue(static_cast<QObject *>(this)).property(QString::fromLatin1(name));
}
