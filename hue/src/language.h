// The editor's texts in the user's language: English, or Japanese from the dictionary file
// beside the library (ovhue.ja.dict) when the user-interface language is Japanese.
#pragma once

#include "ovforms/dictionary.h"

namespace hue {

forms::TTranslationDictionary& HueDictionary();
bool Japanese();

// The editor's dictionary is the active one while the scope lives.
class DictionaryScope {
public:
    DictionaryScope();
    ~DictionaryScope();
    DictionaryScope(const DictionaryScope&) = delete;
    DictionaryScope& operator=(const DictionaryScope&) = delete;

private:
    forms::TTranslationDictionary* previous_;
};

}  // namespace hue
