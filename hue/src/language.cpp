/*
 * Picks the editor's language from the environment, loads the dictionary on first use and makes it
 * the active one for a scope.
 */
#include "language.h"

#include "hue_form.h"

#include <cstdlib>
#include <cstring>

namespace hue {

namespace {

// The user-interface language as the locale settings name it ("ja_JP.UTF-8").
bool LocaleIsJapanese() {
    // The first variable that is not empty decides: LANGUAGE "en" wins over LANG "ja_JP".
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

}  // namespace

forms::TTranslationDictionary& HueDictionary() {
    static forms::TTranslationDictionary dictionary = [] {
        forms::TTranslationDictionary loaded;
        loaded.LoadFile(LibraryDirectory() + "ovhue.ja.dict");
        loaded.SetLanguage(LocaleIsJapanese() ? forms::LANG_JAPANESE : forms::LANG_ENGLISH);
        return loaded;
    }();
    return dictionary;
}

bool Japanese() {
    return HueDictionary().Language() == forms::LANG_JAPANESE;
}

// Remembers the active dictionary so that the destructor can restore it, which lets scopes nest.
DictionaryScope::DictionaryScope() : previous_(&forms::ActiveDictionary()) {
    forms::SetActiveDictionary(&HueDictionary());
}

DictionaryScope::~DictionaryScope() {
    forms::SetActiveDictionary(previous_);
}

}  // namespace hue
