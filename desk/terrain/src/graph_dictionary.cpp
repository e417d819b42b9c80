/*
 * Parses the Japanese graph texts once, on the first load, and gives each caller a copy set to the
 * desk's current language. FollowDeskLanguage can then be called again whenever that language may
 * have changed.
 */
#include "graph_dictionary.h"

#include "messages.h"

namespace ovdesk {

void LoadGraphDictionary(forms::TTranslationDictionary &dictionary) {
    // Read once; every graph takes a copy.
    static const forms::TTranslationDictionary carried = [] {
        forms::TTranslationDictionary loaded;
        loaded.LoadText(GraphJapaneseTexts(), "graph.ja.dict");
        return loaded;
    }();
    dictionary = carried;
    FollowDeskLanguage(dictionary);
}

void FollowDeskLanguage(forms::TTranslationDictionary &dictionary) {
    const int language = Dictionary().Language();
    // Tr comes here for each text, so the language is set only when it differs.
    if (dictionary.Language() != language)
        dictionary.SetLanguage(language);
}

} // namespace ovdesk
