#pragma once

#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

class QGridLayout;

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

    // Stores the values of one settings group together, adding rows the
    // database lacks; on failure the user is told and nothing is stored.
    static bool storeSettings(const QString& group, const Settings& values);

    // Form helpers: a grid for the page's content, held in the middle of the
    // page by expanding spacers (sideWidth x 20 on each side, 20 x top above,
    // 20 x bottom below); and a sunken horizontal line.
    QGridLayout* centredBlock(int top, int bottom, int sideWidth = 40);
    QFrame* horizontalLine(const QString& name);

private:
    QString m_sGroupName;
};
