/*
 * Checks what the import module exports, all reached through Ingest::Get(): the list of type ids,
 * their names, the table of built-in readers, and the walk that offers a file to one reader after
 * another. A reader added by addImportFn joins a list held by the module, and nothing here takes
 * it out again, so it stays for later tests in the same process. Recorder is such a reader; it
 * leaves its results in variables of this file, and the test sets the offered count to 0 before
 * each walk.
 */
#include "ingest_module.h"

#include <cstring>
#include <vector>

namespace ingest_test {
namespace {

TEST(ExportsTest, ImportTypesAndBuiltInReaders) {
    const Ingest &in = Ingest::Get();
    ASSERT_NE(in.module, nullptr) << win::LastLoaderMessage();
    EXPECT_EQ(in.typeCount(), 11);
    // types() is given no length, so the buffer must have room for typeCount() ids.
    std::vector<uint32_t> ids(11);
    EXPECT_EQ(in.types(ids.data()), 0);
    // The order is part of the check, and it is not numeric.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 8, 4, 7, 3, 6, 9, 12, 11, 5, 2}));
    EXPECT_STREQ(in.typeName(6), "GSC text");
    EXPECT_STREQ(in.typeName(8), "ASCII Import");
    EXPECT_STREQ(in.typeName(2), "SDTS");
    // typeName takes a type id, not a position: 10 and 0 are not among the ids above, so they have
    // no name.
    EXPECT_EQ(in.typeName(10), nullptr);
    EXPECT_EQ(in.typeName(0), nullptr);
    const ImportReader *table = nullptr;
    // The low 16 bits of the result count the readers. There are 10 of them for 11 types, so the
    // two lists do not pair up by position.
    EXPECT_EQ(in.getImpFns(&table) & 0xFFFF, 10u);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 10; ++i)
        for (int j = i + 1; j < 10; ++j)
            EXPECT_NE(table[i], table[j]) << i << " " << j;
    EXPECT_NE(in.importVarAStdCall, nullptr);
    EXPECT_NE(in.getName, nullptr);
    // Only the importer's own names are exported, none of the grid library's sources inside.
    EXPECT_EQ(win::GetProcAddress(in.module, "ovValidateGrid"), nullptr);
    EXPECT_EQ(win::GetProcAddress(in.module, "ovCreateGrid"), nullptr);
}

int offered = 0;
// 99 is none of the expected answers, so a callback that was never called shows.
unsigned long progressAnswer = 99, otherAnswer = 99, messageAnswer = 99;
// Accepts any file it is offered and tries the callback with a message, a progress value and an
// unknown code. The test passes a null callback to importVarA, so the one that arrives here is the
// library's own: it answers 1 to the first two and 0 to code 3.
unsigned long Recorder(uint16_t, IMPORTINFO *, const char *, const char *, ImportCallback callback,
                       void *context) {
    ++offered;
    messageAnswer = callback(context, reinterpret_cast<uintptr_t>("text"), IMPORT_CALLBACK_MESSAGE);
    progressAnswer = callback(context, 50, IMPORT_CALLBACK_PROGRESS);
    otherAnswer = callback(context, 0, 3);
    return IMPORT_OK;
}

TEST_F(ScratchTest, AddedReadersAreOfferedOnceAfterTheBuiltInOnes) {
    const Ingest &in = Ingest::Get();
    const ImportReader *table = nullptr;
    in.getImpFns(&table);
    // A reader already in the list, built in or added before, is still answered with 1. That
    // Recorder was added twice but listed once shows only in the offered count below.
    EXPECT_EQ(in.addImportFn(table[1]), 1);
    EXPECT_EQ(in.addImportFn(Recorder), 1);
    EXPECT_EQ(in.addImportFn(Recorder), 1);
    WriteFile(P("plain.txt"), "no grid here\n");
    IMPORTINFO info{};
    offered = 0;
    EXPECT_EQ(in.importVarA(1, &info, P("plain.txt").c_str(), "", nullptr, nullptr), IMPORT_OK);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(messageAnswer, 1u);
    EXPECT_EQ(progressAnswer, 1u);
    EXPECT_EQ(otherAnswer, 0u);
    // A file the ASCII reader knows stops the walk before the added reader.
    WriteFile(P("a.txt"), "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3 4\n");
    offered = 0;
    // Same arguments through the other entry point; the file is claimed as type 8 and Recorder is
    // not reached.
    EXPECT_EQ(in.importVarAStdCall(1, &info, P("a.txt").c_str(), "", nullptr, nullptr), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 8u);
    EXPECT_EQ(offered, 0);
}

} // namespace
} // namespace ingest_test
