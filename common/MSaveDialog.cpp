#include "MSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Qt adds the default suffix only where the whole path has no dot, so a name
// typed in a folder such as "/tmp/tmp.x1" would be asked about and written
// without it. The name itself decides here, before the dialog's own question.
class SuffixedSaveDialog final : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        // The field as typed: selectFile() leaves a field that has the focus alone.
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QStringList files = selectedFiles();
        if (field != nullptr && files.size() == 1) {
            const QFileInfo chosen(files.first());
            if (!chosen.isDir() && !chosen.fileName().isEmpty() && !chosen.fileName().contains(QLatin1Char('.')))
                field->setText(chosen.filePath() + QLatin1Char('.') + defaultSuffix());
        }
        QFileDialog::accept();
    }
};

} // namespace

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
                        const QString& suffix)
{
    SuffixedSaveDialog dialog(parent, caption, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}
