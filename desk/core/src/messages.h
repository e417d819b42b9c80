// ovdesk's messages: the translation of every caption and message through the Grid
// Manager's dictionary, the one information box and the question boxes.
#pragma once
#include <string>

namespace forms {
class TTranslationDictionary;
}

namespace ovdesk {

// The Grid Manager's translation dictionary (a fallback English one while no Grid Manager
// exists, between unload and load).
forms::TTranslationDictionary &Dictionary();

// An English text in the user's language; a text the dictionary does not hold stays as it is.
std::string Tr(const std::string &english);

// The standard information box with an OK button. The text is shown as given: callers
// translate what is shown translated.
void ShowInfo(const std::string &text);

// A warning box with Yes and No; true for Yes.
bool AskYesNo(const std::string &text);
// A warning box with OK and Cancel; true for OK.
bool AskOkCancel(const std::string &text);

// The same box with the error icon, for the reports of failures (a library's result, a
// failure caught at an export), so that whoever answers boxes can tell them from notices.
void ShowError(const std::string &text);

// "Error in <tool>: <reason>", the report of a failure caught at a tool's export; for
// "GridImport" the notice "Error on GridImport" instead.
void ShowToolFailure(const std::string &tool, const std::string &reason);

} // namespace ovdesk
