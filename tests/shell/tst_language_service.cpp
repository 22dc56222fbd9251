/*
 * Tests the list of AppLanguage values and LanguageController's persistence through
 * FileSettingsStore in a temporary settings.json. Saved codes must match exactly; anything else,
 * or nothing saved, gives English. load takes the saved language without emitting languageChanged.
 * setLanguage does nothing when the language is unchanged. Otherwise it emits languageChanged
 * before it writes the new code to the store.
 */
#include "services/language_service.h"
#include "services/settings_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class LanguageServiceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    [[nodiscard]] QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.json")); }

private Q_SLOTS:
    // Qt Test runs init before each test function and each data row, so every case starts with no
    // settings file.
    void init() { QFile::remove(settingsPath()); }

    void languagesInSheetOrder()
    {
        QStringList codes;
        QStringList labels;
        for (AppLanguage language : AppLanguage::all()) {
            codes.append(language.code());
            labels.append(language.label());
            // Only Arabic is right-to-left.
            QCOMPARE(language.isRightToLeft(), language == AppLanguage::ar);
        }
        QCOMPARE(codes, QStringList({"en_us", "id", "de", "fr", "pt", "ar", "hi", "ru", "es"}));
        QCOMPARE(labels, QStringList({"English - US", "Bahasa Indonesia", "Deutsch", "Francais", "Portugues",
                                      "العربية", "हिन्दी", "Русский", "Español"}));
    }

    void loadTakesTheSavedLanguage_data()
    {
        QTest::addColumn<std::optional<QString>>("saved");
        QTest::addColumn<AppLanguage>("expected");
        QTest::newRow("nothing saved") << std::optional<QString>() << AppLanguage(AppLanguage::enUS);
        QTest::newRow("en_us") << std::optional<QString>("en_us") << AppLanguage(AppLanguage::enUS);
        // "en" and the upper-case codes are not exact matches. They get the same English default
        // as garbage, and the "AR" row shows this by not becoming Arabic.
        QTest::newRow("en") << std::optional<QString>("en") << AppLanguage(AppLanguage::enUS);
        QTest::newRow("EN_US") << std::optional<QString>("EN_US") << AppLanguage(AppLanguage::enUS);
        QTest::newRow("AR") << std::optional<QString>("AR") << AppLanguage(AppLanguage::enUS);
        QTest::newRow("garbage") << std::optional<QString>("klingon!") << AppLanguage(AppLanguage::enUS);
        QTest::newRow("empty") << std::optional<QString>("") << AppLanguage(AppLanguage::enUS);
        // Every listed code maps back to its own language.
        for (AppLanguage language : AppLanguage::all())
            QTest::addRow("saved %s", qPrintable(language.code())) << std::optional<QString>(language.code()) << language;
    }

    void loadTakesTheSavedLanguage()
    {
        QFETCH(std::optional<QString>, saved);
        QFETCH(AppLanguage, expected);
        // When nothing is saved, nothing is written, so the settings file stays absent.
        if (saved)
            FileSettingsStore(settingsPath()).writeString(SettingsKeys::selectedLanguage, *saved);

        FileSettingsStore settings(settingsPath());
        LanguageController controller(settings);
        QSignalSpy changes(&controller, &LanguageController::languageChanged);
        controller.load();
        QCOMPARE(controller.language(), expected);
        // Loading sets the starting language without emitting any change.
        QCOMPARE(changes.count(), 0);
        // fromCode takes the same optional code and applies the same mapping that load uses.
        QCOMPARE(AppLanguage::fromCode(saved), expected);
    }

    void aBooleanUnderTheKeyReadsAsNothingSaved()
    {
        FileSettingsStore settings(settingsPath());
        // A boolean under the language key does not read as a string, so load falls back to
        // English.
        settings.writeBool(SettingsKeys::selectedLanguage, true);
        LanguageController controller(settings);
        controller.load();
        QCOMPARE(controller.language(), AppLanguage(AppLanguage::enUS));
    }

    void setLanguageNotifiesFirstThenStores()
    {
        auto settings = std::make_unique<FileSettingsStore>(settingsPath());
        LanguageController controller(*settings);
        controller.load();

        std::optional<QString> storedWhenNotified = QStringLiteral("not notified");
        // The slot reads the store at the moment of notification. The "not notified" start value
        // tells a slot that never ran apart from one that found nothing stored.
        connect(&controller, &LanguageController::languageChanged, this, [&] {
            QCOMPARE(controller.language(), AppLanguage(AppLanguage::de));
            storedWhenNotified = settings->readString(SettingsKeys::selectedLanguage);
        });
        controller.setLanguage(AppLanguage::de);
        QCOMPARE(storedWhenNotified, std::nullopt);

        // The choice is on disk: a restart starts in German.
        FileSettingsStore reopened(settingsPath());
        // The language is stored as its code.
        QCOMPARE(reopened.readString(SettingsKeys::selectedLanguage), QStringLiteral("de"));
        LanguageController restarted(reopened);
        restarted.load();
        QCOMPARE(restarted.language(), AppLanguage(AppLanguage::de));
    }

    void choosingTheSelectedLanguageChangesNothing()
    {
        FileSettingsStore settings(settingsPath());
        LanguageController controller(settings);
        controller.load();
        QSignalSpy changes(&controller, &LanguageController::languageChanged);

        // Setting the language already in use emits nothing and writes nothing, so the key stays
        // absent.
        controller.setLanguage(AppLanguage::enUS);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(settings.readString(SettingsKeys::selectedLanguage), std::nullopt);

        controller.setLanguage(AppLanguage::ar);
        // The repeated call changes nothing, so only the first one emits.
        controller.setLanguage(AppLanguage::ar);
        QCOMPARE(changes.count(), 1);
    }
};

QTEST_GUILESS_MAIN(LanguageServiceTest)
#include "tst_language_service.moc"
