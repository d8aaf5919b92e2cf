/*
 * Tests VSystemDb on systemdb.db under ../data: loadStyles lists only the cfgsystem rows of group
 * Styles, and setStyleEncrypted marks one of them by name, failing when no row matches. After the
 * marking, encrypt is true for the marked row only.
 */
#include "SettingsFixture.h"
#include "VSystemDb.h"

TEST_F(SettingsFixture, SystemDbListsAndMarksStyleRows)
{
    VSystemDb db(QStringLiteral("../data"));
    ASSERT_TRUE(db.open());
    QList<StyleParam> styles;
    ASSERT_TRUE(db.loadStyles(styles));
    EXPECT_TRUE(styles.isEmpty());

    for (const char* name : {"dark", "it's"})
        ASSERT_EQ(db.execute("insert into cfgsystem values('Styles', ?, 'sheet', 0)", {name}), 1);
    // A row with a style's name in another group must be neither listed nor marked.
    ASSERT_EQ(db.execute("insert into cfgsystem values('Other', 'dark', 'x', 0)"), 1);

    EXPECT_TRUE(db.setStyleEncrypted("it's"));
    EXPECT_FALSE(db.setStyleEncrypted("missing"));
    ASSERT_TRUE(db.loadStyles(styles));
    ASSERT_EQ(styles.size(), 2);
    for (const StyleParam& style : styles) {
        EXPECT_EQ(style.paramvalue, "sheet");
        EXPECT_EQ(style.encrypt, style.paramname == "it's") << style.paramname.toStdString();
    }
}
