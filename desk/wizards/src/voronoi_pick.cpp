// The Voronoi regions clipped to a region picked from the map: the waiting wizard's PickStep
// reads the points of its table again, triangulates them and has ovfacet cut the regions to
// the picked one, then frees the wizard.
#include "desk_state.h"
#include "interpolate_page_parts.h"
#include "map_capture.h"
#include "ovdesk/ovdesk.h"
#include "messages.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "region_pick.h"
#include "result_display.h"
#include "tool_run.h"
#include "voronoi_wizard.h"

namespace ovdesk {

using interpolate::Str;

namespace {

// Frees the wizard when the step ends, unless the step keeps it; last of all, since the
// wizard runs the step.
struct FreeWizardAtEnd {
    ~FreeWizardAtEnd() {
        if (!keep)
            Desk().PickWizards[int(PickWizard::Voronoi)].Free();
    }
    bool keep = false;
};

// Files of the step that go whichever way it ends.
struct StepFiles {
    ~StepFiles() {
        DeleteFileIfExists(pointFile);
        DeleteFileIfExists(tinFile);
        DeleteTableFiles(pointCopy);
    }
    std::string pointFile, tinFile, pointCopy;
};

} // namespace

void TVoronoiWizard::PickStep() {
    PickedRegion picked;
    if (!FindPickedRegion(&picked))
        return;
    FreeWizardAtEnd end;
    end.keep = true; // still armed until the questions are answered
    // The points' system enters the statements below only as bvterra writes it.
    std::string clause = RewrittenCoordClause(PointCoordSys);
    if (clause.empty()) {
        end.keep = false;
        EndMapPick(PickWizard::Voronoi);
        ShowInfo(Tr("The coordinate system of the points cannot be given to the host: ") +
                 PointCoordSys);
        return;
    }
    BoundingRegion bounding;
    if (!bounding.Prepare(picked, PointCoordSys, clause))
        return;
    std::string pointTable = BareName(Str(TableList->Item(TableList->ItemIndex())));
    if (HostEvalText("TableInfo (" + pointTable + ",9)") == "T") {
        if (!AgreeToSaveEdits())
            return;
        HostDo("Set progressbars off Commit Table " + pointTable + " Set progressbars on");
    }
    end.keep = false;
    EndMapPick(PickWizard::Voronoi);

    StepFiles files;
    std::string source;
    if (HostEvalText("Tableinfo (" + pointTable + ",3)") == "2") {
        std::string temporary = HostEvalText("TempFileName$(\"\")");
        HostDo("set progressbars off Commit Table " + pointTable + " as " + Quote(temporary) +
               " set progressbars on");
        source = temporary.substr(0, temporary.size() >= 3 ? temporary.size() - 3 : 0) + "tab";
        files.pointCopy = source;
    } else {
        source = HostEvalText("Tableinfo (" + pointTable + ", 19)");
    }
    ReadMappablePoints(source, 0, -1, "", "", 0, &files.pointFile);
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return;
    }
    PointFileHead head;
    std::string error;
    if (!ReadPointFileHead(files.pointFile, &head, &error)) {
        ShowInfo("Error reading points");
        return;
    }
    files.tinFile = files.pointFile.substr(0, files.pointFile.size() - 3) + "tri";
    ShowProgress("Creating TRI file");
    EngineLibrary engine("ovfacet.dll");
    auto triangulate = engine.Bind<decltype(&ovGetTriangles)>("ovGetTriangles");
    auto voronoi = triangulate ? engine.Bind<ovVoronoiFn>("ovVoronoi") : nullptr;
    if (!voronoi) {
        HideProgress();
        return;
    }
    RunLibraryCall([&] {
        return triangulate(files.pointFile.c_str(), files.tinFile.c_str(), head.Diagonal(), 0.0,
                           0, &ovUpdateProgress);
    });
    if (FinishLibraryCall({}) != RunResult::Succeeded)
        return;
    std::string output = Str(FileEdit->Text());
    double distance = DistanceEdit->Value();
    const RegionStyle style = Style;
    ShowProgress("Creating Voronoi Diagram");
    RunLibraryCall([&] {
        return voronoi(files.tinFile.c_str(), output.c_str(), source.c_str(), 0, distance, 0, 0,
                       Smoothness(), &style, bounding.table.c_str(), bounding.row,
                       &ovUpdateProgress);
    });
    HideProgress();
    bounding.DeleteCopy();
    if (Desk().LastResultCode != 0) {
        DeleteTableFiles(output);
        ShowApiError();
        // The wizard stays hidden until a wizard is started again.
        end.keep = true;
        return;
    }
    OpenGridResult(output);
}

} // namespace ovdesk
