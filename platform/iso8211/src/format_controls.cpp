/*
 * Expands a format control text into a flat list with one item per subfield, by recursive descent
 * over one cursor, at_. Parse takes the outer brackets, List reads the items and calls itself for
 * a bracketed group, and Item reads one type letter with its width or delimiter. Repeat counts are
 * multiplied out during the parse, so a caller can index the result by subfield. Text that does
 * not fit the grammar ends in an Error.
 */
#include "format_controls.h"

#include "iso8211/iso8211.h"

#include <string>

namespace iso8211 {

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    FormatList Parse() {
        SkipBlanks();
        Expect('(');
        FormatList list;
        List(&list.items, &list.lastGroup, 0);
        Expect(')');
        SkipBlanks();
        if (at_ != text_.size())
            Fail();
        return list;
    }

private:
    // A comma-separated list of items up to the closing bracket, appended to items.
    void List(std::vector<FormatItem> *items, size_t *lastGroup, int depth) {
        // Bounds the recursion, since the nesting depth comes from the file.
        if (depth > 16)
            Fail();
        *lastGroup = SIZE_MAX;
        for (;;) {
            SkipBlanks();
            if (Peek() == ',') { // an empty item, as some writers leave them
                ++at_;
                continue;
            }
            if (Peek() == ')')
                break;
            // Count returns 0 only when no digits stand here, as it refuses a written 0. So 0 can
            // mean "no repeat count".
            size_t repeat = Count();
            bool counted = repeat != 0;
            if (!counted)
                repeat = 1;
            const size_t start = items->size();
            if (Peek() == '(') {
                ++at_;
                std::vector<FormatItem> group;
                size_t inner = 0;
                List(&group, &inner, depth + 1);
                Expect(')');
                // The group is already expanded: "2(A,I)" appends A, I, A, I.
                for (size_t r = 0; r < repeat; ++r)
                    Append(items, group);
                *lastGroup = counted ? SIZE_MAX : start;
            } else {
                std::vector<FormatItem> one{Item()};
                for (size_t r = 0; r < repeat; ++r)
                    Append(items, one);
                *lastGroup = SIZE_MAX;
            }
            SkipBlanks();
            if (Peek() != ',')
                break;
            ++at_;
        }
        // SIZE_MAX marks a list that does not end in an uncounted group. It becomes items->size(),
        // which ParseDefinition reads as "nothing to repeat".
        if (*lastGroup == SIZE_MAX)
            *lastGroup = items->size();
    }

    FormatItem Item() {
        FormatItem item;
        const char type = Peek();
        if (type != 'A' && type != 'I' && type != 'R' && type != 'S' && type != 'C' &&
            type != 'B')
            throw Error(std::string("the format control '") + (type ? type : ' ') +
                        "' is not read");
        ++at_;
        item.type = type;
        SkipBlanks();
        if (Peek() == '(') {
            ++at_;
            size_t close = text_.find(')', at_);
            if (close == std::string_view::npos)
                Fail();
            std::string_view width = text_.substr(at_, close - at_);
            at_ = close + 1;
            // One character that is not a digit is a delimiter, so "A(,)" is text up to a comma,
            // while "A(4)" is four bytes. Empty brackets leave the item delimited by the unit
            // terminator.
            if (width.size() == 1 && (width[0] < '0' || width[0] > '9'))
                item.delimiter = width[0];
            else if (!width.empty())
                item.width = Digits(width);
            if (!width.empty() && !item.delimiter && item.width == 0)
                throw Error("a format control has the width 0");
        }
        if (type == 'B') {
            // Binary widths are given in bits and must be whole bytes.
            if (item.delimiter || item.width == 0 || item.width % 8 != 0)
                throw Error("a binary format control does not give whole bytes");
            // From here on the width counts bytes for every type: B(16) becomes 2.
            item.width /= 8;
        }
        return item;
    }

    size_t Count() {
        size_t n = 0;
        bool any = false;
        while (Peek() >= '0' && Peek() <= '9') {
            n = n * 10 + size_t(Peek() - '0');
            // Checked at each digit, so n stays small and cannot overflow however long the run of
            // digits is.
            if (n > kMaxFormatItems)
                Fail();
            ++at_;
            any = true;
        }
        if (any && n == 0)
            Fail();
        return n;
    }

    size_t Digits(std::string_view text) {
        size_t n = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                Fail();
            n = n * 10 + size_t(c - '0');
            if (n > 1000000)
                Fail();
        }
        return n;
    }

    void Append(std::vector<FormatItem> *items, const std::vector<FormatItem> &more) {
        // Tested before the insert, so nested counts cannot build a huge list first. Each level is
        // held to the same limit.
        if (items->size() + more.size() > kMaxFormatItems)
            throw Error("the format controls expand beyond their limit");
        items->insert(items->end(), more.begin(), more.end());
    }

    // The zero character at the end matches no bracket, comma, digit or type letter, so callers
    // need no end check of their own.
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void SkipBlanks() {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }
    void Expect(char c) {
        SkipBlanks();
        if (Peek() != c)
            Fail();
        ++at_;
    }
    [[noreturn]] void Fail() const {
        throw Error("the format controls \"" + std::string(text_.substr(0, 200)) +
                    "\" cannot be read");
    }

    std::string_view text_;
    size_t at_ = 0;
};

} // namespace

FormatList ParseFormatControls(std::string_view text) { return Parser(text).Parse(); }

} // namespace iso8211
