#include "decay_curves.h"

#include <fstream>

#include "ovforms/float_format.h"

namespace ovdesk {

namespace {

QString NumberField(double value) {
    return forms::FloatToStrF(value, forms::ffGeneral, 15, 0);
}

// The fields of one line: the name up to the first comma, X and Y up to the next two, the
// slope the rest; a line with fewer commas leaves the missing fields empty.
QStringList Fields(const QString &line) {
    QStringList fields;
    int start = 0;
    for (int k = 0; k < 3; ++k) {
        int comma = line.indexOf(QLatin1Char(','), start);
        if (comma < 0) {
            fields << line.mid(start);
            start = int(line.size());
            while (fields.size() < 4)
                fields << QString();
            return fields;
        }
        fields << line.mid(start, comma - start);
        start = comma + 1;
    }
    fields << line.mid(start);
    return fields;
}

} // namespace

QStringList CurveList::Names() const {
    QStringList names;
    for (const QStringList &row : rows)
        names << row.value(0);
    return names;
}

bool CurveList::Values(int row, CurveValues *values) const {
    if (row < 0 || row >= int(rows.size()))
        return false;
    const QStringList &r = rows[size_t(row)];
    return forms::TextToFloat(r.value(1), &values->x) &&
           forms::TextToFloat(r.value(2), &values->y) &&
           forms::TextToFloat(r.value(3), &values->slope);
}

CurveList ReadCurveFile(const std::string &path, const CurveValues &fallback) {
    CurveList list;
    std::ifstream in(path, std::ios::binary);
    const QChar separator = forms::FormatSettings().DecimalSeparator;
    for (std::string line; in && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        QStringList fields = Fields(QString::fromLocal8Bit(line));
        // The files are written with "."; the numbers are read with the user's separator.
        if (separator != QLatin1Char('.'))
            for (int f = 1; f < 4; ++f) {
                int dot = int(fields[f].indexOf(QLatin1Char('.')));
                if (dot >= 0)
                    fields[f][dot] = separator;
            }
        list.rows.push_back(fields);
    }
    if (list.rows.empty()) {
        list.rows.push_back({QStringLiteral("Default Curve"), NumberField(fallback.x),
                             NumberField(fallback.y), NumberField(fallback.slope)});
        list.selected = 0;
        return list;
    }
    // The second curve is the usual choice; a file of one curve offers that one.
    list.selected = list.rows.size() >= 2 ? 1 : 0;
    return list;
}

} // namespace ovdesk
