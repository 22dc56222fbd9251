/*
 * Builds one string hash per language from the compiled translation tables, then looks up keys
 * with an English fallback before filling in named placeholders.
 */
#include "localization.h"

#include "i18n/translation_table.h"

#include <array>

namespace {

QHash<QString, QString> toHash(TranslationEntries entries)
{
    QHash<QString, QString> texts;
    texts.reserve(qsizetype(entries.size()));
    for (const TranslationEntry &entry : entries)
        texts.insert(QString::fromUtf8(entry.key), QString::fromUtf8(entry.text));
    return texts;
}

} // namespace

// The table is a function-local static, so all nine hashes are built once, on the first call of
// texts or tr, and are then shared.
const QHash<QString, QString> &AppTranslations::texts(AppLanguage language)
{
    // Indexed by AppLanguage::Value.
    static const std::array<QHash<QString, QString>, 9> table = {
        toHash(TranslationTable::englishUS()),  toHash(TranslationTable::indonesian()),
        toHash(TranslationTable::german()),     toHash(TranslationTable::french()),
        toHash(TranslationTable::portuguese()), toHash(TranslationTable::arabic()),
        toHash(TranslationTable::hindi()),      toHash(TranslationTable::russian()),
        toHash(TranslationTable::spanish()),
    };
    return table[language.value()];
}

QString AppTranslations::tr(AppLanguage language, const QString &key, const TranslationParams &params)
{
    QString text = texts(language).value(key);
    if (text.isNull())
        text = texts(AppLanguage::enUS).value(key, key);
    // Replacements run in order on the text as it grows. A value that itself contains "{other}" is
    // therefore replaced by a later pair named other.
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}
