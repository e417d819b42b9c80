// Workspaces (.ksw): the whole scene as text, the camera, lights, colours and backdrop, and
// every grid with its clip, display settings and drapes.
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "ks_doc.h"
#include "ks_view.h"
#include "ovforms/application.h"
#include "ovwin/message_box.h"
#include "string_table.h"

namespace kestrane {

namespace {

// LoadWorkspace compares the whole first line with this text, so even a trailing blank there makes
// it refuse the file.
const char *const kHeader = "[Kestrane Workspace]";
const char *const kLoadError = "Error Loading Workspace file. ";

// Numbers in the C locale whatever the program's locale: "%f", and the run-time's leading
// number readers (blanks first, then as much as makes a number).
std::string Real(double v) {
    // Enough for any double: the largest has 309 digits before the point, and sign, point and six
    // decimals bring it to 317 characters.
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

// Half-strength red, opaque, is written as {0.500000,0.000000,0.000000,1.000000}. LoadWorkspace
// hands this text to ParseColourText.
std::string Colour(const Rgba &c) {
    return "{" + Real(c.r) + "," + Real(c.g) + "," + Real(c.b) + "," + Real(c.a) + "}";
}

// The result points into text and is valid only as long as that string lives unchanged. The
// closing zero is not a blank, so the loop stops there at the latest.
const char *SkipBlanks(const std::string &text) {
    const char *p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    return p;
}

// std::from_chars accepts neither leading blanks nor a plus sign, so they are skipped first. Text
// after the number is ignored: "12.5abc" gives 12.5. Text with no number, or one out of range,
// gives 0.
double ToReal(const std::string &text) {
    const char *p = SkipBlanks(text);
    if (*p == '+')
        ++p;
    double v = 0.0;
    std::from_chars(p, p + std::strlen(p), v);
    return v;
}

// Reads up to the first character that is not a digit: "3.7" gives 3 and "true" gives 0.
long ToInteger(const std::string &text) {
    const char *p = SkipBlanks(text);
    if (*p == '+')
        ++p;
    long v = 0;
    std::from_chars(p, p + std::strlen(p), v);
    return v;
}

// The closing slash is kept, so that a bare name can be appended directly: "/a/b.ksw" gives "/a/".
// A name without a slash gives an empty folder.
std::string FolderOf(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Trimmed(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// A name as written: bare when the file lies in the workspace's own folder.
std::string WrittenName(const std::string &file, const std::string &folder) {
    // With the folder "/a/", "/a/g.grd" is written as "g.grd". "/a/sub/g.grd" keeps its full path,
    // because its own folder differs.
    if (!file.empty() && FolderOf(file) == folder)
        return file.substr(folder.size());
    return file;
}

// Writes key=value lines with CR LF endings; binary mode keeps them as given on any platform.
// Single writes report nothing: a failed one leaves the stream in its error state, and Close
// returns false for it.
class WorkspaceWriter {
public:
    explicit WorkspaceWriter(const std::string &path) : out_(path, std::ios::binary) {}
    bool Ok() const { return bool(out_); }
    void Line(const std::string &text) { out_ << text << "\r\n"; }
    void Key(const char *key, const std::string &value) { Line(std::string(key) + "=" + value); }
    void Key(const char *key, double value) { Key(key, Real(value)); }
    void Key(const char *key, const Rgba &value) { Key(key, Colour(value)); }
    // Whole numbers and flags go through here and have no decimals: 768, where Key would write
    // 768.000000.
    void Int(const char *key, long value) { Key(key, std::to_string(value)); }
    bool Close() {
        // Flushing first brings out errors of buffered data, and the stream is tested again after
        // closing because that step can fail too.
        out_.flush();
        bool ok = bool(out_);
        out_.close();
        return ok && !out_.fail();
    }

private:
    std::ofstream out_;
};

// Reads errno, so it has to be called straight after the failed open, before another call can
// overwrite the value.
int FileErrorCause() {
    switch (errno) {
    case ENOENT:
        return CFileException::fileNotFound;
    case ENOTDIR:
        return CFileException::badPath;
    case EMFILE:
        return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
        return CFileException::accessDenied;
    default:
        return CFileException::generic;
    }
}

// Keys not listed here are ignored on loading. A new grid setting needs an entry here, a line in
// ApplyGridValues and one in WriteWorkspace, and a place in the list of reals if it has a
// fraction.
const char *const kGridKeys[] = {"MinClipExtentX", "MaxClipExtentX", "MinClipExtentY",
                                 "MaxClipExtentY", "Visible",        "Height",
                                 "SkirtHeight",    "HeightExaggeration", "ExaggerationMode",
                                 "Alpha",          "ActiveDrape",    "ShowBase",
                                 "DrawUnderside"};
const char *const kDrapeKeys[] = {"Visible", "Alpha", "HideNullPixels"};

// Reals, and clip extents read as reals, by the real reader; integers and flags by the
// integer reader.
double ReadKeyValue(const std::string &key, const std::string &value) {
    // A key left out of this list loses its fraction: Alpha=0.5 would be read as 0.
    static const char *const reals[] = {"MinClipExtentX", "MaxClipExtentX", "MinClipExtentY",
                                        "MaxClipExtentY", "Height",         "SkirtHeight",
                                        "HeightExaggeration", "Alpha"};
    for (const char *r : reals)
        if (key == r)
            return ToReal(value);
    return double(ToInteger(value));
}

// Values of grid or drape keys with whether they were read; kept from section to section.
struct ReadValues {
    // Since values are kept, a grid section that lacks Height takes the Height of the section
    // before it. Get throws for a key that was not read, so Has must be asked first.
    std::map<std::string, double> values;
    bool Has(const std::string &key) const { return values.count(key) != 0; }
    double Get(const std::string &key) const { return values.at(key); }
};

void ApplyGridValues(const ReadValues &read, GridLayer *grid) {
    // An extent outside the grid is ignored and the field keeps what it had. The limit itself is
    // allowed: with 100 columns, 100 and 100.9 both give 100, while 101 and -1 change nothing.
    auto extent = [&](const char *key, int32_t *field, uint32_t limit) {
        if (!read.Has(key))
            return;
        double v = std::trunc(read.Get(key));
        if (v >= 0 && v <= double(limit))
            *field = int32_t(v);
    };
    extent("MinClipExtentX", &grid->MinClipExtentX, grid->ncols);
    extent("MaxClipExtentX", &grid->MaxClipExtentX, grid->ncols);
    extent("MinClipExtentY", &grid->MinClipExtentY, grid->nrows);
    extent("MaxClipExtentY", &grid->MaxClipExtentY, grid->nrows);
    if (read.Has("Visible"))
        grid->Visible = read.Get("Visible") != 0;
    if (read.Has("ShowBase"))
        grid->ShowBase = read.Get("ShowBase") != 0;
    if (read.Has("DrawUnderside"))
        grid->DrawUnderside = read.Get("DrawUnderside") != 0;
    if (read.Has("Height"))
        grid->Height = read.Get("Height");
    if (read.Has("SkirtHeight"))
        grid->SkirtHeight = read.Get("SkirtHeight");
    if (read.Has("HeightExaggeration"))
        grid->HeightExaggeration = read.Get("HeightExaggeration");
    if (read.Has("Alpha"))
        grid->Alpha = read.Get("Alpha");
    if (read.Has("ExaggerationMode"))
        grid->ExaggerationMode = uint8_t(read.Get("ExaggerationMode"));
    if (read.Has("ActiveDrape")) {
        // Must name an existing drape, so the grid's drapes have to be loaded by now. With two
        // drapes 0 and 1 are taken; a negative number or 2 leaves the field alone.
        double v = read.Get("ActiveDrape");
        if (v >= 0 && v < double(grid->drapes.size()))
            grid->ActiveDrape = int32_t(v);
    }
}

void ApplyDrapeValues(const ReadValues &read, DrapeLayer *drape) {
    if (read.Has("Visible"))
        drape->Visible = read.Get("Visible") != 0;
    if (read.Has("HideNullPixels"))
        drape->HideNullPixels = read.Get("HideNullPixels") != 0;
    if (read.Has("Alpha"))
        drape->Alpha = read.Get("Alpha");
}

} // namespace

void CKsDoc::WriteWorkspace(const std::string &given) {
    // Without a scene no file is made, and an existing one is left as it is.
    if (!scene)
        return;
    std::string path = given;
    if (path.find('.') == std::string::npos)
        path += ".ksw";
    // Taken from the path of the workspace itself, so that files beside it are stored by bare name
    // and the folder can be moved as a whole.
    const std::string folder = FolderOf(path);
    WorkspaceWriter w(path);
    if (!w.Ok())
        throw CFileException(FileErrorCause(), path);
    const SceneProperties &s = *scene;
    w.Line(kHeader);
    w.Line("Version=1.0");
    w.Line("[SceneProperties]");
    w.Key("ViewToPointX", s.ViewToPointX);
    w.Key("ViewToPointY", s.ViewToPointY);
    w.Key("ViewToPointZ", s.ViewToPointZ);
    w.Key("ViewFromPointX", s.ViewFromPointX);
    w.Key("ViewFromPointY", s.ViewFromPointY);
    w.Key("ViewFromPointZ", s.ViewFromPointZ);
    w.Key("ViewAzimuth", s.ViewAzimuth);
    w.Key("ViewInclination", s.ViewInclination);
    w.Key("ViewDistance", s.ViewDistance);
    w.Key("ViewFieldAngle", s.ViewFieldAngle);
    w.Int("ViewingMode", s.ViewingMode);
    w.Int("ModelMode", s.ModelMode);
    w.Int("ShadeMode", s.ShadeMode);
    w.Int("BitmapHeight", s.BitmapHeight);
    w.Int("BitmapWidth", s.BitmapWidth);
    w.Int("BackdropImage", s.BackdropImage ? 1 : 0);
    w.Key("BackdropImageFileName", WrittenName(s.BackdropImageFileName, folder));
    w.Key("MaterialSpecular", s.MaterialSpecular);
    w.Key("MaterialShininess", s.MaterialShininess);
    w.Key("LightAmbient", s.LightAmbient);
    w.Key("LightDiffuse", s.LightDiffuse);
    w.Key("LightSpecular", s.LightSpecular);
    w.Key("LightShininess", s.LightShininess);
    w.Key("LightAzimuth", s.LightAzimuth);
    w.Key("LightInclination", s.LightInclination);
    w.Key("LightDistance", s.LightDistance);
    w.Key("BackgroundColor", s.BackgroundColor);
    w.Key("NoDataColor", s.NoDataColor);
    // The drapes follow directly after their grid, because LoadWorkspace gives a drape to the grid
    // loaded last. The numbers in the headings are not read back; the order of the sections
    // decides.
    for (size_t i = 0; i < grids.size(); ++i) {
        const GridLayer &g = grids[i];
        w.Line("[Grid" + std::to_string(i) + "]");
        w.Key("GridFileName", WrittenName(g.filePath, folder));
        w.Int("MinClipExtentX", g.MinClipExtentX);
        w.Int("MaxClipExtentX", g.MaxClipExtentX);
        w.Int("MinClipExtentY", g.MinClipExtentY);
        w.Int("MaxClipExtentY", g.MaxClipExtentY);
        w.Int("Visible", g.Visible ? 1 : 0);
        w.Key("Height", g.Height);
        w.Key("SkirtHeight", g.SkirtHeight);
        w.Key("HeightExaggeration", g.HeightExaggeration);
        w.Int("ExaggerationMode", g.ExaggerationMode);
        w.Key("Alpha", g.Alpha);
        // Written ahead of the drapes it refers to, which is why loading holds the grid values
        // back until the drapes are there.
        w.Int("ActiveDrape", g.ActiveDrape);
        w.Int("ShowBase", g.ShowBase ? 1 : 0);
        w.Int("DrawUnderside", g.DrawUnderside ? 1 : 0);
        for (size_t d = 0; d < g.drapes.size(); ++d) {
            const DrapeLayer &drape = g.drapes[d];
            w.Line("[Drape" + std::to_string(d) + "]");
            w.Key("DrapeFileName", WrittenName(drape.fileName, folder));
            w.Int("Visible", drape.Visible ? 1 : 0);
            w.Key("Alpha", drape.Alpha);
            w.Int("HideNullPixels", drape.HideNullPixels ? 1 : 0);
        }
    }
    // An error from any of the lines above shows up here, as the stream keeps its error state.
    if (!w.Close())
        throw CFileException(CFileException::generic, path);
}

// Refuses an unreadable file or a wrong first line before anything is changed. After that the old
// grids and backdrop go, and a new scene record is filled line by line while grids and drapes load
// into the document. The record replaces the old one only at the end, followed by the camera. A
// CFileException from a grid or drape ends the load early.
void CKsDoc::LoadWorkspace(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        win::MessageBox(forms::ApplicationOwner(),
                        kLoadError + std::to_string(FileErrorCause()), "Kestrane",
                        win::MB_ICONWARNING);
        return;
    }
    auto readLine = [&](std::string *line) {
        if (!std::getline(in, *line))
            return false;
        // Accepts lines ending in LF as well as CR LF.
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        return true;
    };
    std::string line;
    if (!readLine(&line) || line != kHeader) {
        win::MessageBox(forms::ApplicationOwner(), kLoadError, "Kestrane", win::MB_ICONWARNING);
        return;
    }
    const std::string folder = FolderOf(path);
    // Names of the viewer's own files are bare names of the workspace's folder; any bare or
    // relative name is taken from there, whatever the current directory.
    auto resolve = [&](std::string name) {
        // Backslashes become slashes before the test for an absolute name. With the folder "/w/",
        // maps\g.grd becomes /w/maps/g.grd. An empty name stays empty.
        for (char &c : name)
            if (c == '\\')
                c = '/';
        if (!name.empty() && name.front() != '/')
            name = folder + name;
        return name;
    };
    ClearBackdrop();
    if (!grids.empty())
        scenePending = 1;
    grids.clear();
    Changed();
    // These two flags hold for the duration of the load. Each way out from here must clear them,
    // as fileError and the normal end do.
    sheetOpen = 1;
    workspaceLoading = 1;
    // Keys that the file lacks keep the defaults of a new record. As it is separate from the
    // document's scene, a load that stops early leaves the old record in place.
    auto fresh = std::make_unique<SceneProperties>();
    enum class Section { None, Scene, Grid } section = Section::None;
    bool inDrape = false, gridPending = false, drapePending = false;
    // Counts the X and Y keys of the two view points; the camera is restored only if there are at
    // least four.
    int viewKeys = 0;
    ReadValues gridValues, drapeValues;
    // Grid values wait until the next grid heading or the end of the file. By then the grid's
    // drapes are loaded, and ActiveDrape can be checked against their number.
    auto applyGrid = [&] {
        if (gridPending && !grids.empty())
            ApplyGridValues(gridValues, &grids.back());
        gridPending = false;
    };
    // Works on the last drape of the last grid, so it has to run before another drape or grid is
    // added. The headings call it in time, since the file name comes after them.
    auto applyDrape = [&] {
        if (drapePending && !grids.empty() && !grids.back().drapes.empty())
            ApplyDrapeValues(drapeValues, &grids.back().drapes.back());
        drapePending = false;
    };
    auto fileError = [&](const CFileException &e) {
        win::MessageBox(forms::ApplicationOwner(), kLoadError + std::to_string(e.m_cause),
                        "Kestrane", win::MB_ICONWARNING);
        // The grids read so far stay; the view may draw them again.
        sheetOpen = 0;
        workspaceLoading = 0;
        Changed();
    };
    SceneProperties &s = *fresh;
    while (readLine(&line)) {
        if (line.empty())
            continue;
        line = Trimmed(line);
        // Tested again after trimming, because a line of blanks alone only becomes empty there. A
        // leading semicolon marks a comment line.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            if (line == "[SceneProperties]") {
                section = Section::Scene;
                continue;
            }
            // Only the start of the heading is compared, so "[Grid7]" works like "[Grid0]". The
            // values of the section before are applied now, while its grid is still the last one.
            if (line.compare(0, 5, "[Grid") == 0) {
                section = Section::Grid;
                inDrape = false;
                applyGrid();
                applyDrape();
                continue;
            }
            // A drape heading counts only inside a grid section. Any other heading falls through,
            // has no key that matches and leaves the current section in force.
            if (section == Section::Grid && line.compare(0, 6, "[Drape") == 0) {
                inDrape = true;
                applyDrape();
                continue;
            }
        }
        // Splits at the first equals sign, so a file name may contain more of them. Blanks around
        // the sign are not removed: "Height = 2" gives the key "Height " and is ignored.
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (section == Section::Scene) {
            // Returns whether the name matched and stores the value on the way, so the chains
            // below stop at the first key that fits.
            auto real = [&](const char *name, double *field) {
                if (key == name)
                    *field = ToReal(value);
                return key == name;
            };
            auto colour = [&](const char *name, Rgba *field) {
                if (key == name)
                    ParseColourText(value, &field->r, &field->g, &field->b, &field->a);
                return key == name;
            };
            if (real("ViewToPointX", &s.ViewToPointX) || real("ViewToPointY", &s.ViewToPointY) ||
                real("ViewFromPointX", &s.ViewFromPointX) ||
                real("ViewFromPointY", &s.ViewFromPointY)) {
                ++viewKeys;
            } else if (real("ViewToPointZ", &s.ViewToPointZ) ||
                       real("ViewFromPointZ", &s.ViewFromPointZ) ||
                       real("ViewAzimuth", &s.ViewAzimuth) ||
                       real("ViewInclination", &s.ViewInclination) ||
                       real("ViewDistance", &s.ViewDistance) ||
                       real("ViewFieldAngle", &s.ViewFieldAngle) ||
                       real("MaterialShininess", &s.MaterialShininess) ||
                       real("LightShininess", &s.LightShininess) ||
                       real("LightAzimuth", &s.LightAzimuth) ||
                       real("LightInclination", &s.LightInclination) ||
                       real("LightDistance", &s.LightDistance) ||
                       colour("MaterialSpecular", &s.MaterialSpecular) ||
                       colour("LightAmbient", &s.LightAmbient) ||
                       colour("LightDiffuse", &s.LightDiffuse) ||
                       colour("LightSpecular", &s.LightSpecular) ||
                       colour("BackgroundColor", &s.BackgroundColor) ||
                       colour("NoDataColor", &s.NoDataColor)) {
            } else if (key == "ViewingMode") {
                s.ViewingMode = int16_t(ToInteger(value));
            } else if (key == "ModelMode") {
                s.ModelMode = int32_t(ToInteger(value));
            } else if (key == "ShadeMode") {
                s.ShadeMode = int32_t(ToInteger(value));
            } else if (key == "BitmapHeight") {
                s.BitmapHeight = int32_t(ToInteger(value));
            } else if (key == "BitmapWidth") {
                s.BitmapWidth = int32_t(ToInteger(value));
            } else if (key == "BackdropImage") {
                s.BackdropImage = ToInteger(value) != 0;
            } else if (key == "BackdropImageFileName") {
                // Kept as written at first, then replaced by the full path when it is not empty.
                s.BackdropImageFileName = value;
                if (!value.empty()) {
                    const std::string picture = resolve(value);
                    s.BackdropImageFileName = picture;
                    // The picture is loaded only with the view's context current. If there is no
                    // view, or the context cannot be had, the name stays but no picture is loaded.
                    if (view_ && view_->MakeCurrent()) {
                        const bool loaded = LoadBackdrop(picture);
                        view_->DoneCurrent();
                        if (!loaded)
                            s.BackdropImageFileName.clear();
                    }
                }
            }
        } else if (section == Section::Grid && !inDrape) {
            if (key == "GridFileName") {
                // The count shows whether a grid was really added. If not, gridPending stays false
                // and the values of this section are not applied to the grid before it.
                const size_t before = grids.size();
                try {
                    LoadGridFromPath(resolve(value));
                } catch (const CFileException &e) {
                    fileError(e);
                    return;
                }
                if (grids.size() > before) {
                    gridPending = true;
                }
            } else {
                // Values are only collected here, so their order relative to GridFileName within
                // the section does not matter.
                for (const char *k : kGridKeys)
                    if (key == k)
                        gridValues.values[key] = ReadKeyValue(key, value);
            }
        } else if (section == Section::Grid && inDrape) {
            if (key == "DrapeFileName") {
                // With no grid to lie on, the drape is skipped without a message.
                if (!grids.empty()) {
                    int id = 0;
                    const size_t before = grids.back().drapes.size();
                    try {
                        id = LoadDrape(resolve(value), &grids.back());
                    } catch (const CFileException &e) {
                        fileError(e);
                        return;
                    }
                    // A drape can fail in two ways: a string id is shown and loading goes on,
                    // whereas a CFileException ends the whole load.
                    if (id != 0)
                        win::MessageBox(forms::ApplicationOwner(), LoadString(id), "Kestrane",
                                        win::MB_ICONWARNING);
                    else if (grids.back().drapes.size() > before)
                        drapePending = true;
                }
            } else {
                // Visible and Alpha are keys of grids too; inDrape decides which of the two sets
                // receives them.
                for (const char *k : kDrapeKeys)
                    if (key == k)
                        drapeValues.values[key] = ReadKeyValue(key, value);
            }
        }
    }
    // No heading follows the last section, so its values are applied here.
    applyGrid();
    applyDrape();
    // Without a picture name, either absent or cleared after a failed load, the backdrop is
    // switched off.
    if (s.BackdropImage && s.BackdropImageFileName.empty())
        s.BackdropImage = false;
    // The backdrop's pixels were loaded into the document already; its name is the record's.
    scene = std::move(fresh);
    InitScene();
    sheetOpen = 0;
    workspaceLoading = 0;
    // With no grid loaded the camera is not set at all.
    if (grids.empty()) {
        scenePending = 1;
    } else if (viewKeys < 4) {
        ResetCamera();
    } else {
        const SceneProperties &c = *scene;
        // The same numbering as the Viewing page: 0 from and to, 1 from a location, 2 to a
        // location. Any other number makes no camera call.
        switch (c.ViewingMode) {
        case 0:
            SetCameraFromTo(c.ViewToPointX, c.ViewToPointY, c.ViewToPointZ, c.ViewFromPointX,
                            c.ViewFromPointY, c.ViewFromPointZ);
            break;
        case 1:
            SetCameraFromLocation(c.ViewFromPointX, c.ViewFromPointY, c.ViewFromPointZ,
                                  c.ViewAzimuth, c.ViewInclination, c.ViewDistance);
            break;
        case 2:
            SetCameraToLocation(c.ViewToPointX, c.ViewToPointY, c.ViewToPointZ, c.ViewAzimuth,
                                c.ViewInclination, c.ViewDistance);
            break;
        default:
            break;
        }
    }
    Changed();
}

} // namespace kestrane
