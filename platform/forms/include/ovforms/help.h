// Help by topic number. The help file is set once (from the preferences); a request for a
// topic opens that topic's page when the help is a folder of pages "<topic>.html" beside
// the file (a folder named as the file without its extension), else the file itself,
// through the shell. When there is no help file the request says which topic was asked
// for in an information box.
#pragma once
#include "ovforms/vcl.h"

#include <string>

namespace forms {

OVFORMS_API void SetHelpFile(const std::string &path);
OVFORMS_API std::string HelpFile();

// True when the help was opened; false when it was only reported.
OVFORMS_API bool ShowHelpTopic(int topic, QWidget *owner = nullptr);
// The topic of a help file of the caller's own (a library with its own help beside it):
// nothing is shown when that file is missing.
OVFORMS_API bool ShowHelpTopic(const std::string &file, int topic);

} // namespace forms
