// The translation dictionary: texts keyed by their English form. English is the identity;
// every other language comes from a dictionary file. Every caption, message and file filter
// that a form shows passes through the active dictionary; a text it does not hold is shown
// unchanged.
//
// Dictionary file (UTF-8, LF or CR LF):
//   # comment lines and empty lines are skipped
//   language <primary language number> <name>      first non-comment line, e.g. "language 17
//   Japanese" <English text><TAB><translated text>            one entry per line
// Inside both texts "\t", "\n", "\r" and "\\" stand for a tab, a line feed, a carriage
// return and a backslash, so texts with leading or trailing blanks keep them exactly.
#pragma once
#include "ovforms/vcl.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace forms {

// Primary language numbers the system tests.
enum : int {
    LANG_CHINESE = 0x04,
    LANG_ENGLISH = 0x09,
    LANG_JAPANESE = 0x11,
    LANG_KOREAN = 0x12,
};

class OVFORMS_API TTranslationDictionary {
public:
    TTranslationDictionary();

    // Reads one language from a dictionary file; false with *error set when the file
    // cannot be read or is not a dictionary (nothing of it is kept then). A language that
    // was loaded before is replaced.
    bool LoadFile(const std::string &path, std::string *error = nullptr);
    // The same from the text of a dictionary file that a library carries inside itself;
    // origin names it in the error.
    bool LoadText(const std::string &text, const std::string &origin,
                  std::string *error = nullptr);
    void AddEntry(int primaryLanguage, const std::string &english, const std::string &text);
    bool HasLanguage(int primaryLanguage) const;

    // Chooses the language by its primary number; English when it is LANG_ENGLISH or not
    // loaded (false then).
    bool SetLanguage(int primaryLanguage);
    int Language() const { return language_; }
    // Chinese, Japanese or Korean: the double-byte languages whose users keep non-ASCII
    // characters in table and column names.
    bool IsFarEast() const;

    std::string Translate(const std::string &english) const;
    QString Translate(const QString &english) const;
    // Whether the active language holds an entry for the text.
    bool Holds(const std::string &english) const;
    // The English texts a language holds, in order.
    std::vector<std::string> Entries(int primaryLanguage) const;

    // While recording, every non-empty text looked up is kept, whatever the language, so
    // that a library can check its dictionary against the texts it really asks for.
    void RecordLookups(bool on);
    const std::set<std::string> &LookedUp() const { return lookedUp_; }

private:
    std::map<int, std::map<std::string, std::string>> languages_;
    std::map<int, std::string> names_;
    int language_ = LANG_ENGLISH;
    bool recording_ = false;
    mutable std::set<std::string> lookedUp_;
};

// The dictionary through which the forms layer's own captions pass: the process's one
// dictionary unless a library sets its own (the pointer is not owned; null restores it).
OVFORMS_API TTranslationDictionary &ActiveDictionary();
OVFORMS_API void SetActiveDictionary(TTranslationDictionary *dictionary);
OVFORMS_API QString Translate(const QString &english);
OVFORMS_API std::string Translate(const std::string &english);
inline QString Translate(const char *english) {
    return Translate(QString::fromUtf8(english));
}

// A dictionary made the active one while the scope lives (a window that keeps a dictionary
// of its own builds and shows its captions inside one); the one before comes back after.
class OVFORMS_API ActiveDictionaryScope {
public:
    explicit ActiveDictionaryScope(TTranslationDictionary &dictionary);
    ~ActiveDictionaryScope();
    ActiveDictionaryScope(const ActiveDictionaryScope &) = delete;
    ActiveDictionaryScope &operator=(const ActiveDictionaryScope &) = delete;

private:
    TTranslationDictionary *previous_;
};

} // namespace forms
