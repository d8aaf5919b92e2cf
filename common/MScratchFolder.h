#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A folder of the program's own beside a file, for the draft of one save of
// it: ".tollen-scratch-" and six letters, the owner's alone (0700), removed
// with what it holds at the end of its scope. Its name adds nothing to the
// file's, and the draft bears the file's own name, so that every name the
// system takes for the file fits here too; the draft's name is how
// clearScratchBeside tells whose a folder left by a cut-off save is.
//
// Every step goes through the descriptors of the two folders, so that no path
// longer than the file's own is formed: the file's path may be as long as the
// system allows.
class MScratchFolder final
{
public:
    // The folder beside that path; the link, if it is one, is not followed.
    explicit MScratchFolder(const QString& target);
    ~MScratchFolder();
    MScratchFolder(const MScratchFolder&) = delete;
    MScratchFolder& operator=(const MScratchFolder&) = delete;

    bool isValid() const { return m_nFolder >= 0; }
    // The system's error number and text of a folder that could not be made.
    int error() const { return m_nError; }
    QString errorString() const;

    // The descriptors of the folder the file lies in and of the scratch.
    int beside() const { return m_nBeside; }
    int folder() const { return m_nFolder; }
    // The file's name in the system's bytes, the draft's as well.
    const QByteArray& name() const { return m_oName; }

    // The draft and the scratch reached through the descriptor of the folder
    // beside, for a library that takes a path: short whatever the file's
    // path, and new for each save, as QSettings needs, which keeps what it
    // read by path.
    QString draftPath() const;
    QString folderPath() const;

    // Whether a name beside a file is a scratch folder's: the marker and six letters.
    static bool isFolderName(const QString& entry);
    // Whether the folder open at that descriptor belongs to the user running
    // the program: in a folder all users share, another user's is his alone.
    static bool isOwn(int folder);
    // The names a folder open at that descriptor holds, "." and ".." left out.
    static QList<QByteArray> entries(int folder);

private:
    int m_nBeside = -1;
    int m_nFolder = -1;
    int m_nError = 0;
    QByteArray m_oName;
    QString m_sFolderName;
};
