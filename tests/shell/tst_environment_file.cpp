/*
 * Tests loadEnvironmentFile, which returns a hash of KEY=VALUE lines split at the first '='. It
 * skips comment lines, blank lines and lines without '='. For a missing resource, a missing file
 * or a whitespace-only file, it returns an empty hash after one debug line. writeFile overwrites
 * the same .env in the temporary folder on each call.
 */
#include "app/environment_file.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class EnvironmentFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    [[nodiscard]] QString writeFile(const QByteArray &contents) const
    {
        const QString path = m_dir.filePath(QStringLiteral(".env"));
        QFile file(path);
        // The test cannot go on without its input file, so failure to write it stops the run.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(contents);
        return path;
    }

private Q_SLOTS:
    void missingOrEmptyFilePrintsOneLineAndGoesOn_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no bundled .env") << QStringLiteral(":/.env");
        QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("absent.env"));
        // A file holding only whitespace counts as empty.
        QTest::newRow("empty file") << writeFile("  \n");
    }

    void missingOrEmptyFilePrintsOneLineAndGoesOn()
    {
        QFETCH(QString, path);
        // ignoreMessage both hides the debug line and fails the test if no matching line is
        // printed.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Could not load \\.env file: .+")));
        QVERIFY(loadEnvironmentFile(path).isEmpty());
    }

    void readsKeyValueLines()
    {
        // "abc=def" shows that only the first '=' splits a line. The comment line, the blank line
        // and "not a pair" produce no entries.
        const QString path = writeFile("# local overrides\nAPI_KEY=abc=def\n\nEMPTY=\nnot a pair\n");
        const QHash<QString, QString> values = loadEnvironmentFile(path);
        QCOMPARE(values, (QHash<QString, QString>{{"API_KEY", "abc=def"}, {"EMPTY", ""}}));
    }
};

QTEST_GUILESS_MAIN(EnvironmentFileTest)
#include "tst_environment_file.moc"
