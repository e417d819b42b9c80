// The message catalogue of the computation libraries.
#include <gtest/gtest.h>

#include <string>

#include "desk_state.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dictionary.h"

namespace {

// Texts are compared as whole strings, so the two blanks in "Viewshed  Offset" and the one after
// "Nested Structure" count. An id without a text, zero and negative ids included, gives an empty
// string.
TEST(Catalogue, TextsKeepTheirExactSpacingAndGapsAreEmpty) {
    const std::pair<int32_t, const char *> cases[] = {
        {1, "\\Ov\\Creation Method"},
        {6, "\\Ov\\Grid"},
        {36, ""},
        {2219, " Power= "},
        {1208, "\\Ov\\Viewshed\\Viewshed  Offset"},
        {2211, "\\Ov\\Variogram Modeling\\Nested Structure "},
        {2212, "Spherical - "},
        {1204, "NumVisible %hd"},
        {401, "Ovrelle Error #%d"},
        {2202, ""},
        {0, ""},
        {-1, ""},
        {2305, ""},
    };
    for (const auto &[id, text] : cases)
        EXPECT_EQ(std::string(ovStringTranslate(id)), text) << id;
}

TEST(Catalogue, HoldsExactly205Texts) {
    int texts = 0;
    // Starting below zero and running far past the largest id tested above also catches a text
    // filed under a stray id.
    for (int32_t id = -100; id <= 100000; ++id)
        texts += ovStringTranslate(id)[0] != '\0';
    EXPECT_EQ(texts, 205);
}

TEST(Catalogue, EachCallOverwritesTheOneResult) {
    const char *first = ovStringTranslate(40);
    EXPECT_STREQ(first, "No");
    const char *second = ovStringTranslate(1501);
    // On two char pointers EXPECT_EQ compares addresses, so this asks for the same buffer, while
    // EXPECT_STREQ compares characters.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Class");
    ovStringTranslate(36);
    EXPECT_STREQ(first, "");
}

TEST(Catalogue, TextsPassThroughTheGridManagersDictionary) {
    ASSERT_TRUE(ovdesk::EnsureLoaded());
    forms::TTranslationDictionary &dictionary = ovdesk::Dictionary();
    dictionary.AddEntry(forms::LANG_JAPANESE, "Yes", "\xE3\x81\xAF\xE3\x81\x84");
    ASSERT_TRUE(dictionary.SetLanguage(forms::LANG_JAPANESE));
    EXPECT_STREQ(ovStringTranslate(41), "\xE3\x81\xAF\xE3\x81\x84");
    EXPECT_STREQ(ovStringTranslate(40), "No"); // not in the dictionary: as it stands
    // The Japanese entry stays in the dictionary; switching the language back is enough for id 41
    // to read "Yes" again.
    dictionary.SetLanguage(forms::LANG_ENGLISH);
    EXPECT_STREQ(ovStringTranslate(41), "Yes");
}

} // namespace
