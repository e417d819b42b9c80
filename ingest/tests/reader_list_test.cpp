#include "reader_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ingest {
namespace {

std::vector<int> calls;
uint32_t answers[3];

template <int N>
unsigned long Recording(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback,
                        void *) {
    calls.push_back(N);
    if (answers[N] == 0xDEAD)
        throw std::runtime_error("reader fault");
    return answers[N];
}

TEST(ReaderListTest, TheWalkStopsAtTheFirstWordThatIsNotAPass) {
    ReaderList list;
    EXPECT_EQ(list.Walk(1, nullptr, "a", "", nullptr, nullptr), IMPORT_NO_READER);
    list.Add(Recording<0>);
    list.Add(Recording<1>);
    list.Add(Recording<0>);
    list.Add(Recording<2>);
    EXPECT_EQ(list.Count(), 3u);
    struct Case {
        uint32_t a0, a1, a2, word;
        std::vector<int> offered;
    } cases[] = {
        {IMPORT_NOT_MINE, IMPORT_NOT_MINE, IMPORT_NOT_MINE, IMPORT_NOT_MINE, {0, 1, 2}},
        {IMPORT_NOT_MINE, IMPORT_CANNOT_OPEN, 0x14000200, 0x14000200, {0, 1, 2}},
        {IMPORT_NOT_MINE, IMPORT_OK, IMPORT_NOT_MINE, IMPORT_OK, {0, 1}},
        {IMPORT_REJECTED, IMPORT_OK, IMPORT_OK, IMPORT_REJECTED, {0}},
        // Cancels and real failures reach the caller instead of a later reader's "not mine".
        {IMPORT_NOT_MINE, IMPORT_CANCELLED, IMPORT_NOT_MINE, IMPORT_CANCELLED, {0, 1}},
        {IMPORT_FAILED, IMPORT_NOT_MINE, IMPORT_NOT_MINE, IMPORT_FAILED, {0}},
        {0x2000017C, IMPORT_NOT_MINE, IMPORT_NOT_MINE, 0x2000017C, {0}},
        // A reader that faults ends the walk with the word kept so far.
        {IMPORT_CANNOT_OPEN, 0xDEAD, IMPORT_OK, IMPORT_CANNOT_OPEN, {0, 1}},
        {0xDEAD, IMPORT_OK, IMPORT_OK, IMPORT_NO_READER, {0}},
    };
    for (const Case &c : cases) {
        answers[0] = c.a0, answers[1] = c.a1, answers[2] = c.a2;
        calls.clear();
        EXPECT_EQ(list.Walk(2, nullptr, "a", "", nullptr, nullptr), c.word) << std::hex << c.word;
        EXPECT_EQ(calls, c.offered) << std::hex << c.word;
    }
}

int32_t lastPercent = -1;
std::string lastText;
int32_t Progress(int32_t percent) {
    lastPercent = percent;
    return percent < 50;
}
int32_t Message(const char *text) {
    lastText = text;
    return 7;
}

TEST(ReaderListTest, TheAdapterCallsTheFunctionOfEachKind) {
    CallbackPair none{nullptr, nullptr};
    EXPECT_EQ(ImportCallbackAdapter(&none, 20, IMPORT_CALLBACK_PROGRESS), 1u);
    EXPECT_EQ(
        ImportCallbackAdapter(&none, reinterpret_cast<uintptr_t>("x"), IMPORT_CALLBACK_MESSAGE),
        1u);
    EXPECT_EQ(ImportCallbackAdapter(&none, 0, 3), 0u);
    CallbackPair both{Progress, Message};
    EXPECT_EQ(ImportCallbackAdapter(&both, 20, IMPORT_CALLBACK_PROGRESS), 1u);
    EXPECT_EQ(ImportCallbackAdapter(&both, 60, IMPORT_CALLBACK_PROGRESS), 0u);
    EXPECT_EQ(lastPercent, 60);
    EXPECT_EQ(ImportCallbackAdapter(&both, reinterpret_cast<uintptr_t>("Reading"),
                                    IMPORT_CALLBACK_MESSAGE),
              7u);
    EXPECT_EQ(lastText, "Reading");
}

} // namespace
} // namespace ingest
