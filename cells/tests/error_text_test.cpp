// Parts of result codes and their texts.
#include "test_support.h"

namespace cells_test {
namespace {

// The number is the low 12 bits, the extended part starts at bit 12 and the kind is in the top six
// bits. 0x2817E000 gives number 0, extended 0x17E and kind 0x28000000 >> 26 = 10; 0x20000104 gives
// kind 8.
TEST(ErrorTextTest, PartsOfACode) {
    struct Case {
        uint32_t code;
        uint32_t number, extended, kind;
    } cases[] = {{0x2800010B, 0x10B, 0, 10}, {0x2817E000, 0, 0x17E, 10}, {0x20000104, 0x104, 0, 8}};
    for (const Case &c : cases) {
        EXPECT_EQ(ovGetErrorInfo(c.code, 0), c.number);
        EXPECT_EQ(ovGetErrorInfo(c.code, 1), c.extended);
        EXPECT_EQ(ovGetErrorInfo(c.code, 2), c.kind);
        // The part selector is not checked: 7 gives the kind, just as 2 does.
        EXPECT_EQ(ovGetErrorInfoStdCall(c.code, 7), c.kind);
    }
}

TEST(ErrorTextTest, TextsComeFromTheMessageFileWithAFallback) {
    // The caller owns the buffer, and OV_ERROR_TEXT_SIZE is the room the function may use.
    char text[OV_ERROR_TEXT_SIZE];
    ASSERT_EQ(ovGetErrorText(0x20000104, text), 0u);
    EXPECT_STREQ(
        text,
        "The file is not a grid file of the kind needed, or not a valid point or triangle file.\n");
    ASSERT_EQ(ovGetErrorText(0x2800010B, text), 0u);
    EXPECT_STREQ(text,
                 "The grid or class does not exist or cannot be added, the cells lie outside the "
                 "grid, or no output was asked for.\n");
    // The kind does not matter, only the number.
    ASSERT_EQ(ovGetErrorTextStdCall(0x10B, text), 0u);
    EXPECT_STREQ(text,
                 "The grid or class does not exist or cannot be added, the cells lie outside the "
                 "grid, or no output was asked for.\n");
    ASSERT_EQ(ovGetErrorText(0x200007FF, text), 0u);
    // An unknown number is shown as the complete code in decimal: 0x20000000 + 0x7FF is 536872959.
    // Unlike the texts from the message file, the fallback has no line break at its end.
    EXPECT_STREQ(text, "Selkarn Error #536872959");
    // All bits set (an importer's unexpected failure) is looked up by its low number.
    ASSERT_EQ(ovGetErrorText(-1, text), 0u);
    // The low 12 bits of -1 are 0xFFF, and the message file has a text under that number.
    EXPECT_STREQ(text, "An unexpected failure stopped the operation.\n");
}

TEST(ErrorTextTest, EveryNumberOfTheLibraryHasAText) {
    for (uint32_t number : {0x100u, 0x102u, 0x103u, 0x104u, 0x105u, 0x106u, 0x107u, 0x108u, 0x109u,
                            0x10Bu, 0x113u, 0x140u, 0x16Eu, 0x16Fu, 0x170u, 0x171u, 0x172u, 0x174u,
                            0x176u, 0x177u, 0x181u, 0x182u, 0x185u, 0x1C2u, 0x17Du}) {
        char text[OV_ERROR_TEXT_SIZE];
        ASSERT_EQ(ovGetErrorText(static_cast<int32_t>(OV_API_ERROR(number)), text), 0u);
        // The call returns 0 for an unknown number too, so the fallback's wording is the one sign
        // that a text is missing. A number added to the library belongs in the list above.
        EXPECT_EQ(std::string(text).find("Selkarn Error"), std::string::npos) << number;
    }
}

TEST(ErrorTextTest, ReprojectionNumbersHaveTheirOwnTextsBesideTheCodesOfTheirLowBits) {
    char text[OV_ERROR_TEXT_SIZE];
    // These numbers are passed bare, without the high bits of a code, and are larger than 12 bits
    // can hold. They must be recognised whole, before the low bits are cut out.
    for (int32_t number = 4300; number <= 4327; ++number) {
        ASSERT_EQ(ovGetErrorText(number, text), 0u);
        EXPECT_EQ(std::string(text).find("Selkarn Error"), std::string::npos) << number;
    }
    struct Case {
        int32_t number;
        const char *phrase;
    } cases[] = {
        {4300, "65535 columns or rows"}, {4301, "could not be opened"},
        {4311, "not enough memory"},     {4322, "coordinate system cannot be read or used"},
        {4327, "larger cell size"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(ovGetErrorText(c.number, text), 0u);
        EXPECT_NE(std::string(text).find(c.phrase), std::string::npos) << c.number << ": " << text;
    }
    // 4301 & 0xFFF is 205: an ApiErrorCode of that number keeps the text it had, and so does
    // a code of 4300's low bits (204).
    ASSERT_EQ(ovGetErrorText(0x200000CD, text), 0u);
    EXPECT_STREQ(text, "Selkarn Error #536871117");
    // 0x10CD is 4301, but the high bits make this a code, so it must not get the reprojection
    // text. The fallback prints 536870912 + 4301 = 536875213.
    ASSERT_EQ(ovGetErrorText(0x200010CD, text), 0u);
    EXPECT_STREQ(text, "Selkarn Error #536875213");
    ASSERT_EQ(ovGetErrorText(0x210E21DF, text), 0u);
    // The text is copied because the next call writes into the same buffer. Both codes end in
    // 0x1DF and must give the same text; two fallbacks would differ, as they print the complete
    // code.
    std::string own = text;
    ASSERT_EQ(ovGetErrorText(0x200001DF, text), 0u);
    EXPECT_EQ(own, text);
}

} // namespace
} // namespace cells_test
