// The region areas clipped to a region picked from the map: the waiting wizard's PickStep
// reads the points of its table again, triangulates them, adds the column and has ovfacet
// write each point's area within the picked region, then frees the wizard.
#include "desk_state.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "point_density_wizard.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "region_pick.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::Str;

namespace {

// The end of the step: its point and triangle files go and the wizard is freed unless the
// step keeps it; last of all, since the wizard runs the step.
struct PickEnd {
    ~PickEnd() {
        DeleteFileIfExists(pointFile);
        DeleteFileIfExists(tinFile);
        if (!keep)
            Desk().PickWizards[int(PickWizard::PointDensity)].Free();
    }
    std::string pointFile, tinFile;
    bool keep = false;
};

} // namespace

void TPointDensity::PickStep() {
    try {
        PickedRegion picked;
        if (!FindPickedRegion(&picked))
            return;
        PickEnd end;
        end.keep = true; // still armed until the question is answered
        BoundingRegion bounding;
        if (!bounding.Prepare(picked, "", ""))
            return;
        end.keep = false;
        EndMapPick(PickWizard::PointDensity);
        std::string table = Str(TableList->Item(TableList->ItemIndex()));
        std::string column = Str(ColumnNameEdit->Text());
        double width = WidthEdit->Value();
        double smoothness = Smoothness();
        std::string source = HostEvalText("Tableinfo (" + BareName(table) + ", 19)");
        ReadMappablePoints(source, 0, -1, "", "", 0, &end.pointFile);
        if (Desk().LastResultCode != 0) {
            ShowApiError();
            return;
        }
        PointFileHead head;
        std::string error;
        if (!ReadPointFileHead(end.pointFile, &head, &error)) {
            ShowInfo("Error reading points");
            return;
        }
        end.tinFile = end.pointFile.substr(0, end.pointFile.size() - 3) + "tri";
        ShowProgress("Creating TRI file");
        EngineLibrary engine("ovfacet.dll");
        auto triangulate = engine.Bind<decltype(&ovGetTriangles)>("ovGetTriangles");
        auto voronoi = triangulate ? engine.Bind<ovVoronoiFn>("ovVoronoi") : nullptr;
        if (!voronoi) {
            HideProgress();
            return;
        }
        RunLibraryCall([&] {
            return triangulate(end.pointFile.c_str(), end.tinFile.c_str(), head.Diagonal(), 0.0,
                               0, &ovUpdateProgress);
        });
        if (FinishLibraryCall({}) != RunResult::Succeeded)
            return;
        if (!AskOkCancel(Tr("The point table will be closed temporarily.") + "\n" +
                         Tr("Press OK to continue or Cancel to abort."))) {
            HideProgress();
            end.keep = true;
            return;
        }
        // Areas written into whatever Float column happens to be last would be worse than
        // none: a refused statement ends the step.
        if (!AddAreaColumnAndClose(table, column)) {
            HideProgress();
            return;
        }
        ShowProgress("Creating Region Area Column");
        RunLibraryCall([&] {
            return voronoi(end.tinFile.c_str(), "", source.c_str(), 0, width, 1, 0, smoothness,
                           &kAreaRegionStyle, bounding.table.c_str(), bounding.row,
                           &ovUpdateProgress);
        });
        HideProgress();
        bounding.DeleteCopy();
        if (Desk().LastResultCode != 0) {
            ShowApiError();
            return;
        }
        HostDo("Open Table " + Quote(source));
        HostDo("Browse * from TableInfo(0,1)");
    } catch (const std::exception &failure) {
        HideProgress();
        ShowToolFailure("Point Density", failure.what());
    }
}

} // namespace ovdesk
