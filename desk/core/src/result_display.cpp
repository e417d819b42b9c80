/*
 * Reports library result codes to the user and vets the names of files about to be written.
 * ShowApiError consumes the code left in LastResultCode, while BrowseOutputTable and
 * CheckOutputFileName both update LastDirectory, where a later browse can start. The path helpers
 * beneath them split at "/" alone. The last functions make temporary names and keep text under a
 * length of 32.
 */
#include "result_display.h"

#include <cstring>

#include <QString>

#include "desk_state.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovwin/files.h"

namespace ovdesk {

namespace {

constexpr uint32_t kCancelledNumber = 256;
constexpr size_t kErrorTextSize = 1024;
constexpr char kProductName[] = "Ovrelle";

// Makes the comparison key for table names: case and outer spaces do not count.
std::string UpperTrimmed(const std::string &text) {
    return QString::fromStdString(text).trimmed().toUpper().toStdString();
}

// Characters no output name may hold. "/" separates directories here; "\" is the
// separator of the stored files' platform and would name a different file on each.
bool IllegalInFileName(unsigned char c) {
    // The unsigned type matters: as negative chars, the bytes of non-ASCII UTF-8 letters would
    // fall below 32 and be refused.
    return c < 32 || c == 127 || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
           c == '|' || c == '\\';
}

} // namespace

// The slash stays with the directory, so this and FilePart together give back the path: "/a/b.tab"
// splits into "/a/" and "b.tab".
std::string DirectoryPart(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FilePart(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ChangeFileExt(const std::string &path, const std::string &ext) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "/a.b/c" with ".tab" becomes
    // "/a.b/c.tab", not "/a.tab".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

// Returns false just for a cancelled operation, and true even if showing the box failed. Code 0 is
// not filtered out, so callers must test for success first.
bool ShowApiError() {
    try {
        DeskState &d = Desk();
        uint32_t code = d.LastResultCode;
        // Cleared before anything can fail or return, so one code is reported once.
        d.LastResultCode = 0;
        // The code packs number (bits 0 to 11), extended value (12 to 25) and kind (26 to 28):
        // 0x04003005 gives number 5, extended 3, kind 1.
        uint32_t number = code & 0xFFF;
        uint32_t extended = (code >> 12) & 0x3FFF;
        uint32_t kind = (code >> 26) & 0x7;
        if (number == kCancelledNumber)
            return false;
        char buffer[kErrorTextSize] = {};
        // A lookup that throws still lets the box appear, with whatever text the buffer holds.
        try {
            if (lib::ovGetErrorText) {
                lib::ovGetErrorText(static_cast<int32_t>(number), buffer);
                // A library's plain number above 0xFFF (16 bits, no code bits) may have a text
                // of its own under the whole number, which the grid library looks up first;
                // such a number carries no extended value.
                if (code > 0xFFF && code <= 0xFFFF) {
                    char whole[kErrorTextSize] = {};
                    lib::ovGetErrorText(static_cast<int32_t>(code), whole);
                    // Both buffers are terminated before strcmp, in case the library filled them
                    // to the end.
                    whole[kErrorTextSize - 1] = '\0';
                    buffer[kErrorTextSize - 1] = '\0';
                    // For 0x1005 the split gives number 5 and extended 1; a differing text for the
                    // whole number wins and drops the 1, an equal one keeps it.
                    if (std::strcmp(whole, buffer) != 0) {
                        std::memcpy(buffer, whole, sizeof buffer);
                        extended = 0;
                    }
                }
            }
        } catch (...) {
        }
        buffer[kErrorTextSize - 1] = '\0';
        std::string text = buffer;
        // The message file keeps the line end of a text's last line; the box shows none.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (d.QuillmereEdition && text.rfind(kProductName, 0) == 0)
            text.replace(0, sizeof kProductName - 1, "Quillmere ");
        if (extended != 0)
            text.append("\n").append(Tr("Extended Error Value: ")).append(std::to_string(extended));
        // Kinds 3 to 7 discard the text built above.
        ShowError(kind <= 2 ? text : Tr("Corrupt Error Message"));
    } catch (...) {
    }
    return true;
}

// Returns 0 when the name may be used, otherwise the code of the first check that failed, after
// telling or asking the user. The name is changed in place, and keeps its new extension even when
// 2 or 4 is returned.
int32_t CheckOutputFileName(std::string &fileName, const std::string &extension) {
    if (fileName.empty() || FilePart(fileName).empty()) {
        ShowInfo(Tr("No output filename"));
        return 1;
    }
    for (char c : fileName) {
        if (IllegalInFileName(static_cast<unsigned char>(c))) {
            ShowInfo(Tr("Illegal character in filename"));
            return 7;
        }
    }
    std::string dir = DirectoryPart(fileName);
    // A bare file name has no directory part and is refused here too.
    if (dir.empty() || !win::DirectoryExists(dir)) {
        ShowInfo(Tr("Output directory does not exist"));
        return 5;
    }
    Desk().LastDirectory = dir;
    if (!extension.empty())
        fileName = ChangeFileExt(fileName, extension[0] == '.' ? extension : "." + extension);
    // Taken after the extension change, so that the open tables and the disk are checked for the
    // final name.
    std::string wanted = UpperTrimmed(fileName);
    int32_t tables = HostEvalInt("numTables()");
    // The host numbers its tables from 1, so the last index is included.
    for (int32_t i = 1; i <= tables; ++i) {
        if (UpperTrimmed(HostEvalText("TableInfo (" + std::to_string(i) + ",19)")) == wanted) {
            ShowInfo(Tr("A table using that filename is already open"));
            return 2;
        }
    }
    if (win::FileExists(fileName) && !AskYesNo(Tr("Do you want to overwrite the existing File? ")))
        return 4;
    return 0;
}

// Cancelling leaves the edit and LastDirectory untouched. A chosen "/d/a.txt" is entered as
// "/d/a.tab".
void BrowseOutputTable(forms::TSaveDialog &dialog, forms::TEdit &edit) {
    std::string current = edit.Text().toStdString();
    std::string dir = DirectoryPart(current);
    dialog.Filter = QStringLiteral("MapInfo Tables (*.tab)|*.tab");
    dialog.InitialDir = QString::fromStdString(
        !dir.empty() && win::DirectoryExists(dir) ? dir : Desk().LastDirectory);
    dialog.FileName = QString::fromStdString(FilePart(current));
    if (!dialog.Execute())
        return;
    std::string chosen = dialog.FileName.toStdString();
    edit.SetText(QString::fromStdString(ChangeFileExt(chosen, ".tab")));
    Desk().LastDirectory = DirectoryPart(chosen);
}

// The caller's name is assigned on success alone.
bool MakeTempFileName(std::string &name) {
    std::string dir = win::GetTempPath();
    if (dir.empty() || dir.size() > 260)
        return false;
    std::string path;
    if (win::GetTempFileName(dir, "~ov", &path) == 0)
        return false;
    name = path;
    return true;
}

int32_t AnsiNameLength(const std::string &utf8) {
    int32_t length = 0;
    // Counting whole code points makes a surrogate pair 2, not 4; "a", "é" and one Chinese
    // character total 4.
    for (char32_t c : QString::fromStdString(utf8).toUcs4())
        length += c < 256 ? 1 : 2;
    return length;
}

std::string ShortenedToAnsi32(const std::string &utf8) {
    QString text = QString::fromStdString(utf8);
    // The result measures at most 31: 40 ASCII letters are cut to 31, and 16 Chinese characters
    // (32) to 15 (30).
    while (!text.isEmpty() && AnsiNameLength(text.toStdString()) >= 32)
        text.chop(1);
    return text.toStdString();
}

} // namespace ovdesk
