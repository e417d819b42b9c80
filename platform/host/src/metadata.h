// A table's metadata: the keys and values of the "begin_metadata" block of its .tab, in file
// order. Keys begin with "\" and are compared without regard to case.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovhost {

class Metadata {
public:
    using Entry = std::pair<std::string, std::string>;

    // Parses the block out of a .tab text (no block: no keys). Throws HostError for a block
    // that is damaged (no end, a line that is not a pair).
    static Metadata FromTabText(std::string_view tabText);
    // Reads the .tab at path; no file: no keys.
    static Metadata FromTabFile(const std::string &path);

    const std::vector<Entry> &Entries() const { return entries_; }
    const std::string *Find(std::string_view key) const;
    // Keys, values: refuses (HostError) a key that does not begin with "\" and texts with
    // control characters.
    void Set(std::string_view key, std::string_view value);
    // False when there was no such key.
    bool Drop(std::string_view key);
    // The entries under a key prefix ("\" for all), in order; hierarchical: every level below,
    // else only the keys one level below.
    std::vector<Entry> Under(std::string_view prefix, bool hierarchical) const;

    // The block's lines ("begin_metadata", pairs, "end_metadata"), CR LF ended.
    std::string BlockText() const;
    // Replaces the block of the .tab at path (or appends one) through a temporary file in the
    // same folder and a rename, so the .tab is never half written. Throws HostError.
    void WriteToTab(const std::string &path) const;

private:
    std::vector<Entry> entries_;
};

} // namespace ovhost
