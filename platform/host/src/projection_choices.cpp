// The host's coordinate-system chooser reads the projection file in its program directory: blocks
// of members under category lines "--- <category> ---", each member a quoted name and the
// parameters of its CoordSys clause, with the units as a numeric code.
#include <fstream>
#include <string>
#include <vector>

#include "coordsys_clause.h"
#include "ovhost/host.h"

namespace ovhost {
namespace {

std::string WithoutBlanks(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

// The next comma-separated field of `rest`, taken from it.
std::string TakeField(std::string &rest) {
    size_t comma = rest.find(',');
    std::string field = rest.substr(0, comma);
    rest.erase(0, comma == std::string::npos ? rest.size() : comma + 1);
    return field;
}

// "<units code>" as the clause's quoted units; empty when the code is none the host knows.
std::string Units(const std::string &field) {
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos ||
        field.size() > 4)
        return {};
    const char *quoted = ovcrs::UnitsKeyword(std::stoi(field));
    return quoted && *quoted ? quoted : std::string();
}

// The clause of a member's parameters (blanks removed), its fields parted by ", "; empty when
// they make none.
std::string ClauseOf(std::string parameters) {
    // Numbers and commas only: whatever else a line holds never reaches a statement.
    if (parameters.empty() || parameters.find_first_not_of("0123456789.,+-eE") != std::string::npos)
        return {};
    std::vector<std::string> fields;
    while (!parameters.empty())
        fields.push_back(TakeField(parameters));
    const std::string &type = fields[0];
    if (type == "0")
        return fields.size() == 2 && !Units(fields[1]).empty()
                   ? "CoordSys Nonearth Units " + Units(fields[1])
                   : std::string();
    if (type.find_first_not_of("0123456789") != std::string::npos || fields.size() < 2)
        return {};
    // The datum, with its own fields when it is a custom one; then, projections only, units.
    const size_t datumFields = fields[1] == "999" ? 5 : fields[1] == "9999" ? 10 : 1;
    if (fields.size() < 1 + datumFields + (type == "1" ? 0 : 1))
        return {};
    std::string clause = "CoordSys Earth Projection " + type;
    for (size_t i = 1; i < fields.size(); ++i) {
        if (type != "1" && i == 1 + datumFields) {
            std::string units = Units(fields[i]);
            if (units.empty())
                return {};
            clause += ", " + units;
        } else {
            clause += ", " + fields[i];
        }
    }
    return clause;
}

} // namespace

std::vector<ProjectionChoice> Host::ProjectionChoices() const {
    std::vector<ProjectionChoice> choices;
    std::ifstream in(Options().programDirectory + "mapinfow.prj", std::ios::binary);
    std::string category, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t open = line.find("\"---");
        const size_t close = open == std::string::npos ? open : line.find("---\"", open + 4);
        if (close != std::string::npos) {
            category = line.substr(open + 4, close - open - 4);
            category.erase(0, category.find_first_not_of(' '));
            category.erase(category.find_last_not_of(' ') + 1);
            continue;
        }
        const size_t first = line.find('"');
        const size_t second = first == std::string::npos ? first : line.find('"', first + 1);
        if (second == std::string::npos)
            continue;
        std::string rest = line.substr(second + 1);
        rest.erase(0, rest.find(',') == std::string::npos ? rest.size() : rest.find(',') + 1);
        std::string clause = ClauseOf(WithoutBlanks(rest));
        if (!clause.empty())
            choices.push_back({category, line.substr(first + 1, second - first - 1), clause});
    }
    return choices;
}

} // namespace ovhost
