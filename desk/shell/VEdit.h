#pragma once

#include <QColor>
#include <QLineEdit>

// Line edit that can show a short caption on a coloured area inside its right
// end (a unit such as "分钟"); typed text is kept clear of that area.
class VEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit VEdit(QWidget* parent = nullptr);
    ~VEdit() override;

    QString caption() const { return m_sCaption; }
    void setCaption(const QString& caption);
    bool captionCentered() const { return m_bCaptionCentered; }
    void setCaptionCentered(bool centered);
    int captionFixedWidth() const { return m_nCaptionFixedWidth; }
    void setCaptionFixedWidth(int width);
    int captionGap() const { return m_nCaptionGap; }
    void setCaptionGap(int gap);
    int captionAreaWidth() const { return m_nCaptionAreaWidth; }
    QColor captionColor() const { return m_oCaptionColor; }
    void setCaptionColor(const QColor& color);

    virtual int captionWidth();
    virtual void updateCaption();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_sCaption;
    bool m_bCaptionCentered = true;
    int m_nCaptionFixedWidth = 0;
    int m_nCaptionGap = 4;
    int m_nCaptionAreaWidth = 0;
    QColor m_oCaptionColor = QColor(122, 244, 111, 255);
};
