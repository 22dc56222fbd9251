/*
 * Starts the desktop application. It reads the optional bundled .env file and loads the saved
 * language. Then it sets the style and font, hands the language controller to the QML engine,
 * loads Main.qml and runs the event loop.
 */
#include "app/environment_file.h"
#include "app/language_bridge.h"
#include "app/shell_style.h"
#include "services/language_service.h"
#include "services/settings_store.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuillbayPlugin)

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quillbay"));

    loadEnvironmentFile(QStringLiteral(":/.env"));

    // The saved language is known before anything is drawn.
    const std::shared_ptr<SettingsStore> settings = FileSettingsStore::applicationStore();
    LanguageController languageController(*settings);
    // Loaded before the engine exists, so provide passes on the saved language and not the
    // default.
    languageController.load();

    applyShellStyle();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/")); // where the Quillbay module is bundled
    LanguageBridge::provide(engine, languageController);
    engine.load(QUrl(QStringLiteral("qrc:/Quillbay/Main.qml")));
    // If Main.qml failed to load or produced no root object, the process exits with 1 and never
    // enters the event loop.
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
