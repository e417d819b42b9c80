/*
 * Opens the matching colour editor for a numeric or classified grid and has the library save the
 * edits, showing an error when a call fails.
 */
#include "colour_edit.h"

#include "desk_state.h"
#include "dictionary_editor.h"
#include "library_binding.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/files.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

bool EditNumericColours(GridHeader *grid) {
    if (!grid)
        return false;
    // A read-only file passes 0, anything else -1; a grid without a path counts as writable.
    const int32_t writable = grid->path && win::IsReadOnly(grid->path) ? 0 : -1;
    RunLibraryCall([&] { return lib::ovColorizeGRD(grid, writable, -1); });
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return false;
    }
    return true;
}

int32_t EditClassColours(GridHeader *&grid, QWidget *owner, bool packAllowed) {
    if (!grid || grid->gridType != OV_GRID_CLASSIFIED)
        return forms::mrCancel;
    Tdic_Form editor(owner);
    const int32_t result = editor.EditClassDictionary(grid);
    if (result != forms::mrOk)
        return result;
    // Packing can replace the grid record, so the caller's reference is updated before the save,
    // and a null result skips that save.
    if (packAllowed && editor.CheckBox1->Checked())
        grid = editor.PackClassDictionary(grid);
    // Edits that did not reach the file are said so.
    if (grid && RunLibraryCall([&] { return lib::UpdateGridFile(grid); }) != 0)
        ShowApiError();
    ovRefreshMI();
    return result;
}

} // namespace ovdesk
