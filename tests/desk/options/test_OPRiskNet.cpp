/*
 * Tests the risk-network page, whose addresses come from the ini file config/guiconfig_se.ini that
 * the fixture writes: an IpPort default and an IpPorts list split on bars. Each case writes the
 * file, builds a fresh page and reads back the combo box, the read-only default field and the file
 * itself. The first test checks how the list is split and what is shown. The second checks that
 * Set default writes the file at once, and that Cancel on the options dialog does not undo that
 * write.
 */
#include "OPRiskNet.h"

#include "OptionsFixture.h"
#include "VCommonOption.h"
#include "WidgetTestEnv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <memory>

namespace {

class OPRiskNetPage : public OptionsFixture
{
protected:
    // Writes the user configuration; a null value leaves the key out.
    void writeConfig(const char* ipport, const char* ipports)
    {
        QFile file(iniPath());
        // Truncate so each case starts from only the keys it names; a line left over from an
        // earlier case would change what the page lists.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n");
        if (ipport != nullptr)
            file.write(QByteArray("IpPort=") + ipport + "\n");
        if (ipports != nullptr)
            file.write(QByteArray("IpPorts=") + ipports + "\n");
    }
    QString iniPath() const { return m_dir.filePath("config/guiconfig_se.ini"); }
    QByteArray iniBytes() const
    {
        QFile file(iniPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Reads through QSettings rather than raw bytes, so the check is on the value the page stored,
    // whatever layout it wrote.
    QString storedDefault() const { return QSettings(iniPath(), QSettings::IniFormat).value("IpPort").toString(); }

    // Keeps the combo items in order and keeps duplicates, so the tests compare the whole list,
    // repeats included.
    static QStringList listed(OPRiskNet& page)
    {
        QStringList items;
        auto* box = page.findChild<QComboBox*>("cb_nets");
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        return items;
    }
};

} // namespace

TEST_F(OPRiskNetPage, ListsTheKnownAddressesAndShowsTheDefault)
{
    struct Case
    {
        const char* ipport;
        const char* ipports;
        QStringList listed;
    };
    // Traced cases: "|a:1||b:2|" lists only a:1 and b:2, so empty pieces are dropped; an empty or
    // missing IpPorts lists nothing even when IpPort has a value; "a:1|a:1|b:2" keeps a:1 twice.
    const Case cases[] = {
        {"10.0.0.1:7000", "10.0.0.1:7000|10.0.0.2:7000", {"10.0.0.1:7000", "10.0.0.2:7000"}},
        {"", "|a:1||b:2|", {"a:1", "b:2"}},
        {"c:3", "", {}},
        {"elsewhere:9", nullptr, {}},
        {nullptr, "a:1|a:1|b:2", {"a:1", "a:1", "b:2"}},
    };
    for (const Case& c : cases) {
        writeConfig(c.ipport, c.ipports);
        OPRiskNet page;
        EXPECT_EQ(page.findChild<QLineEdit*>("ld_default_net")->text(), c.ipport ? c.ipport : "") << c.ipports;
        EXPECT_TRUE(page.findChild<QLineEdit*>("ld_default_net")->isReadOnly());
        EXPECT_EQ(listed(page), c.listed) << c.ipports;
        // With items, the first one is current; with none, the index is -1.
        EXPECT_EQ(page.findChild<QComboBox*>("cb_nets")->currentIndex(), c.listed.isEmpty() ? -1 : 0);
        EXPECT_TRUE(page.loadOption());
        EXPECT_TRUE(page.saveOption());
    }
}

TEST_F(OPRiskNetPage, WritesANewDefaultAtOnceAndCancelKeepsIt)
{
    const struct
    {
        const char* ipports;
        int choice;
    } unchanged[] = {{"A:1|B:2", 0}, {"", -1}};
    for (const auto& c : unchanged) {
        writeConfig("A:1", c.ipports);
        const QByteArray before = iniBytes();
        OPRiskNet page;
        page.findChild<QComboBox*>("cb_nets")->setCurrentIndex(c.choice);
        page.findChild<QPushButton*>("btn_set_default")->click();
        // Compares raw bytes, so even a rewrite with the same value would fail here.
        EXPECT_EQ(iniBytes(), before) << c.ipports << ": the same address or none writes nothing";
    }

    writeConfig("A:1", "A:1|B:2");
    auto* page = new OPRiskNet;
    // Runs once the options dialog shows as a modal: it picks B:2, makes it the default, then
    // presses Cancel.
    m_boxes.onOtherModal = [](QWidget* modal) {
        modal->findChild<QComboBox*>("cb_nets")->setCurrentIndex(1);
        modal->findChild<QPushButton*>("btn_set_default")->click();
        EXPECT_EQ(modal->findChild<QLineEdit*>("ld_default_net")->text(), "B:2");
        modal->findChild<QPushButton*>("btnCancel")->click();
    };
    // Cancel returns 0, yet B:2 stays stored, because Set default has already written the file.
    EXPECT_EQ(VCommonOption::execOptions(nullptr, "System", {page}), 0);
    EXPECT_EQ(storedDefault(), "B:2");
    EXPECT_TRUE(m_boxes.texts.isEmpty()) << "a save that worked shows nothing";
}
