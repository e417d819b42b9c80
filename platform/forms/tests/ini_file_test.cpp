// The settings file's section and key lists.
#include "ovforms/ini_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(IniFileTest, SectionsAndKeysComeInFileOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("profiles.ini");
    {
        // The block closes the file, so its text is written out before TIniFile gets the path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Neither the sections nor the keys are in alphabetical order, so a sorted list would
        // fail.
        f.write("[Zeta]\nb=1\na=2\n[alpha]\nk=v\n");
    }
    forms::TIniFile ini(path);
    EXPECT_EQ(ini.Sections(), (QStringList{"Zeta", "alpha"}));
    EXPECT_EQ(ini.Keys("zeta"), (QStringList{"b", "a"}));
    EXPECT_TRUE(ini.Keys("Nowhere").isEmpty());
    ini.WriteString("New", "x", "1");
    // Section names match regardless of case, so this adds to alpha and creates no fourth section.
    ini.WriteString("ALPHA", "z", "2");
    EXPECT_EQ(ini.Sections(), (QStringList{"Zeta", "alpha", "New"}));
    EXPECT_EQ(ini.Keys("alpha"), (QStringList{"k", "z"}));
}

} // namespace
