#pragma once

#include <span>

// One row of a language's texts: a key and its UTF-8 text, with {name} placeholders.
struct TranslationEntry
{
    const char *key;
    const char *text;
};

using TranslationEntries = std::span<const TranslationEntry>;

// The texts of each language, one file per language.
namespace TranslationTable {
[[nodiscard]] TranslationEntries englishUS();
[[nodiscard]] TranslationEntries indonesian();
[[nodiscard]] TranslationEntries german();
[[nodiscard]] TranslationEntries french();
[[nodiscard]] TranslationEntries portuguese();
[[nodiscard]] TranslationEntries arabic();
[[nodiscard]] TranslationEntries hindi();
[[nodiscard]] TranslationEntries russian();
[[nodiscard]] TranslationEntries spanish();
} // namespace TranslationTable
