/*
 * Base class for pages of labelled line edits built from a table of Row entries. Each keyed row
 * becomes a Field that pairs its key with its edit. loadOption reads the non-password keys, in
 * Field order, from the group's table, and reads the password from the secret store. saveOption
 * stores the table values first, then writes the password only when it differs from the one last
 * loaded or saved.
 */
#include "OPTextSettings.h"

#include "MLogMgr.h"
#include "MMsgDlg.h"
#include "VLocalDb.h"
#include "VOptionStore.h"
#include "VSettingsSecret.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString kPassword = QStringLiteral("Password");
// The page opens without waiting long for a store that does not answer.
const int kStoreWaitMs = 400;

} // namespace

OPTextSettings::OPTextSettings(QWidget* parent, QString group, const char* formName, QSize size,
                               const QList<Row>& rows)
    : IOptionPanel(parent), m_sGroup(std::move(group))
{
    setObjectName(formName);
    resize(size);
    QGridLayout* block = centredBlock(53, 52);
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // A row without a key becomes a line spanning both columns. It still takes grid row i, so
        // the rows below keep their places.
        if (row.key == nullptr) {
            block->addWidget(horizontalLine(row.labelName), i, 0, 1, 2);
            continue;
        }
        auto* label = new QLabel(QString::fromUtf8(row.labelText), this);
        label->setObjectName(row.labelName);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(row.editName);
        if (row.key == kPassword)
            edit->setEchoMode(QLineEdit::Password);
        block->addWidget(label, i, 0);
        block->addWidget(edit, i, 1);
        m_oFields.append({row.key, edit});
    }
    QMetaObject::connectSlotsByName(this);
}

OPTextSettings::~OPTextSettings() = default;

bool OPTextSettings::loadOption()
{
    QStringList tableKeys;
    for (const Field& field : m_oFields)
        if (field.key != kPassword)
            tableKeys.append(field.key);
    // tableKeys and the lambda walk m_oFields in the same order and skip Password the same way, so
    // values[k] belongs to the kth non-password key. For fields Host, Password, Port, the keys are
    // Host and Port, and values[0] goes to Host, values[1] to Port.
    loadSettings(m_sGroup, tableKeys, [this](const QVariantList& values) {
        int next = 0;
        for (const Field& field : m_oFields) {
            if (field.key == kPassword)
                continue;
            field.edit->setText(values.value(next++).toString());
            // A list of recipients wider than the field shows from its start.
            field.edit->setCursorPosition(0);
        }
    });
    for (const Field& field : m_oFields) {
        if (field.key != kPassword)
            continue;
        QString password;
        // On failure the password stays empty, and so does m_sStoredPassword. An unchanged empty
        // edit then writes nothing at save.
        if (!VSettingsSecret::read(VOptionStore::localDb(), m_sGroup, &password, kStoreWaitMs))
            MLOG_ERROR(QStringLiteral("系统密钥库不可用，无法读取%1密码").arg(m_sGroup));
        m_sStoredPassword = password;
        field.edit->setText(password);
    }
    return true;
}

IOptionPanel::Settings OPTextSettings::shownSettings() const
{
    Settings values;
    for (const Field& field : m_oFields)
        if (field.key != kPassword)
            values.append({field.key, field.edit->text()});
    return values;
}

bool OPTextSettings::saveOption()
{
    const QLineEdit* passwordEdit = nullptr;
    for (const Field& field : m_oFields)
        if (field.key == kPassword)
            passwordEdit = field.edit;
    // If the table write fails, the password is left alone and the save reports failure.
    if (!storeSettings(m_sGroup, shownSettings()))
        return false;
    if (passwordEdit == nullptr || passwordEdit->text() == m_sStoredPassword)
        return true;
    if (VSettingsSecret::write(m_sGroup, passwordEdit->text())) {
        m_sStoredPassword = passwordEdit->text();
        return true;
    }
    // The other values are stored; the user learns that this one is not.
    MLOG_ERROR(QStringLiteral("系统密钥库不可用，%1密码未保存").arg(m_sGroup));
    MMsgDlg::warning(QStringLiteral("系统密钥库不可用，密码未保存"), false, 0);
    // Reports success, so OK can still close the dialog; the warning box tells the user about the
    // password.
    return true;
}
