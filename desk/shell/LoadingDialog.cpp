/*
 * Builds the loading dialog's widgets in code rather than from a form file: one large-font label
 * centred between two spacers, with a translatable title and text. The form struct is owned by the
 * dialog, and setText replaces the label's text.
 */
#include "LoadingDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

// The dialog's form: a label centred between two spacers.
struct LoadingDialog::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;

    void setupUi(QDialog* dialog) {
        // A name the caller already set is kept; connectSlotsByName below matches slots against
        // these object names.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("LoadingDialog"));
        dialog->resize(544, 218);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Two expanding spacers share the spare width equally, so the label stays centred however
        // wide the dialog gets.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setStyleSheet(QStringLiteral("font: 26pt \"Arial\";"));
        horizontalLayout->addWidget(label);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addLayout(horizontalLayout);
        dialog->setWindowTitle(QCoreApplication::translate("LoadingDialog", "关键数据加载"));
        label->setText(QCoreApplication::translate("LoadingDialog", "关键数据加载中"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

// The form exists before setupUi runs; its layouts and label end up owned by the dialog, and the
// unique_ptr frees only the struct.
LoadingDialog::LoadingDialog(QWidget* parent) : MDialog(parent), m_pForm(std::make_unique<Form>()) {
    m_pForm->setupUi(this);
}

LoadingDialog::~LoadingDialog() = default;

void LoadingDialog::setText(const QString& text) { m_pForm->label->setText(text); }
