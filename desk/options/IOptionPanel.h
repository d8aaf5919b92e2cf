#pragma once

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QGridLayout;
class QLabel;

// Base of every page of the options dialog: the dialog asks a page only for
// its title, its description, and to load and save its values.
class IOptionPanel : public QFrame
{
    Q_OBJECT

public:
    explicit IOptionPanel(QWidget* parent = nullptr);
    ~IOptionPanel() override;

    virtual QString title();
    virtual QString description();
    virtual bool loadOption();
    // False keeps the dialog open.
    virtual bool saveOption();

    QString groupName() const { return m_sGroupName; }
    void setGroupName(const QString& group) { m_sGroupName = group; }

protected:
    using Settings = QList<QPair<QString, QString>>;

    // Reads the keys of one settings group and has fill show them. Where the
    // file could not be read, the values fill gets are no values: the page
    // shows its defaults, says at its top that its settings could not be
    // read, and from then on stores only what the user changes.
    void loadSettings(const QString& group, const QStringList& keys,
                      const std::function<void(const QVariantList&)>& fill);
    // What the widgets hold, key by key, as the page stores it.
    virtual Settings shownSettings() const;
    // Stores the values of one settings group together, adding rows the
    // database lacks; on failure the user is told and nothing is stored.
    // A page whose settings could not be read leaves out every value it
    // showed unchanged: a default it showed is not the user's value.
    bool storeSettings(const QString& group, const Settings& values);

    // Form helpers: a grid for the page's content, held in the middle of the
    // page by expanding spacers (sideWidth x 20 on each side, 20 x top above,
    // 20 x bottom below); and a sunken horizontal line.
    QGridLayout* centredBlock(int top, int bottom, int sideWidth = 40);
    QFrame* horizontalLine(const QString& name);

private:
    QString m_sGroupName;
    bool m_bUnread = false;
    Settings m_oDefaults;   // what the page showed when it could not read
    QLabel* m_pUnread = nullptr;
};
