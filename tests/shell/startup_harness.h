#pragma once

#include "services/language_service.h"
#include "services/settings_store.h"

#include <QObject>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class QQmlEngine;

// Starts the shell's language the way the application does, from a real settings
// file in a temporary folder, so QML tests can begin with any saved language.
class StartupHarness : public QObject
{
    Q_OBJECT

public:
    explicit StartupHarness(QQmlEngine &engine);
    ~StartupHarness() override;

    // A fresh settings file holding code under "selected_language" (nothing when
    // code is undefined), then a controller loaded from it and handed to QML.
    Q_INVOKABLE void startWithSavedLanguage(const QVariant &code);
    // "selected_language" as a newly opened store reads it from the file.
    Q_INVOKABLE QVariant savedLanguage() const;

private:
    [[nodiscard]] QString settingsPath() const;

    QQmlEngine &m_engine;
    QTemporaryDir m_dir;
    std::unique_ptr<FileSettingsStore> m_settings;
    std::unique_ptr<LanguageController> m_controller;
};
