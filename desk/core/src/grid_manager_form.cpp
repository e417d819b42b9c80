#include "grid_manager_form.h"

namespace ovdesk {

TGridManager::TGridManager(QWidget *owner) : TForm(owner, "GridManager") {
    // Forms and components of the forms layer show their captions through this dictionary.
    forms::SetActiveDictionary(&Dictionary);
    SetCaption("Grid Manager");
    SetBorderStyle(forms::bsSizeToolWin);
}

TGridManager::~TGridManager() {
    if (&forms::ActiveDictionary() == &Dictionary)
        forms::SetActiveDictionary(nullptr);
}

void TGridManager::SetDictionaryLanguage() {
    Dictionary.SetLanguage(forms::LANG_ENGLISH);
}

} // namespace ovdesk
