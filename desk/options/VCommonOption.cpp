/*
 * Options dialog with page titles on the left and, on the right, the chosen page under its
 * description, with OK and Cancel below. execOptions builds the dialog and calls setPanels, which
 * loads every page inside one loadTogether call. For each page it adds a list item carrying the
 * page's index and puts the page in the stacked layout, which hands the page to the dialog.
 * Clicking an item shows that page and its description. OK saves every page inside one
 * saveTogether call and closes the dialog only when all pages succeed; Cancel closes it without
 * saving.
 */
#include "VCommonOption.h"

#include "IOptionPanel.h"
#include "VInfoBar.h"
#include "VOptionStore.h"
#include "VPanel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

VCommonOption::VCommonOption(QWidget* parent) : MDialog(parent)
{
    setObjectName("optionSet");
    setWindowTitle("系统设置");
    setMinimumSize(720, 400);

    mainVLayout = new QVBoxLayout(this);
    mainVLayout->setObjectName("mainVLayout");
    mainVLayout->setSpacing(0);
    mainVLayout->setContentsMargins(6, 6, 6, 0);

    optionSplitter = new QSplitter(Qt::Horizontal, this);
    optionSplitter->setObjectName("optionSplitter");
    optionGroup = new QListWidget(optionSplitter);
    optionGroup->setObjectName("optionGroup");
    optionGroup->setMinimumWidth(32);
    optionGroup->setMaximumWidth(200);
    widget = new QWidget(optionSplitter);
    widget->setObjectName("widget");
    optionSplitter->addWidget(optionGroup);
    optionSplitter->addWidget(widget);

    optionVLayout = new QVBoxLayout(widget);
    optionVLayout->setObjectName("optionVLayout");
    optionVLayout->setSpacing(6);
    optionVLayout->setContentsMargins(0, 0, 0, 0);
    infobar = new VInfoBar(widget);
    infobar->setObjectName("infobar");
    infobar->setWordWrap(true);
    infobar->setMinimumHeight(56);
    infobar->setFrameShape(QFrame::Box);
    infobar->setFrameShadow(QFrame::Plain);
    infobar->setLineWidth(1);
    scrollArea = new QScrollArea(widget);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setWidgetResizable(true);
    scrollPanel = new VPanel;
    scrollPanel->setObjectName("scrollPanel");
    scrollLayout = new QStackedLayout(scrollPanel);
    scrollLayout->setObjectName("scrollLayout");
    scrollArea->setWidget(scrollPanel);
    optionVLayout->addWidget(infobar);
    optionVLayout->addWidget(scrollArea);

    buttonHLayout = new QHBoxLayout;
    buttonHLayout->setObjectName("buttonHLayout");
    buttonHLayout->setSpacing(8);
    buttonHLayout->setContentsMargins(8, 8, 0, 8);
    buttonHLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnOk = new QPushButton("确定", this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    buttonHLayout->addWidget(btnOk);
    buttonHLayout->addWidget(btnCancel);

    mainVLayout->addWidget(optionSplitter);
    mainVLayout->addLayout(buttonHLayout);

    connect(optionGroup, &QListWidget::itemClicked, this, &VCommonOption::onOptionItemClicked);
    connect(btnOk, &QPushButton::clicked, this, &VCommonOption::onBtnOkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &VCommonOption::onBtnCancelClicked);
}

VCommonOption::~VCommonOption() = default;

// An empty list returns 0 before any dialog exists. Otherwise the unique_ptr deletes the dialog,
// and with it the pages, when exec returns, so the caller's page pointers are dangling after the
// call.
int VCommonOption::execOptions(QWidget* parent, const QString& group, const QList<IOptionPanel*>& panels)
{
    if (panels.isEmpty())
        return 0;
    const auto dialog = std::make_unique<VCommonOption>(parent);
    dialog->setPanels(group, panels);
    return dialog->exec();
}

void VCommonOption::setPanels(const QString& group, const QList<IOptionPanel*>& panels)
{
    // Only the address of the caller's list is kept; in execOptions that list outlives exec.
    m_pPanels = &panels;
    const QIcon icon(":/img/img/icon/setting");
    // Pages that find the file held alike wait for it once.
    VOptionStore::loadTogether([&] {
        for (int i = 0; i < panels.size(); ++i) {
            IOptionPanel* panel = panels[i];
            // Every page is given the dialog's group before it loads.
            if (panel->groupName() != group)
                panel->setGroupName(group);
            panel->loadOption();
            auto* item = new QListWidgetItem(icon, panel->title());
            // The page's index is stored rather than a pointer. value() returns nullptr for an
            // index outside the list, and the click handler then returns.
            item->setData(Qt::UserRole, i);
            optionGroup->addItem(item);
            scrollLayout->addWidget(panel);
        }
    });
    // setCurrentRow does not emit itemClicked, so the handler is called directly to show the first
    // page.
    optionGroup->setCurrentRow(0);
    onOptionItemClicked(optionGroup->currentItem());
}

void VCommonOption::onOptionItemClicked(QListWidgetItem* item)
{
    if (item == nullptr || m_pPanels == nullptr)
        return;
    IOptionPanel* panel = m_pPanels->value(item->data(Qt::UserRole).toInt());
    if (panel == nullptr)
        return;
    infobar->setInfoText(panel->description());
    scrollLayout->setCurrentWidget(panel);
}

bool VCommonOption::saveAll()
{
    // Pages that fail alike (another program holds the file) say so once.
    return VOptionStore::saveTogether([this] {
        bool allSaved = true;
        if (m_pPanels != nullptr)
            for (IOptionPanel* panel : *m_pPanels)
                allSaved = panel->saveOption() && allSaved;
        return allSaved;
    });
}

void VCommonOption::onBtnOkClicked()
{
    if (saveAll())
        accept();
}

void VCommonOption::onBtnResetClicked()
{
    if (m_pPanels == nullptr)
        return;
    // Reloads every page as one user action, like the first load.
    VOptionStore::loadTogether([this] {
        for (IOptionPanel* panel : *m_pPanels)
            panel->loadOption();
    });
}

void VCommonOption::onBtnCancelClicked()
{
    reject();
}
