/*
 * Translates English texts through per-language tables and gives back the English text when there
 * is no entry. A dictionary text has one language line, then lines of English, a tab and the
 * translation; loading fills a table, and SetLanguage chooses which table lookups use. The free
 * Translate functions go through ActiveDictionary, which is one process-wide object unless an
 * override pointer is set. That pointer is shared by SetActiveDictionary and
 * ActiveDictionaryScope.
 */
#include "ovforms/dictionary.h"

#include <fstream>
#include <sstream>

namespace forms {

namespace {

// Works in one pass, so a doubled backslash followed by n yields a backslash and an n, not a line
// break. Unknown escapes and a lone backslash at the end are kept as written.
std::string Unescape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            switch (n) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += n;
                break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Allows spaces and tabs before the '#'. It applies only until the language line is found; among
// the entries a '#' must be the first character.
bool IsBlankOrComment(const std::string &line) {
    size_t i = line.find_first_not_of(" \t");
    return i == std::string::npos || line[i] == '#';
}

// Not owned. Null means that the process-wide dictionary is in use.
TTranslationDictionary *activeOverride = nullptr;

} // namespace

TTranslationDictionary::TTranslationDictionary() = default;

bool TTranslationDictionary::LoadFile(const std::string &path, std::string *error) {
    auto fail = [&](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot open the dictionary file \"" + path + "\"");
    std::ostringstream whole;
    whole << in.rdbuf();
    return LoadText(whole.str(), path, error);
}

// Collects into a local map and stores it only after the whole text has parsed, so a failed load
// leaves the dictionary unchanged. Success replaces the whole table of that language, including
// texts from AddEntry, but does not select the language.
bool TTranslationDictionary::LoadText(const std::string &text, const std::string &origin,
                                      std::string *error) {
    auto fail = [&](const std::string &why) {
        if (error)
            *error = why;
        return false;
    };
    std::istringstream in(text);
    const std::string &path = origin;
    std::map<std::string, std::string> entries;
    std::string line, name;
    // Stays negative until the language line is read. Accepted numbers are above zero, so the sign
    // alone tells the two stages apart.
    int primary = -1;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // getline leaves the carriage return of a CR LF ending, which would otherwise become part
        // of the translation.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (primary < 0) {
            if (IsBlankOrComment(line))
                continue;
            std::istringstream head(line);
            std::string word;
            if (!(head >> word) || word != "language" || !(head >> primary) || primary <= 0)
                return fail(path + ": the first line must be \"language <number> <name>\"");
            std::getline(head >> std::ws, name);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // The first tab divides the line, so a tab inside the English text has to be written as an
        // escape. Unescaping comes after the split for the same reason.
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            return fail(path + ":" + std::to_string(lineNumber) + ": no tab between the texts");
        // When an English text appears twice, the later line wins.
        entries[Unescape(line.substr(0, tab))] = Unescape(line.substr(tab + 1));
    }
    if (primary < 0)
        return fail(path + ": no language line");
    languages_[primary] = std::move(entries);
    names_[primary] = name;
    return true;
}

void TTranslationDictionary::AddEntry(int primaryLanguage, const std::string &english,
                                      const std::string &text) {
    languages_[primaryLanguage][english] = text;
}

// English counts as present without a table, since lookups then return the text itself.
bool TTranslationDictionary::HasLanguage(int primaryLanguage) const {
    return primaryLanguage == LANG_ENGLISH || languages_.count(primaryLanguage) != 0;
}

// An unknown language switches to English; the previous choice is not kept.
bool TTranslationDictionary::SetLanguage(int primaryLanguage) {
    if (!HasLanguage(primaryLanguage)) {
        language_ = LANG_ENGLISH;
        return false;
    }
    language_ = primaryLanguage;
    return true;
}

bool TTranslationDictionary::IsFarEast() const {
    return language_ == LANG_CHINESE || language_ == LANG_JAPANESE || language_ == LANG_KOREAN;
}

// Tells a real entry from the fallback, which Translate's result alone cannot do when both texts
// are equal.
bool TTranslationDictionary::Holds(const std::string &english) const {
    auto language = languages_.find(language_);
    return language != languages_.end() && language->second.count(english) != 0;
}

std::vector<std::string> TTranslationDictionary::Entries(int primaryLanguage) const {
    std::vector<std::string> texts;
    auto language = languages_.find(primaryLanguage);
    if (language != languages_.end())
        for (const auto &entry : language->second)
            texts.push_back(entry.first);
    return texts;
}

// Clears the record when turned off as well as on, so the texts must be read before recording
// stops.
void TTranslationDictionary::RecordLookups(bool on) {
    recording_ = on;
    lookedUp_.clear();
}

// Records the text before searching, so texts without a translation are recorded too. An entry
// with an empty translation returns the empty text; only a missing one falls back to English.
std::string TTranslationDictionary::Translate(const std::string &english) const {
    if (recording_ && !english.empty())
        lookedUp_.insert(english);
    auto language = languages_.find(language_);
    if (language == languages_.end())
        return english;
    auto entry = language->second.find(english);
    return entry == language->second.end() ? english : entry->second;
}

QString TTranslationDictionary::Translate(const QString &english) const {
    return QString::fromStdString(Translate(english.toStdString()));
}

OVFORMS_API TTranslationDictionary &ActiveDictionary() {
    static TTranslationDictionary processDictionary;
    return activeOverride ? *activeOverride : processDictionary;
}

// Keeps the pointer without taking ownership, so the dictionary must live until another is set.
// Null goes back to the process-wide one.
OVFORMS_API void SetActiveDictionary(TTranslationDictionary *dictionary) {
    activeOverride = dictionary;
}

// Remembers the override it replaces, so scopes can nest as long as they end in reverse order.
ActiveDictionaryScope::ActiveDictionaryScope(TTranslationDictionary &dictionary)
    : previous_(activeOverride) {
    activeOverride = &dictionary;
}

ActiveDictionaryScope::~ActiveDictionaryScope() {
    activeOverride = previous_;
}

OVFORMS_API QString Translate(const QString &english) {
    return ActiveDictionary().Translate(english);
}

OVFORMS_API std::string Translate(const std::string &english) {
    return ActiveDictionary().Translate(english);
}

} // namespace forms
