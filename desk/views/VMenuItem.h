#pragma once

#include <QWidget>

#include <memory>

// One row of the user menu: an icon, the caption of a dock panel and a check
// box that shows (checked) or hides the panel. Every change of the box is
// stored at once under the item's key in settings group "UserMenu", as the
// panel's hidden flag ("1" hidden, "0" shown). The user's choice that another
// program keeps from the file is stored once writes get through again.
class VMenuItem final : public QWidget
{
    Q_OBJECT

public:
    explicit VMenuItem(QWidget* parent = nullptr);
    ~VMenuItem() override;

    void setText(const QString& text);
    QString text() const;
    void setKey(const QString& key);
    QString key() const { return m_sKey; }
    // Takes the panel's hidden flag: checks the box when it is false.
    void setChecked(bool hidden);
    // The user's choice that another program's hold kept from the file.
    bool hasKept() const { return !m_sKept.isNull(); }
    // Tries to store it now; true when nothing is kept any more.
    bool storeKept();

signals:
    // The panel's new hidden flag.
    void choiceChang(bool hidden);

private slots:
    void on_cb_choice_stateChanged(int state);

private:
    struct Form;
    std::unique_ptr<Form> m_pForm;
    QString m_sKey;
    bool m_bSetting = false;   // the box changes by setChecked, not the user
    QString m_sKept;           // the user's flag not stored yet, or null
};
