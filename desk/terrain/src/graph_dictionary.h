// The graph's own dictionary ("Dictionary2"): its English texts as they stand and the
// Japanese ones the library carries (made at build time from terrain/data/graph.ja.dict),
// shown in the language of ovdesk's own dictionary.
#pragma once
#include "ovforms/dictionary.h"

namespace ovdesk {

// The text of the graph's Japanese dictionary file.
const char *GraphJapaneseTexts();

// A graph's dictionary with its Japanese half, in the language ovdesk shows.
void LoadGraphDictionary(forms::TTranslationDictionary &dictionary);

// The dictionary takes the language of the Grid Manager's dictionary (English when it holds
// no half for that language).
void FollowDeskLanguage(forms::TTranslationDictionary &dictionary);

} // namespace ovdesk
