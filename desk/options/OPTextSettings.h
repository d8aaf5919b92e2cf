#pragma once

#include "IOptionPanel.h"

#include <QList>
#include <QSize>

class QLineEdit;

// A page of labelled line edits, one per key of one settings group, stored
// as typed. The key "Password" is kept in the secret store instead of the
// table, whose row stays empty.
class OPTextSettings : public IOptionPanel
{
    Q_OBJECT

public:
    bool loadOption() override;
    bool saveOption() override;

protected:
    // One row of the form, top to bottom: a label left of the edit of a key,
    // or (without a key) a horizontal line named by the first field.
    struct Row
    {
        const char* labelName;
        const char* labelText = nullptr;
        const char* editName = nullptr;
        const char* key = nullptr;
    };

    OPTextSettings(QWidget* parent, QString group, const char* formName, QSize size, const QList<Row>& rows);
    ~OPTextSettings() override;

    Settings shownSettings() const override;

private:
    struct Field
    {
        QString key;
        QLineEdit* edit;
    };

    const QString m_sGroup;
    QList<Field> m_oFields;
    // What the store held at loading: only a changed password is written, so
    // a store that was away at loading never loses its entry to an empty edit.
    QString m_sStoredPassword;
};
