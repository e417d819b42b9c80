// The Grid Manager window. It holds the translation dictionary through which every caption
// and message of ovdesk passes; its list of displayed grids, commands and pages join it with
// their own code.
#pragma once
#include "ovforms/dictionary.h"
#include "ovforms/form.h"

namespace ovdesk {

class TGridManager : public forms::TForm {
public:
    explicit TGridManager(QWidget *owner);
    ~TGridManager() override;

    // The dictionary's language: language 1 of the dictionary, primary language 9 (English).
    void SetDictionaryLanguage();

    forms::TTranslationDictionary Dictionary;
};

} // namespace ovdesk
