// The path functions of the SDTS reader's module. The extraction uses ToForwardSlashes and
// RemoveFolderTree; the others are kept for the readers that want them.
#pragma once
#include <string>

namespace ingest {

// The text with every "\" turned into "/", and the other way round.
std::string ToForwardSlashes(const std::string &text);
std::string ToBackSlashes(const std::string &text);
// White space removed at the start (a text of white space only stays as it is), and at the
// end (the first character is never removed).
void TrimLeadingSpace(std::string *text);
void TrimTrailingSpace(std::string *text);
// On a non-empty text: with add, appends "\" unless it ends in "\" or "/"; without, removes
// one final "\" or "/". The length before the change.
size_t SetTrailingBackslash(std::string *text, bool add);
// Every character that is not a letter, digit, blank, a byte of 128 or more, or one of
// "$%'-_@~`!()^#&+,;=[]." replaced by replacement.
void SanitiseFileName(std::string *text, char replacement);
// The first folder of PATH (split at ":", blanks trimmed, empty entries skipped) holding an
// entry whose name begins with fileName, compared without regard to case; *found (may be
// null) gets the folder, a "/" and fileName. false when none holds one.
bool FindInPath(const std::string &fileName, std::string *found);
// Removes the folder with everything in it. A link is removed itself, never followed; a
// folder of the tree that forbids its owner to list it is opened up first. The process's
// working folder never changes. true when the folder is gone.
bool RemoveFolderTree(const std::string &folder);

} // namespace ingest
