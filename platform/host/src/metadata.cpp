/*
 * Takes the key and value pairs out of a .tab text, looks them up and edits them in memory, and
 * puts them back into the file. FromTabText cuts the text into lines and takes each pair apart
 * with ReadQuoted; BlockText builds the same form again with Quote. Changes made by Set and Drop
 * stay in entries_ until WriteToTab is called. That call reads the file afresh and replaces just
 * the block, so changes made meanwhile to the other lines are kept.
 */
#include "metadata.h"

#include <fstream>
#include <sstream>

#include "host_error.h"
#include "ovwin/files.h"
#include "ovwin/module.h"
#include "tokenizer.h"

namespace ovhost {
namespace {

// The views point into text, so the caller has to keep it alive while using them. A last line
// without a line feed counts too, but a final line feed adds no empty line: "a\r\nb\n" gives "a"
// and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            size_t end = i;
            if (end > start && text[end - 1] == '\r')
                --end;
            lines.push_back(text.substr(start, end - start));
            start = i + 1;
        }
    }
    if (start < text.size()) {
        std::string_view last = text.substr(start);
        if (!last.empty() && last.back() == '\r')
            last.remove_suffix(1);
        lines.push_back(last);
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A quoted text with "" for a quote; advances s past it.
bool ReadQuoted(std::string_view &s, std::string *out) {
    s = Trim(s);
    if (s.empty() || s.front() != '"')
        return false;
    out->clear();
    size_t i = 1;
    for (;;) {
        // The closing quote is missing; out then holds a partial text that the caller must not
        // use.
        if (i >= s.size())
            return false;
        if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
                *out += '"';
                i += 2;
                continue;
            }
            s.remove_prefix(i + 1);
            return true;
        }
        *out += s[i++];
    }
}

std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// A line break in a key or value would split its pair over two lines of the block, which
// FromTabText could not read back.
void CheckText(std::string_view s, const char *what) {
    for (char ch : s) {
        // Unsigned, so that bytes from 128 up, as in UTF-8 letters, do not count as below 32 where
        // char is signed.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127)
            throw HostError(std::string("Invalid character in metadata ") + what + ".");
    }
}

std::string ReadFile(const std::string &path, bool *exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    std::ostringstream s;
    if (in)
        s << in.rdbuf();
    return s.str();
}

} // namespace

// Reading stops at the end of the first block, so a second one is ignored. A key that occurs twice
// is kept twice, and Find, Set and Drop then act on the first.
Metadata Metadata::FromTabText(std::string_view tabText) {
    Metadata m;
    bool inside = false, ended = false;
    for (std::string_view raw : Lines(tabText)) {
        std::string_view line = Trim(raw);
        if (!inside) {
            if (SameWord(line, "begin_metadata"))
                inside = true;
            continue;
        }
        if (SameWord(line, "end_metadata")) {
            ended = true;
            break;
        }
        if (line.empty())
            continue;
        std::string key, value;
        std::string_view rest = line;
        if (!ReadQuoted(rest, &key))
            throw HostError("Damaged metadata line: " + std::string(line));
        rest = Trim(rest);
        if (rest.empty() || rest.front() != '=')
            throw HostError("Damaged metadata line: " + std::string(line));
        rest.remove_prefix(1);
        // Only blanks may follow the value; a pair with stray text after it is refused, not cut
        // short.
        if (!ReadQuoted(rest, &value) || !Trim(rest).empty())
            throw HostError("Damaged metadata line: " + std::string(line));
        m.entries_.emplace_back(std::move(key), std::move(value));
    }
    if (inside && !ended)
        throw HostError("Damaged metadata: no end_metadata.");
    return m;
}

Metadata Metadata::FromTabFile(const std::string &path) {
    bool exists = false;
    std::string text = ReadFile(path, &exists);
    return FromTabText(text);
}

// The pointer leads into entries_, so a later Set or Drop can leave it dangling.
const std::string *Metadata::Find(std::string_view key) const {
    for (const Entry &e : entries_) {
        if (SameWord(e.first, key))
            return &e.second;
    }
    return nullptr;
}

void Metadata::Set(std::string_view key, std::string_view value) {
    if (key.empty() || key.front() != '\\' || key.size() < 2)
        throw HostError("Invalid metadata key: \"" + std::string(key) + "\".");
    CheckText(key, "key");
    CheckText(value, "value");
    // A known key keeps its place and its spelling; only the value changes.
    for (Entry &e : entries_) {
        if (SameWord(e.first, key)) {
            e.second = std::string(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::string(value));
}

bool Metadata::Drop(std::string_view key) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (SameWord(entries_[i].first, key)) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// The prefix is closed with "\" so that "\A" does not match "\AB", and the key "\A" itself is left
// out. Below "\A", the key "\A\B" is one level down; "\A\B\C" has another "\" after the prefix and
// is taken only when hierarchical.
std::vector<Metadata::Entry> Metadata::Under(std::string_view prefix, bool hierarchical) const {
    std::string p(prefix);
    if (p.empty() || p.back() != '\\')
        p += '\\';
    std::vector<Entry> out;
    for (const Entry &e : entries_) {
        if (e.first.size() <= p.size() || !SameWord(e.first.substr(0, p.size()), p))
            continue;
        if (!hierarchical && e.first.find('\\', p.size()) != std::string::npos)
            continue;
        out.push_back(e);
    }
    return out;
}

std::string Metadata::BlockText() const {
    std::string s = "begin_metadata\r\n";
    for (const Entry &e : entries_)
        s += Quote(e.first) + " = " + Quote(e.second) + "\r\n";
    return s + "end_metadata\r\n";
}

// Lines outside a block are copied with their own spacing but CR LF ends. The first block gives
// way to the new one in the same place, and further blocks are dropped. With no entries the block
// disappears from the file.
void Metadata::WriteToTab(const std::string &path) const {
    bool exists = false;
    std::string text = ReadFile(path, &exists);
    if (!exists)
        throw HostError("Cannot write metadata: " + path + " not found.");
    std::vector<std::string_view> lines = Lines(text);
    std::string out;
    bool inside = false, written = false;
    for (std::string_view line : lines) {
        std::string_view t = Trim(line);
        if (inside) {
            if (SameWord(t, "end_metadata"))
                inside = false;
            continue;
        }
        if (SameWord(t, "begin_metadata")) {
            inside = true;
            if (!entries_.empty() && !written)
                out += BlockText();
            written = true;
            continue;
        }
        out += std::string(line) + "\r\n";
    }
    if (!written && !entries_.empty())
        out += BlockText();

    std::string dir = win::DirectoryOf(path);
    std::string temp;
    if (!win::GetTempFileName(dir.empty() ? "./" : dir, "ovm", &temp))
        throw HostError("Cannot write metadata of " + path + ".");
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << out;
        // Closing flushes what is still buffered, so a full disk shows in the stream's state
        // before the old .tab is replaced.
        f.close();
        if (!f) {
            win::DeleteFile(temp);
            throw HostError("Cannot write metadata of " + path + ".");
        }
    }
    if (!win::CommitTemporaryFile(temp, path)) {
        win::DeleteFile(temp);
        throw HostError("Cannot write metadata of " + path + ".");
    }
}

} // namespace ovhost
