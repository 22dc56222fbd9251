/*
 * Runs the "shell" QML test suite. Before the tests, a setup object applies the shell style and
 * exposes a StartupHarness to QML as the "startup" context property.
 */
#include "app/shell_style.h"
#include "startup_harness.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

// This links the statically built QML plugin so that its types can be imported.
Q_IMPORT_QML_PLUGIN(QuillbayPlugin)

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { applyShellStyle(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // The harness takes the engine as its QObject parent, so the engine deletes it.
        engine->rootContext()->setContextProperty(QStringLiteral("startup"), new StartupHarness(*engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(shell, Setup)
#include "tst_shell_qml.moc"
