// bvterra's frame: load and unload, start and stop with their count, the character-set name,
// texts by catalogue number, and the bridges to ovdesk and ovraster found among the modules
// already loaded in the process.
#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "call_outs.h"
#include "handle_tables.h"
#include "message_table.h"

#include <cstring>

namespace {

using TextFunction = const char* (*)(int32_t id);

const char* OwnText(int32_t id) { return terra::OwnMessageText(id); }

// Chosen once, at load: ovdesk's catalogue only when ovdesk was loaded before bvterra. Its
// address is looked up again at every call, since ovdesk may be unloaded (and loaded again
// elsewhere) while bvterra stays; without it the own table answers.
bool deskTexts = false;
// Nested starts are counted; only the first ovInit and the last matching ovTerm do real work.
int32_t startCount = 0;
bool tableLibraryStarted = false;
// GetCharSetName hands out this buffer itself, so its text is empty before the first ovInit and
// changes in place on a later start. The grid writer puts it in the !charset line of a .tab.
char charSetName[260] = "";
// One slot of each kind for the whole process: a new registration replaces the earlier one, even
// for code that already holds the adapter.
HostNumberCallback numberCallback = nullptr;
HostTextCallback textCallback = nullptr;

// The unload runs as a static object made after the handle tables' own statics, so that it
// is torn down before them.
struct FrameUnload {
    ~FrameUnload() {
        terra::InitSpliceTable(0);
        terra::InitSourceTable(0);
    }
};

// Runs when the library is loaded, before any exported function can be called from outside. The
// result of TableLibraryInit is not looked at here; ovInit calls it again and does check.
__attribute__((constructor)) void LoadLibraryFrame() {
    TableLibraryInit(kTableLibraryInitValue);
    deskTexts = terra::DeskEntry<TextFunction>("ovStringTranslate") != nullptr;
    terra::InitSourceTable(1);
    terra::InitSpliceTable(1);
    // A local static is constructed when control reaches it, so its destructor is registered after
    // both tables were set up, and destructors run in reverse order.
    static FrameUnload unload;
}

constexpr ApiErrorCode kNoDesk = OV_API_ERROR(0x187);

// Looks the function up by name at every call. Fn is stated by the caller and cannot be checked
// against the name, so a changed signature in ovdesk must be followed here by hand.
template <typename Fn, typename... Args> int32_t ForwardToDesk(const char* name, Args... args) {
    if (auto fn = terra::DeskEntry<Fn>(name))
        return fn(args...);
    return static_cast<int32_t>(terra::Fail(kNoDesk));
}

// Gives callers a plain function pointer while the host's callback sits in the slot. With an empty
// slot it returns 0, which the grid writers take as a cancel.
int32_t AdaptNumberCallback(int32_t value) { return numberCallback ? numberCallback(value) : 0; }
int32_t AdaptTextCallback(const char* text) { return textCallback ? textCallback(text) : 0; }

}  // namespace

namespace terra {

bool TableLibraryStarted() { return tableLibraryStarted; }
void MarkTableLibraryStarted() { tableLibraryStarted = true; }

}  // namespace terra

