/*
 * Checks the translation table. Every language must have the English key set of 140 keys, each
 * with a non-blank text using the same placeholder names. The test also pins given rows in every
 * language and checks how tr fills placeholders and falls back. placeholdersOf collects the {name}
 * tokens of a text in sorted order. Sorting lets a translation place its placeholders in a
 * different order from English and still compare equal.
 */
#include "utils/localization.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QStringList placeholdersOf(const QString &text)
{
    QStringList names;
    // Only letters and underscores inside braces count as a placeholder name.
    static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z_]+\\}"));
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        names.append(match.captured());
    // Translations may reorder placeholders; for example, the Arabic files_received_count puts
    // {count} after the verb.
    names.sort();
    return names;
}

// Keys that no screen shows; the table still keeps them in every language.
const QStringList keysNoScreenUses = {
    QStringLiteral("no_apps_found"),     QStringLiteral("select_installed_apps"),
    QStringLiteral("select_apps"),       QStringLiteral("select_count_apps"),
    QStringLiteral("contacts_permission_required"), QStringLiteral("no_contacts_found"),
    QStringLiteral("select_contacts"),   QStringLiteral("select_count_contacts"),
    QStringLiteral("opening_file_picker"), QStringLiteral("media_docs"),
    QStringLiteral("apps"),              QStringLiteral("installed_apks"),
    QStringLiteral("contacts"),          QStringLiteral("phone_book"),
    QStringLiteral("unnamed_app"),       QStringLiteral("unnamed_contact"),
    QStringLiteral("receive_another_file"), QStringLiteral("error_timeout"),
    QStringLiteral("delete_all_files"),  QStringLiteral("native_sender_failed"),
};

} // namespace

class TranslationTableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyLanguageHasEveryKeyWithTheEnglishPlaceholders_data()
    {
        QTest::addColumn<AppLanguage>("language");
        for (AppLanguage language : AppLanguage::all())
            QTest::newRow(qPrintable(language.code())) << language;
    }

    void everyLanguageHasEveryKeyWithTheEnglishPlaceholders()
    {
        QFETCH(AppLanguage, language);
        const QHash<QString, QString> &english = AppTranslations::texts(AppLanguage::enUS);
        const QHash<QString, QString> &texts = AppTranslations::texts(language);

        // The count is pinned at 140, so adding or removing a key means updating this number.
        QCOMPARE(english.size(), 140);
        // Keys that no screen shows must still stay in the table.
        for (const QString &key : keysNoScreenUses)
            QVERIFY2(english.contains(key), qPrintable(key));
        // Set equality fails on both a missing key and an extra key in a translation.
        QCOMPARE(QSet<QString>(texts.keyBegin(), texts.keyEnd()), QSet<QString>(english.keyBegin(), english.keyEnd()));
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString text = texts.value(it.key());
            // A text made only of whitespace counts as missing.
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(it.key()));
            // The failure message shows the key and the translated text that break the placeholder
            // match.
            QVERIFY2(placeholdersOf(text) == placeholdersOf(it.value()), qPrintable(it.key() + QStringLiteral(": ") + text));
        }
    }

    // Rows that are fixed for every language.
    void givenRowsStandAsWritten_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("expected"); // choose_language, bytes_of_total, discoverable_as,
                                                   // files_received_count, receive_request_message
        QTest::newRow("en_us") << AppLanguage(AppLanguage::enUS) << QStringList{
            "Choose Language", "{sent} of {total}", "Discoverable as '{device}'...", "{count} Files Received!",
            "{sender} wants to send files to you. Do you want to accept?"};
        QTest::newRow("id") << AppLanguage(AppLanguage::id) << QStringList{
            "Pilih Bahasa", "{sent} dari {total}", "Dapat ditemukan sebagai '{device}'...", "{count} File Diterima!",
            "{sender} ingin mengirim file ke Anda. Apakah Anda ingin menerima?"};
        QTest::newRow("de") << AppLanguage(AppLanguage::de) << QStringList{
            "Sprache waehlen", "{sent} von {total}", "Auffindbar als '{device}'...", "{count} Dateien empfangen!",
            "{sender} moechte dir Dateien senden. Moechtest du akzeptieren?"};
        QTest::newRow("fr") << AppLanguage(AppLanguage::fr) << QStringList{
            "Choisir la langue", "{sent} sur {total}", "Detectable sous le nom '{device}'...", "{count} fichiers recus !",
            "{sender} souhaite vous envoyer des fichiers. Voulez-vous accepter ?"};
        QTest::newRow("pt") << AppLanguage(AppLanguage::pt) << QStringList{
            "Escolher idioma", "{sent} de {total}", "Detectavel como '{device}'...", "{count} arquivos recebidos!",
            "{sender} deseja enviar arquivos para voce. Deseja aceitar?"};
        QTest::newRow("ar") << AppLanguage(AppLanguage::ar) << QStringList{
            "اختر اللغة", "{sent} من {total}", "قابل للاكتشاف باسم '{device}'...", "تم استلام {count} ملفات!",
            "{sender} يريد إرسال ملفات إليك. هل تريد القبول؟"};
        QTest::newRow("hi") << AppLanguage(AppLanguage::hi) << QStringList{
            "भाषा चुनें", "{sent} में से {total}", "'{device}' के रूप में खोजने योग्य...", "{count} फाइलें प्राप्त हुईं!",
            "{sender} आपको फाइलें भेजना चाहता है. क्या आप स्वीकार करना चाहते हैं?"};
        QTest::newRow("ru") << AppLanguage(AppLanguage::ru) << QStringList{
            "Выберите язык", "{sent} из {total}", "Доступно как '{device}'...", "Получено файлов: {count}!",
            "{sender} хочет отправить вам файлы. Принять?"};
        QTest::newRow("es") << AppLanguage(AppLanguage::es) << QStringList{
            "Elegir idioma", "{sent} de {total}", "Visible como '{device}'...", "¡{count} archivos recibidos!",
            "{sender} desea enviarte archivos. ¿Deseas aceptar?"};
    }

    void givenRowsStandAsWritten()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, expected);
        const QStringList keys = {"choose_language", "bytes_of_total", "discoverable_as", "files_received_count",
                                  "receive_request_message"};
        // app_title is the same untranslated text in every language.
        QCOMPARE(AppTranslations::tr(language, QStringLiteral("app_title")), QStringLiteral("Quillbay"));
        for (qsizetype i = 0; i < keys.size(); ++i)
            QCOMPARE(AppTranslations::tr(language, keys[i]), expected[i]);
    }

    void trReplacesPlaceholdersAndFallsBackToTheKey()
    {
        const TranslationParams sizes = {{"sent", "1.5 MB"}, {"total", "3.0 MB"}};
        // Both placeholders are filled; the Arabic row keeps the values and translates only the
        // joining word.
        QCOMPARE(AppTranslations::tr(AppLanguage::enUS, "bytes_of_total", sizes), QStringLiteral("1.5 MB of 3.0 MB"));
        QCOMPARE(AppTranslations::tr(AppLanguage::ar, "bytes_of_total", sizes), QStringLiteral("1.5 MB من 3.0 MB"));

        // A placeholder without an entry stays; an entry without a placeholder does nothing.
        QCOMPARE(AppTranslations::tr(AppLanguage::enUS, "files_received_count"), QStringLiteral("{count} Files Received!"));
        // The count entry is ignored because app_title has no {count}.
        QCOMPARE(AppTranslations::tr(AppLanguage::enUS, "app_title", {{"count", "3"}}), QStringLiteral("Quillbay"));

        // Plain, in-order replacement: a value put in earlier is searched by later entries.
        QCOMPARE(AppTranslations::tr(AppLanguage::enUS, "bytes_of_total", {{"sent", "{total}"}, {"total", "<b>9</b>"}}),
                 QStringLiteral("<b>9</b> of <b>9</b>"));
        // The replacements run in the order given. In the earlier case, sent→"{total}" gives
        // "{total} of {total}", and then total fills both. Here, total→"{sent}" gives "{sent} of
        // {sent}", and then sent→"1" gives "1 of 1".
        QCOMPARE(AppTranslations::tr(AppLanguage::enUS, "bytes_of_total", {{"total", "{sent}"}, {"sent", "1"}}),
                 QStringLiteral("1 of 1"));

        // An unknown key comes back as the key itself in every language, and the parameters have
        // no placeholder to fill.
        for (AppLanguage language : AppLanguage::all())
            QCOMPARE(AppTranslations::tr(language, "no_such_key", {{"count", "1"}}), QStringLiteral("no_such_key"));
    }
};

QTEST_GUILESS_MAIN(TranslationTableTest)
#include "tst_translation_table.moc"
