#pragma once

#include <QLabel>

// Label that shows an optional icon, an optional bold title and a text line as
// a small HTML table.
class VInfoBar : public QLabel {
    Q_OBJECT
public:
    explicit VInfoBar(QWidget* parent = nullptr);
    ~VInfoBar() override;

    void setInfoIcon(const QString& icon);
    void setInfoText(const QString& text);
    void setInfoTitle(const QString& title);
    void render();

private:
    QString m_sIcon;
    QString m_sText;
    QString m_sTitle;
};
