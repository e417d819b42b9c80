// A spatial library for ovdesk's start tests, placed in a test program directory as
// bvterra.so: the names ovdesk binds from bvterra, and the start and stop that ovgate
// forwards to it. Calls are recorded; the start result and the table check are set by the
// test through the fake's own exports.
#include <cstdint>
#include <cstdio>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
int32_t initResult = 0;
uint32_t canOpenResult = 0;
} // namespace

FAKE_EXPORT const char *fakeTerraCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeTerraClearCalls() {
    calls.clear();
}
FAKE_EXPORT void fakeTerraSetInitResult(int32_t result) {
    initResult = result;
}
FAKE_EXPORT void fakeTerraSetCanOpenResult(uint32_t result) {
    canOpenResult = result;
}

FAKE_EXPORT int32_t ovInit(const char *charSet, int32_t edition) {
    calls +=
        "ovInit(" + std::string(charSet ? charSet : "null") + "," + std::to_string(edition) + ");";
    return initResult;
}

FAKE_EXPORT int32_t ovTerm() {
    calls += "ovTerm();";
    return 0;
}

FAKE_EXPORT uint32_t ovCanTablesOpenTable(const char *path) {
    calls += "ovCanTablesOpenTable(" + std::string(path ? path : "null") + ");";
    return canOpenResult;
}

// The display switches, called through the entries' own types.
FAKE_EXPORT uint32_t ovSetHillShadeDisplay(void *, int32_t) {
    return 0;
}
FAKE_EXPORT uint32_t ovSetColorDisplay(void *, int32_t) {
    return 0;
}

// The grid calculator and the grid query record what they were given, in the fields the
// dialogs fill (numbers with "%.15g"), and answer with the result the test set.
namespace {
struct CalcNode { // as bvterra's GridCalcOperation
    double *a, *b, *result;
    int32_t aGrid, bGrid, op;
    CalcNode *next;
};
#pragma pack(push, 1)
struct QueryClause { // as bvterra's GridQueryClause
    int32_t grid;
    uint16_t operatorCode;
    double value;
    int32_t spare;
};
#pragma pack(pop)
uint32_t engineResult = 0;
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}
std::string Text(const char *text) {
    return text ? text : "null";
}
} // namespace

FAKE_EXPORT void fakeTerraSetEngineResult(uint32_t result) {
    engineResult = result;
}

FAKE_EXPORT uint32_t ovGridCalculator(CalcNode *first, const char *output,
                                      const char *description, const char *zUnitName,
                                      uint8_t zUnitCode, int32_t (*progress)(int32_t)) {
    calls += "ovGridCalculator(" + Text(output) + "|" + Text(description) + "|" +
             Text(zUnitName) + "|" + std::to_string(zUnitCode) + "|";
    for (CalcNode *node = first; node; node = node->next) {
        calls += "{a=" + (node->a ? Number(*node->a) : "null") +
                 ",aGrid=" + std::to_string(node->aGrid) +
                 ",b=" + (node->b ? Number(*node->b) : "null") +
                 ",bGrid=" + std::to_string(node->bGrid) + ",op=" + std::to_string(node->op) +
                 (node->result && node->next &&
                          (node->next->a == node->result || node->next->b == node->result)
                      ? ",feeds"
                      : "") +
                 "}";
    }
    calls += progress ? ")" : "|no progress)";
    return engineResult;
}

FAKE_EXPORT uint32_t ovGridQuery(const char *output, const char *description, double cellSize,
                                 double west, double east, double south, double north,
                                 const uint16_t *logic, int32_t clauseCount,
                                 const QueryClause *clauses, int32_t outputType, int32_t trim,
                                 int32_t trueKind, double trueConstant, void *trueGrid,
                                 const char *trueLabel, int32_t trueColour, int32_t falseKind,
                                 double falseConstant, void *falseGrid, const char *falseLabel,
                                 int32_t falseColour, int32_t (*progress)(int32_t)) {
    calls += "ovGridQuery(" + Text(output) + "|" + Text(description) + "|" + Number(cellSize) +
             "," + Number(west) + "," + Number(east) + "," + Number(south) + "," +
             Number(north) + "|";
    for (const uint16_t *code = logic; code; ++code) {
        calls += std::to_string(*code);
        if (*code == 7)
            break;
        calls += " ";
    }
    calls += "|" + std::to_string(clauseCount) + "|";
    for (int32_t k = 0; k < clauseCount; ++k)
        calls += "{" + std::to_string(clauses[k].grid) + "," +
                 std::to_string(clauses[k].operatorCode) + "," + Number(clauses[k].value) + "," +
                 std::to_string(clauses[k].spare) + "}";
    calls += "|" + std::to_string(outputType) + "," + std::to_string(trim) + "|" +
             std::to_string(trueKind) + "," + Number(trueConstant) + "," +
             (trueGrid ? "grid" : "null") + "," + Text(trueLabel) + "," +
             std::to_string(trueColour) + "|" + std::to_string(falseKind) + "," +
             Number(falseConstant) + "," + (falseGrid ? "grid" : "null") + "," +
             Text(falseLabel) + "," + std::to_string(falseColour) +
             (progress ? ")" : "|no progress)");
    return engineResult;
}

// Clauses compare as they stand: the query's coordinate-system check.
FAKE_EXPORT int32_t ovDoCoordSysMatch(const char *a, const char *b) {
    return a && b && std::string(a) == b ? 1 : 0;
}

// Bound at start, never called by the core.
FAKE_EXPORT void ovGetRowID3DPointFile() {}
FAKE_EXPORT void GetLinearSpacedColorsFromGradient() {}
FAKE_EXPORT void ovPoly2PntVarA() {}
FAKE_EXPORT void ovRegionToGridVarA() {}
