/*
 * Asks the user where to save an exported picture and loops until a name is accepted or the prompt
 * is cancelled. The constructor turns the grid's path into a first proposal; each round of DoModal
 * shows the current proposal, completes the answer with an extension if it has none, and has
 * Accepts look for files that would be replaced. A refused name becomes the next proposal. Nothing
 * is written here: the chosen path is set just before IDOK is returned and is read through
 * GetPathName afterwards.
 */
#include "bmp_tab_dlg.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "ovforms/dialogs.h"
#include "ovwin/message_box.h"

namespace kestrane {

namespace {

std::string Lower(std::string s) {
    // The unsigned char parameter matters, since std::tolower is undefined for negative values,
    // which plain char can give for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string NameOf(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Replace(std::string text, const std::string &what, const std::string &by) {
    size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), by);
    return text;
}

} // namespace

CBmpTabDlg::CBmpTabDlg(const std::string &gridPath, const std::string &initialFolder,
                       QWidget *parent)
    : proposed_(gridPath.empty() ? std::string() : ProposedName(gridPath)),
      folder_(initialFolder), parent_(parent) {}

// The last dot splits the name: "dem.v2.GRD" gives "dem.v2.bmp", while "dem.asc" keeps its
// extension and gives "dem.asc.bmp".
std::string CBmpTabDlg::ProposedName(const std::string &gridPath) {
    std::string name = NameOf(gridPath);
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string bare = Lower(extension.empty() ? extension : extension.substr(1));
    if (bare == "bmp" || bare == "tab" || bare == "grd")
        extension.clear();
    return base + extension + ".bmp";
}

std::string CBmpTabDlg::BasePath(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder, so "maps.v2/dem" comes back whole.
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

bool CBmpTabDlg::Accepts(const std::string &path) const {
    const std::string base = BasePath(path);
    std::error_code ec;
    if (!std::filesystem::exists(base + ".bmp", ec) && !std::filesystem::exists(base + ".tab", ec))
        return true;
    const std::string name = NameOf(base);
    std::string text = Replace(Replace("%1 or %2 exists; replace it/them?", "%1", name + ".bmp"),
                               "%2", name + ".tab");
    return win::MessageBox(parent_, text, "Confirm File Replace",
                           win::MB_YESNO | win::MB_ICONWARNING) == win::IDYES;
}

int CBmpTabDlg::DoModal() {
    std::string proposal = proposed_;
    for (;;) {
        forms::TSaveDialog dialog(parent_);
        dialog.Filter = "BMP Files (*.bmp)||";
        dialog.DefaultExt = "bmp";
        dialog.Options = forms::ofHideReadOnly;
        dialog.InitialDir = QString::fromStdString(folder_);
        dialog.FileName = QString::fromStdString(proposal);
        if (!dialog.Execute())
            return win::IDCANCEL;
        std::string path = dialog.FileName.toStdString();
        // BasePath returns its argument unchanged only when there is no extension to cut.
        if (BasePath(path) == path)
            path += ".bmp";
        if (Accepts(path)) {
            chosen_ = path;
            return win::IDOK;
        }
        proposal = NameOf(path);
    }
}

} // namespace kestrane
