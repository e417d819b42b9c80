// TIniFile: a settings file of sections ("[Name]") and "key=value" lines, read when made and
// written back by UpdateFile (or when it goes, after a change). Section and key names are
// compared without regard to letter case; a missing section or key gives the default. Lines
// the file holds are kept in their order; new keys go to the end of their section, new
// sections to the end of the file. Real numbers are written in the general format with up
// to 15 significant digits and the user's decimal separator, and read the same way.
#pragma once
#include <QString>
#include <QStringList>

#include <vector>

#include "ovforms/vcl.h"

namespace forms {

class OVFORMS_API TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return fileName_; }
    bool SectionExists(const QString &section) const;
    // The section names in file order, and a section's keys in file order.
    QStringList Sections() const;
    QStringList Keys(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    double ReadFloat(const QString &section, const QString &key, double def) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteFloat(const QString &section, const QString &key, double value);
    // Writes the file when something changed; false when it cannot be written.
    bool UpdateFile();

private:
    struct Entry {
        QString key, value;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    const Section *Find(const QString &section) const;
    QString fileName_;
    std::vector<Section> sections_;
    bool changed_ = false;
};

} // namespace forms
