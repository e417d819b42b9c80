// The result of a library call and the checks every tool makes before one.
//
// Convention of every tool: the library's result goes to Desk().LastResultCode (9999 when
// the call failed inside ovdesk); a non-zero result hides the progress window, deletes the
// half-written output and calls ShowApiError, whose false answer (cancelled) keeps the tool's
// dialog open. A non-zero CheckOutputFileName keeps the dialog open too, with the name,
// possibly corrected, put back into its edit box. tool_run.h wraps the convention.
#pragma once
#include <cstdint>
#include <string>

namespace forms {
class TEdit;
class TSaveDialog;
} // namespace forms

namespace ovdesk {

// LastResultCode as a failure had set it when the call raised instead of returning.
inline constexpr uint32_t kFailureInsideDesk = 9999;

// Shows LastResultCode's text and puts LastResultCode back to 0. False (nothing shown) for
// a cancelled computation (number 256); true when a message was shown. Never fails.
bool ShowApiError();

// Checks an output file name before a tool writes it: 0 accepted; 1 no name, 7 an illegal
// character, 5 no such directory, 2 a host table of that file is open (letter case aside),
// 4 the user would not overwrite the existing file. With an extension ("grd" or ".tab") the
// name's extension is replaced by it. Moves LastDirectory to the name's directory. Host
// failures throw HostError.
int32_t CheckOutputFileName(std::string &fileName, const std::string &extension);

// The save dialog for an output table: starts in the edit's directory (else LastDirectory)
// with its file name; a confirmed choice goes into the edit with ".tab" and moves
// LastDirectory.
void BrowseOutputTable(forms::TSaveDialog &dialog, forms::TEdit &edit);

// A new empty file "~ov<number>.tmp" in the temporary folder, made exclusively; false when
// there is no temporary folder or no name could be made.
bool MakeTempFileName(std::string &name);

// The length of a name in bytes of a double-byte character set: characters below 256 count
// one, others two. Callers shorten table and column names until it is below 32.
int32_t AnsiNameLength(const std::string &utf8);
// The text with characters dropped from its end until its AnsiNameLength is below 32, as a
// description or a units name fits the grid file's header.
std::string ShortenedToAnsi32(const std::string &utf8);

// File name helpers with the platform's separator "/": the directory part with its trailing
// separator ("" when none), the file part, and the name with its extension (the last "." of
// the file part on) replaced by ext (".tab").
std::string DirectoryPart(const std::string &path);
std::string FilePart(const std::string &path);
std::string ChangeFileExt(const std::string &path, const std::string &ext);

} // namespace ovdesk
