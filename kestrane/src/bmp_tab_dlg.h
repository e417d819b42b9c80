// The file dialog of the picture export: proposes a picture name from the grid's file, and
// asks before replacing the picture or its companion table.
#pragma once
#include <string>

class QWidget;

namespace kestrane {

class CBmpTabDlg {
public:
    CBmpTabDlg(const std::string &gridPath, const std::string &initialFolder, QWidget *parent);
    // IDOK (1) with a name accepted, IDCANCEL (2).
    int DoModal();
    // The chosen picture path.
    const std::string &GetPathName() const { return chosen_; }
    // The proposal: base name, the grid's extension unless bmp, tab or grd, then ".bmp".
    static std::string ProposedName(const std::string &gridPath);
    // The picture's path without its extension (the table takes the same with ".tab").
    static std::string BasePath(const std::string &path);

private:
    bool Accepts(const std::string &path) const;

    std::string proposed_, folder_, chosen_;
    QWidget *parent_;
};

} // namespace kestrane
