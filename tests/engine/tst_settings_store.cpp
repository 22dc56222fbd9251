/*
 * Tests the SettingsStore interface through its in-memory and file-backed implementations. Typed
 * reads return std::nullopt for a key that is absent or holds another type, and each write is seen
 * by the next read. The file store must keep each value's type across reopening, and must read
 * absent from a malformed, wrong-typed or unreadable file while still accepting writes. All tests
 * share one temporary folder, and init() removes the settings file so each test starts without
 * one.
 */
#include "services/settings_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class SettingsStoreTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    [[nodiscard]] QString filePath() const { return m_dir.filePath(QStringLiteral("settings.json")); }

    // Truncates, so bytes replace any earlier contents exactly.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private Q_SLOTS:
    // m_dir lives for the whole test object, so a file from an earlier test would otherwise leak
    // into the next.
    void init() { QFile::remove(filePath()); }

    void typedReadsAndWrites_data()
    {
        QTest::addColumn<bool>("onFile");
        QTest::newRow("memory") << false;
        QTest::newRow("file") << true;
    }

    void typedReadsAndWrites()
    {
        QFETCH(bool, onFile);
        MemorySettingsStore memory;
        FileSettingsStore file(filePath());
        // The cast gives both branches of the conditional the common base type, so the same checks
        // run on either store.
        SettingsStore &store = onFile ? static_cast<SettingsStore &>(file) : memory;

        QCOMPARE(store.readBool(SettingsKeys::alwaysAcceptTransfers), std::nullopt);
        QCOMPARE(store.readString(SettingsKeys::selectedLanguage), std::nullopt);
        QCOMPARE(store.readStringList(SettingsKeys::hiddenReceivedFilePaths), std::nullopt);

        store.writeBool(SettingsKeys::alwaysAcceptTransfers, true);
        store.writeString(SettingsKeys::selectedLanguage, QStringLiteral("ar"));
        store.writeStringList(SettingsKeys::hiddenReceivedFilePaths, {QStringLiteral("/a"), QStringLiteral("/b")});
        store.writeBool(SettingsKeys::deleteAfterSend, false);

        QCOMPARE(store.readBool(SettingsKeys::alwaysAcceptTransfers), true);
        QCOMPARE(store.readBool(SettingsKeys::deleteAfterSend), false);
        QCOMPARE(store.readString(SettingsKeys::selectedLanguage), QStringLiteral("ar"));
        QCOMPARE(store.readStringList(SettingsKeys::hiddenReceivedFilePaths),
                 QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));

        // A value of another type reads as absent.
        QCOMPARE(store.readString(SettingsKeys::alwaysAcceptTransfers), std::nullopt);
        QCOMPARE(store.readBool(SettingsKeys::selectedLanguage), std::nullopt);
        QCOMPARE(store.readStringList(SettingsKeys::selectedLanguage), std::nullopt);
        QCOMPARE(store.readString(SettingsKeys::hiddenReceivedFilePaths), std::nullopt);

        // Each write is seen by the very next read.
        for (int i = 0; i < 5; ++i) {
            // Dereferencing is valid here because the list was written above and each loop pass
            // writes it back.
            QStringList list = *store.readStringList(SettingsKeys::hiddenReceivedFilePaths);
            list.append(QString::number(i));
            store.writeStringList(SettingsKeys::hiddenReceivedFilePaths, list);
        }
        // The two paths written earlier plus five appended entries make 7.
        QCOMPARE(store.readStringList(SettingsKeys::hiddenReceivedFilePaths)->size(), 7);
    }

    void fileKeepsTypesAcrossRestarts()
    {
        {
            // Kept in its own block so it is destroyed before a second store opens the same file
            // and reads only what is there.
            FileSettingsStore store(filePath());
            store.writeBool(SettingsKeys::alwaysAcceptTransfers, true);
            store.writeString(SettingsKeys::selectedLanguage, QStringLiteral("true"));
            store.writeStringList(SettingsKeys::hiddenReceivedFilePaths, {QStringLiteral("/only")});
        }
        FileSettingsStore store(filePath());
        QCOMPARE(store.readBool(SettingsKeys::alwaysAcceptTransfers), true);
        // A text that looks like a boolean stays a text.
        QCOMPARE(store.readString(SettingsKeys::selectedLanguage), QStringLiteral("true"));
        QCOMPARE(store.readBool(SettingsKeys::selectedLanguage), std::nullopt);
        // A one-element list stays a list.
        QCOMPARE(store.readStringList(SettingsKeys::hiddenReceivedFilePaths), QStringList{QStringLiteral("/only")});
    }

    void badFilesReadAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Four bad cases: bytes that are not JSON, JSON cut short, a JSON array instead of an
        // object, and an object whose keys hold values of the wrong types.
        QTest::newRow("garbage") << QByteArray("\x01\x02{not json");
        QTest::newRow("truncated") << QByteArray(R"({"always_accept_transfers": tr)");
        QTest::newRow("not an object") << QByteArray("[true, false]");
        QTest::newRow("wrong types")
            << QByteArray(R"({"always_accept_transfers": "yes", "selected_language": 3,
                             "hidden_received_file_paths": ["/a", 7]})");
    }

    void badFilesReadAsAbsent()
    {
        QFETCH(QByteArray, contents);
        writeFile(contents);
        FileSettingsStore store(filePath());
        QCOMPARE(store.readBool(SettingsKeys::alwaysAcceptTransfers), std::nullopt);
        QCOMPARE(store.readString(SettingsKeys::selectedLanguage), std::nullopt);
        QCOMPARE(store.readStringList(SettingsKeys::hiddenReceivedFilePaths), std::nullopt);

        // The store still works, and what it writes survives a restart.
        store.writeBool(SettingsKeys::alwaysAcceptTransfers, true);
        QCOMPARE(store.readBool(SettingsKeys::alwaysAcceptTransfers), true);
        // A new store on the same path must see the value written after the bad contents.
        FileSettingsStore reopened(filePath());
        QCOMPARE(reopened.readBool(SettingsKeys::alwaysAcceptTransfers), true);
    }

    void unreadableFileReadsAsAbsent()
    {
        // A folder where the file should be cannot be read or written.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("settings.json")));
        FileSettingsStore store(filePath());
        QCOMPARE(store.readBool(SettingsKeys::alwaysAcceptTransfers), std::nullopt);
        store.writeBool(SettingsKeys::alwaysAcceptTransfers, true);
        // The write is seen by the same store even though the file cannot be written.
        QCOMPARE(store.readBool(SettingsKeys::alwaysAcceptTransfers), true);
        // Removes the folder so the shared directory no longer has a folder in place of the
        // settings file.
        QDir(filePath()).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"
