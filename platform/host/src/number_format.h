// The host's number texts: `Set Format Number`, format$, FormatNumber$ and
// DeformatNumber$. They never depend on the C library's locale: "Local" means the host's own
// local settings (a decimal separator and an optional grouping character, given when the host
// is made), and "9,999.9" means "." as decimal separator and "," for grouping.
#pragma once
#include <string>
#include <string_view>

namespace ovhost {

class NumberFormat {
public:
    // localGroup 0: the local format has no grouping (a grouped local format would make
    // FormatNumber$ answers unreadable for the system).
    NumberFormat(char localDecimal = '.', char localGroup = 0);

    // "Local", or a sample such as "9,999.9" / "9.999,9" naming grouping and decimal
    // separators. Throws HostError for anything else.
    void Set(std::string_view format);
    char Decimal() const { return decimal_; }
    char Group() const { return group_; }

    // format$(value, picture): "#" a digit where there is one, "0" a digit always, "." the
    // decimal separator, "," grouping, "%" a percentage; other characters stand as they are.
    std::string Format(double value, std::string_view picture) const;
    // FormatNumber$(value): up to 15 significant digits, with grouping.
    std::string FormatNumber(double value) const;
    // DeformatNumber$(text): grouping removed and "." as decimal separator; throws HostError
    // when the text is no number.
    std::string Deformat(std::string_view text) const;

private:
    std::string Separate(const std::string &plain, bool group) const;

    char localDecimal_, localGroup_;
    char decimal_, group_;
};

} // namespace ovhost
