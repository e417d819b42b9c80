// File-name parts. Only the file name can hold an extension: a dot in a folder name is part
// of the folder. Both "/" and "\" separate folders.
#pragma once
#include <string>

namespace cells {

// Position just past the last separator (0 when there is none).
size_t FileNameStart(const std::string &path);
std::string BaseName(const std::string &path);
// The folder with its trailing separator; empty for a bare name.
std::string FolderOf(const std::string &path);
// ".ext" of the file name, or empty.
std::string FileExtension(const std::string &path);
// path with its extension replaced by ext (".grd"), or with ext appended when it has none.
std::string ReplaceExtension(const std::string &path, const std::string &ext);
// A lower-case copy (ASCII).
std::string Lower(std::string text);
bool StartsWith(const std::string &text, const std::string &prefix);
bool StartsWithNoCase(const std::string &text, const std::string &prefix);

} // namespace cells
