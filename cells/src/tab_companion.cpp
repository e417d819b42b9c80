/*
 * Writes, reads and edits the small text table file that accompanies a raster grid and names it.
 * WriteTabCompanion builds a new one from a grid header, and ResolveTabGridFile goes back from
 * such a file to the grid's path. The exported functions edit an existing one: they read it whole,
 * split it into lines that keep their line ends, change the lines and replace the contents. Their
 * failures go through Fail and become the last error, while WriteTabCompanion only returns its
 * code.
 */
#include "tab_companion.h"

#include "bvcells/bvcells.h"
#include "grid_io.h"
#include "grid_record.h"
#include "paths.h"
#include "result.h"
#include "twins.h"

#include "ovwin/crt.h"
#include "ovwin/registry.h"

#include <cctype>
#include <vector>

namespace cells {

namespace {

constexpr char kEol[] = "\r\n";
// Applies only to the search for the grid's name; the functions that edit a file keep longer lines
// whole.
constexpr size_t kTabLineLimit = 259;

// Meant for text written as a bare line of its own, where a double quote is harmless but a line
// break would start another line.
bool OneLine(const std::string &text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// The registry switch for the newer raster table form.
bool RasterStyleSix() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, "software\\brivane\\ovrelle", &key) != 0)
        return false;
    // size goes in as the room in value and comes back as the bytes stored. Type and size are both
    // checked, so a value of another kind counts as off, as does a missing one.
    uint32_t type = 0, value = 0, size = sizeof value;
    long rc = win::RegQueryValueEx(key, "raster 6 1", &type, &value, &size);
    win::RegCloseKey(key);
    return rc == 0 && type == win::REG_DWORD && size == sizeof value && value != 0;
}

// The lines of a text file, each with its own line end.
std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Steps past the newline, so the pieces joined give the text back exactly; "a\nb" gives
        // "a\n" and "b". The editing functions rely on this to leave other lines unchanged.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The line end to use for lines added beside line: its own, CR LF when it has none.
std::string LineEndLike(const std::string &line) {
    // Tested before the bare newline, because a CR LF line also ends in '\n'.
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return "\r\n";
    if (!line.empty() && line.back() == '\n')
        return "\n";
    return kEol;
}

