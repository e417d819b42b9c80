/*
 * Parses an INI file into memory once, on construction, then answers lookups from that copy and
 * writes it back as a whole. Sections and their entries stay in file order, and names are matched
 * without regard to case. The write methods alter only the copy and set changed_; UpdateFile,
 * called directly or by the destructor, puts it on disk.
 */
#include "ovforms/ini_file.h"

#include <QFile>

#include "ovforms/float_format.h"

namespace forms {

TIniFile::TIniFile(const QString &fileName) : fileName_(fileName) {
    QFile file(fileName);
    // A file that can't be opened leaves no sections, so reads give the caller's defaults.
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (QByteArray raw : file.readAll().split('\n')) {
        // Splitting on '\n' leaves the '\r' of a CRLF ending on the line; trimmed() removes it.
        QString line = QString::fromLocal8Bit(raw).trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            sections_.push_back({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        int eq = int(line.indexOf('='));
        // Skips lines with no '=' (-1), an empty key (0) or no section yet. The first '=' divides,
        // so "a=b=c" gives key "a" and value "b=c".
        if (eq <= 0 || sections_.empty())
            continue;
        sections_.back().entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

// The result is dropped here; call UpdateFile first to learn whether saving worked.
TIniFile::~TIniFile() {
    UpdateFile();
}

// With duplicate names the first section wins. The pointer goes into sections_, so adding a
// section can invalidate it.
const TIniFile::Section *TIniFile::Find(const QString &section) const {
    for (const Section &s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool TIniFile::SectionExists(const QString &section) const {
    return Find(section) != nullptr;
}

QStringList TIniFile::Sections() const {
    QStringList names;
    for (const Section &s : sections_)
        names.append(s.name);
    return names;
}

QStringList TIniFile::Keys(const QString &section) const {
    QStringList keys;
    if (const Section *s = Find(section))
        for (const Entry &e : s->entries)
            keys.append(e.key);
    return keys;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    if (const Section *s = Find(section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
    if (const Section *s = Find(section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
    bool ok = false;
    // A missing key yields a null string, which fails to convert just as "12abc" does, so both
    // return def.
    int value = ReadString(section, key, QString()).toInt(&ok);
    return ok ? value : def;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const {
    double value = 0;
    QString text = ReadString(section, key, QString());
    return !text.isEmpty() && TextToFloat(text, &value) ? value : def;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    changed_ = true;
    auto *s = const_cast<Section *>(Find(section));
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            // Only the value changes; the entry keeps its place and its key's existing spelling.
            e.value = value;
            return;
        }
    s->entries.push_back({key, value});
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value) {
    WriteString(section, key, FloatToStrF(value, ffGeneral, 15, 0));
}

// Returns true without touching the disk when nothing has changed.
bool TIniFile::UpdateFile() {
    if (!changed_)
        return true;
    QByteArray out;
    for (const Section &s : sections_) {
        out += "[" + s.name.toLocal8Bit() + "]\r\n";
        for (const Entry &e : s.entries)
            out += e.key.toLocal8Bit() + "=" + e.value.toLocal8Bit() + "\r\n";
        out += "\r\n";
    }
    QFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short or failed write (-1) leaves changed_ set, so the next call tries again.
    changed_ = file.write(out) != out.size();
    return !changed_;
}

} // namespace forms
