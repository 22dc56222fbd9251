/*
 * Implements the harness that QML tests use to start in a chosen language. Each start deletes the
 * settings file in the temporary folder, writes the code when one is given, and builds a new store
 * and controller from that file. It loads the controller and hands it to the QML engine before
 * keeping both.
 */
#include "startup_harness.h"

#include "app/language_bridge.h"

#include <QFile>
#include <QQmlEngine>

StartupHarness::StartupHarness(QQmlEngine &engine)
    : QObject(&engine)
    , m_engine(engine)
{
}

StartupHarness::~StartupHarness() = default;

QString StartupHarness::settingsPath() const
{
    return m_dir.filePath(QStringLiteral("settings.json"));
}

void StartupHarness::startWithSavedLanguage(const QVariant &code)
{
    QFile::remove(settingsPath());
    // An undefined or null value from QML arrives as an invalid or null QVariant; skipping the
    // write leaves no settings file at all.
    if (code.isValid() && !code.isNull())
        FileSettingsStore(settingsPath()).writeString(SettingsKeys::selectedLanguage, code.toString());

    auto settings = std::make_unique<FileSettingsStore>(settingsPath());
    auto controller = std::make_unique<LanguageController>(*settings);
    controller->load();
    LanguageBridge::provide(m_engine, *controller);
    // The new controller reaches QML before the old pair is released. The controller is assigned
    // before the store, so an old controller is destroyed before the store it refers to.
    m_controller = std::move(controller);
    m_settings = std::move(settings);
}

QVariant StartupHarness::savedLanguage() const
{
    // A fresh store is opened on every call, so the result reflects the file on disk rather than
    // any state held in memory.
    const std::optional<QString> saved = FileSettingsStore(settingsPath()).readString(SettingsKeys::selectedLanguage);
    return saved ? QVariant(*saved) : QVariant();
}