std::string Trim(const std::string &text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

bool IsAbsoluteName(const std::string &name) {
    // A drive letter and colon are enough, so "C:x" counts too. The cast is needed because isalpha
    // is undefined for negative char values.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return true;
    return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

} // namespace

// Nothing is escaped when text is put between double quotes, so a quote inside it would end the
// string early and has to be refused.
bool QuotableText(const std::string &text) {
    return text.find_first_of("\"\r\n") == std::string::npos;
}

uint32_t WriteTabCompanion(const GridHeader &grid) {
    std::string fileName = BaseName(TextOf(grid.path));
    std::string coordSys = TextOf(grid.coordSys);
    std::string units = TextOf(grid.unitsName);
    std::string charSet = ovGetCharSetName();
    // Checked before anything is written, so a refusal leaves an existing table file as it was.
    if (!QuotableText(fileName) || !OneLine(coordSys) || !QuotableText(units) ||
        !QuotableText(charSet) || !grid.tabPath)
        return OV_API_ERROR(OV_ERR_INVALID);

    // The half cell moves each bound to the upper left corner of its pixel. With cellSize 10, xmin
    // 0, xmax 40 and 5 columns, column 0 is placed at -5 and column 4 at 35, which is 10 per
    // pixel.
    double h = grid.cellSize / 2;
    int lastCol = grid.ncols - 1, lastRow = grid.nrows - 1;
    std::string t;
    auto line = [&](const std::string &text) { t += text + kEol; };
    line("!table");
    line(RasterStyleSix() ? "!Version 550" : "!Version 300");
    line("!charset " + charSet);
    line("");
    line("Definition Table");
    line("  File \"" + fileName + "\"");
    line("  Type \"RASTER\"");
    line(crt::Format("  (%f,%f) (0,0) Label \"Pt 1\",", grid.xmin - h, grid.ymax + h));
    line(crt::Format("  (%f,%f) (%d,%d) Label \"Pt 2\",", grid.xmax - h, grid.ymin + h, lastCol,
                     lastRow));
    line(crt::Format("  (%f,%f) (0,%d) Label \"Pt 3\"", grid.xmin - h, grid.ymin + h, lastRow));
    line(coordSys);
    line("UNITS \"" + units + "\"");
    if (RasterStyleSix())
        line("RasterStyle 6 1");
    line("");
    line("ReadOnly");
    line("begin_metadata");
    line(std::string("\"\\Ov\\Grid\" = \"") +
         (grid.gridType == OV_GRID_CLASSIFIED ? "Character" : "Numeric") + "\"");
    line("\"\\IsReadOnly\" = \"FALSE\"");
    line("");
    line("end_metadata");
    return ReplaceFileContents(grid.tabPath, t) ? 0 : OV_API_ERROR(OV_ERR_OPEN);
}

// The first line containing "file " in any letter case decides the result, even when it has no
// usable name. gridPath is set only when true is returned.
bool ResolveTabGridFile(const std::string &tabPath, std::string *gridPath) {
    std::string text;
    if (!ReadWholeFile(tabPath, &text))
        return false;
    for (const std::string &raw : SplitLines(text)) {
        std::string line = raw.substr(0, kTabLineLimit);
        if (Lower(line).find("file ") == std::string::npos)
            continue;
        size_t open = line.find('"');
        if (open == std::string::npos)
            return false;
        // A name with no closing quote runs to the line end, or to the end of the shortened line.
        size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            close = line.find_first_of("\r\n", open + 1);
        // A name that isn't absolute loses its folders and is looked for beside the table file:
        // "sub\a.grd" becomes a.grd in tabPath's folder.
        std::string name = Trim(line.substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        if (name.empty())
            return false;
        *gridPath = IsAbsoluteName(name) ? name : FolderOf(tabPath) + BaseName(name);
        return true;
    }
    return false;
}

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API ApiErrorCode ovAddMetaData(const char *tabPath, const char *key, const char *value) {
    return ovAddMetaDataPairs(tabPath, 1, &key, &value);
}

// Bad pairs are skipped and the good ones still written, so an error code can come back after the
// file has changed. Keys already present are not looked for, so adding one again gives a second
// line.
BVCELLS_API ApiErrorCode ovAddMetaDataPairs(const char *tabPath, int32_t count,
                                            const char *const *keys, const char *const *values) {
    ApiErrorCode refused = 0;
    std::vector<std::string> pairs;
    for (int32_t k = 0; k < count; ++k) {
        const char *key = keys ? keys[k] : nullptr, *value = values ? values[k] : nullptr;
        if (!tabPath || !key || !value || !QuotableText(key) || !QuotableText(value)) {
            refused = refused ? refused : OV_API_ERROR(OV_ERR_INVALID);
            continue;
        }
        pairs.push_back(std::string("\"") + key + "\" = \"" + value + "\"");
    }
    // A null tabPath refuses every pair, so it ends here before the file is read. A count of zero
    // or less returns 0.
    if (pairs.empty())
        return refused ? Fail(refused) : 0;
    std::string text;
    if (!ReadWholeFile(tabPath, &text))
        return Fail(refused ? refused : OV_API_ERROR(OV_ERR_OPEN));
    std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!StartsWith(lines[i], "end_metadata"))
            continue;
        // Taken from the end_metadata line, so the new lines match the file; they go in just
        // before it, in the caller's order.
        const std::string eol = LineEndLike(lines[i]);
        for (std::string &pair : pairs)
            pair += eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), pairs.begin(), pairs.end());
        std::string out;
        for (const std::string &l : lines)
            out += l;
        if (!ReplaceFileContents(tabPath, out))
            return Fail(refused ? refused : OV_API_ERROR(OV_ERR_WRITE));
        return refused ? Fail(refused) : 0;
    }
    return Fail(refused ? refused : OV_API_ERROR(OV_ERR_WRITE));
}

BVCELLS_API ApiErrorCode ovSetTransparent(const char *tabPath, int32_t transparent,
                                          int32_t colour) {
    if (!tabPath)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    std::string text;
    if (!ReadWholeFile(tabPath, &text))
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    std::string out;
    // Starting as true when transparency is off means the old style lines are removed and none are
    // added.
    bool placed = transparent == 0;
    for (const std::string &line : SplitLines(text)) {
        // Dropping earlier settings first keeps repeated calls from piling up lines; ignoring case
        // also catches the "Rasterstyle" spelling written below.
        if (StartsWithNoCase(line, "RasterStyle 4 1") || StartsWithNoCase(line, "RasterStyle 7"))
            continue;
        if (!placed && (StartsWithNoCase(line, "ReadO") || StartsWithNoCase(line, "begin"))) {
            std::string eol = LineEndLike(line);
            out += "Rasterstyle 4 1" + eol;
            out += crt::Format("Rasterstyle 7 %d", colour) + eol;
            placed = true;
        }
        out += line;
    }
    return ReplaceFileContents(tabPath, out) ? 0 : Fail(OV_API_ERROR(OV_ERR_OPEN));
}

} // extern "C"

BVCELLS_TWIN(ovAddMetaDataStdCall, ovAddMetaData)
BVCELLS_TWIN(ovAddMetaDataPairsStdCall, ovAddMetaDataPairs)
BVCELLS_TWIN(ovSetTransparentStdCall, ovSetTransparent)