extern "C" {

BVTERRA_API int32_t ovInit(const char* name, int32_t /*edition: accepted, not used*/) {
    // A repeated start only raises the count; its name is ignored and the first character set
    // stays in force.
    if (startCount > 0) {
        ++startCount;
        return 0;
    }
    // Failing here leaves the count at 0, so the next ovInit tries the whole start again.
    if (TableLibraryInit(kTableLibraryInitValue) == 0)
        return 0x191;
    tableLibraryStarted = true;
    const char* chosen = name ? name : "WindowsLatin1";
    std::strncpy(charSetName, chosen, sizeof charSetName - 1);
    // strncpy adds no terminator when the name fills the space; a longer name is cut to 259
    // characters.
    charSetName[sizeof charSetName - 1] = '\0';
    ++startCount;
    // Optional: if ovraster offers no such entry the start still succeeds, and the result of the
    // call is not used.
    if (auto registerGrids = terra::RasterEntry<int32_t (*)()>(122))
        registerGrids();
    return 0;
}

BVTERRA_API int32_t ovTerm(void) {
    // With a count of 2 the first call returns here and the second goes on to shut down. An extra
    // call would take the count to -1, so it is set back to 0 to let the next ovInit start afresh.
    if (--startCount > 0)
        return 0;
    startCount = 0;
    if (auto forgetIds = terra::RasterEntry<int32_t (*)()>(123))
        forgetIds();
    tableLibraryStarted = false;
    // Keeps the low 16 bits as a signed number, so 65535 comes back as -1.
    return static_cast<int16_t>(TableLibraryTerm());
}

BVTERRA_API double ovGetRevision(void) { return 3.0; }
BVTERRA_API const char* GetCharSetName(void) { return charSetName; }

BVTERRA_API const char* ovApiGetString(int32_t id) {
    // If ovdesk has gone since loading, the lookup gives null and the own table answers. A null
    // from ovdesk's own catalogue does not fall back; it becomes an empty text, so callers never
    // receive null.
    TextFunction translate = deskTexts ? terra::DeskEntry<TextFunction>("ovStringTranslate") : nullptr;
    const char* text = translate ? translate(id) : OwnText(id);
    return text ? text : "";
}

BVTERRA_API int32_t ovInitProgress(const char* caption, int32_t iconMode) {
    return ForwardToDesk<int32_t (*)(const char*, int32_t)>("ovInitProgress", caption, iconMode);
}
BVTERRA_API int32_t ovUpdateProgress(int32_t percent) {
    return ForwardToDesk<int32_t (*)(int32_t)>("ovUpdateProgress", percent);
}
BVTERRA_API int32_t ovUpdateProgressText(const char* text) {
    return ForwardToDesk<int32_t (*)(const char*)>("ovUpdateProgressText", text);
}
BVTERRA_API int32_t ovDestroyProgress(void) {
    return ForwardToDesk<int32_t (*)()>("ovDestroyProgress");
}
// This getter and the two after it return null when ovdesk is absent instead of an error code. The
// grid writers accept a null callback and then report no progress.
BVTERRA_API ProgressCallback ovGetProgressCallback(void) {
    auto fn = terra::DeskEntry<ProgressCallback (*)()>("ovGetProgressCallback");
    return fn ? fn() : nullptr;
}
BVTERRA_API ProgressTextCallback ovGetProgressTextCallback(void) {
    auto fn = terra::DeskEntry<ProgressTextCallback (*)()>("ovGetProgressTextCallback");
    return fn ? fn() : nullptr;
}
BVTERRA_API GridHeader* ovGetCurrentGrid(void) {
    auto fn = terra::DeskEntry<GridHeader* (*)()>("ovGetCurrentGrid");
    return fn ? fn() : nullptr;
}

BVTERRA_API ProgressCallback VBInitCallBackStdCall(HostNumberCallback callback) {
    numberCallback = callback;
    return AdaptNumberCallback;
}
BVTERRA_API ProgressTextCallback VBInitTextCallBackStdCall(HostTextCallback callback) {
    textCallback = callback;
    return AdaptTextCallback;
}

BVTERRA_API ApiErrorCode ovCanTablesOpenTable(const char* tablePath) {
    // Opening is the whole test, so the handle is closed at once on success. A null path is
    // treated like a table that did not open.
    TableHandle table = tablePath ? TableOpen(tablePath, kTableModeRead) : 0;
    if (table == 0)
        return terra::TableFailure();
    TableClose(table);
    return 0;
}

BVTERRA_API ApiErrorCode ovUpdateChecksum(GridHeader* /*ignored*/) { return 0; }

BVTERRA_API ApiErrorCode ovAddChecksum(GridHeader* grid) {
    // A missing entry is reported as an invalid call, not with the kNoDesk code that the ovdesk
    // bridges use.
    auto fn = terra::CellsEntry<ApiErrorCode (*)(GridHeader*)>("ovAddChecksum");
    return fn ? fn(grid) : terra::Fail(OV_API_ERROR(OV_ERR_INVALID));
}

BVTERRA_API ApiErrorCode ovGetUnitsFromCoordSys(const char* coordSys, char* units) {
    auto fn = terra::CellsEntry<ApiErrorCode (*)(const char*, char*)>("ovGetUnitsFromCoordSys");
    return fn ? fn(coordSys, units) : terra::Fail(OV_API_ERROR(OV_ERR_INVALID));
}

}  // extern "C"

BVTERRA_TWIN(ovInitStdCall, ovInit)
BVTERRA_TWIN(ovTermStdCall, ovTerm)
BVTERRA_TWIN(ovGetRevisionStdCall, ovGetRevision)
BVTERRA_TWIN(ovInitProgressStdCall, ovInitProgress)
BVTERRA_TWIN(ovUpdateProgressStdCall, ovUpdateProgress)
BVTERRA_TWIN(ovUpdateProgressTextStdCall, ovUpdateProgressText)
BVTERRA_TWIN(ovDestroyProgressStdCall, ovDestroyProgress)
BVTERRA_TWIN(ovGetProgressCallbackStdCall, ovGetProgressCallback)
BVTERRA_TWIN(ovGetProgressTextCallbackStdCall, ovGetProgressTextCallback)
BVTERRA_TWIN(ovGetCurrentGridStdCall, ovGetCurrentGrid)
