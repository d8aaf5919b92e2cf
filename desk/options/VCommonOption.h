#pragma once

#include "MDialog.h"

#include <QList>

class IOptionPanel;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedLayout;
class QVBoxLayout;
class VInfoBar;
class VPanel;

// The options dialog: page titles on the left, the chosen page with its
// description on the right, OK and Cancel below. It knows nothing of what a
// page stores.
class VCommonOption final : public MDialog
{
    Q_OBJECT

public:
    // 0 without showing anything for an empty list, else the modal result.
    // The pages end up owned by the dialog and die with it.
    static int execOptions(QWidget* parent, const QString& group, const QList<IOptionPanel*>& panels);

    explicit VCommonOption(QWidget* parent = nullptr);
    ~VCommonOption() override;

    // Installs the pages (the list is not copied: it must outlive the dialog)
    // and selects the first; called once.
    void setPanels(const QString& group, const QList<IOptionPanel*>& panels);
    // Saves every page, also after one failed; true when all succeeded.
    bool saveAll();

private slots:
    void onOptionItemClicked(QListWidgetItem* item);
    void onBtnOkClicked();
    void onBtnResetClicked();
    void onBtnCancelClicked();

private:
    QVBoxLayout* mainVLayout = nullptr;
    QSplitter* optionSplitter = nullptr;
    QListWidget* optionGroup = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* optionVLayout = nullptr;
    VInfoBar* infobar = nullptr;
    QScrollArea* scrollArea = nullptr;
    VPanel* scrollPanel = nullptr;
    QStackedLayout* scrollLayout = nullptr;
    QHBoxLayout* buttonHLayout = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    const QList<IOptionPanel*>* m_pPanels = nullptr;
};
