/*
 * Builds the status-bar widget with a caption and value label for each link kind, and drives a
 * loading dialog from the state texts that showInfo receives. showInfo writes kind 0 texts to
 * lb_risk and kind 1 texts to lb_market. Until the loaded text has been seen, it animates the
 * dialog on each loading text and closes it on the loaded one. The loaded flag and the step
 * counter are file-scope statics, so every VStateCube instance in the process shares them.
 */
#include "VStateCube.h"

#include "LoadingDialog.h"
#include "MLogMgr.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace {
// The loading dialog shows until the first complete instrument list, once
// per process: a later login only changes the label.
bool g_bLoaded = false;
// Index of the step text last shown. It is advanced before use, so the first loading text shows
// steps[1].
int g_nLoadingStep = 0;

// showInfo matches these two texts by exact equality; any other text leaves the dialog as it is.
const QString kLoading = QStringLiteral("正在加载合约信息...");
const QString kLoaded = QStringLiteral("合约加载完成");
} // namespace

struct VStateCube::Form
{
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* lb_risk = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* lb_market = nullptr;

    // Lays the widget out as one margin-free row holding two nested rows; the value labels start
    // empty until showInfo fills them.
    void setupUi(QWidget* cube)
    {
        if (cube->objectName().isEmpty())
            cube->setObjectName(QStringLiteral("VStateCube"));
        cube->resize(400, 300);
        horizontalLayout_3 = new QHBoxLayout(cube);
        horizontalLayout_3->setSpacing(7);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        label = newLabel(cube, "label", QStringLiteral("风控:"));
        horizontalLayout->addWidget(label);
        lb_risk = newLabel(cube, "lb_risk", QString());
        horizontalLayout->addWidget(lb_risk);
        horizontalLayout_3->addLayout(horizontalLayout);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        label_2 = newLabel(cube, "label_2", QStringLiteral("行情:"));
        horizontalLayout_2->addWidget(label_2);
        lb_market = newLabel(cube, "lb_market", QString());
        horizontalLayout_2->addWidget(lb_market);
        horizontalLayout_3->addLayout(horizontalLayout_2);
        cube->setWindowTitle(QStringLiteral("Form"));
    }

    // The label is created with parent as its Qt parent, which owns it; Form keeps only raw
    // pointers.
    static QLabel* newLabel(QWidget* parent, const char* name, const QString& text)
    {
        auto* label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        // State texts come from the servers and the market front.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        return label;
    }
};

VStateCube::VStateCube(QWidget* parent) : QWidget(parent), m_pForm(std::make_unique<Form>())
{
    m_pForm->setupUi(this);
    // The dialog is a child of this widget and is not shown here; only the first loading text
    // shows it.
    m_pLoading = new LoadingDialog(this);
}

// Only kinds 0 and 1 set a label. Any other kind still runs the dialog logic below, so its loading
// text advances the animation too.
void VStateCube::showInfo(const int kind, const QString& text)
{
    if (kind == 0)
        m_pForm->lb_risk->setText(text);
    else if (kind == 1)
        m_pForm->lb_market->setText(text);

    if (g_bLoaded)
        return;
    if (text == kLoading) {
        static const QString steps[] = {QStringLiteral("关键数据加载中"), QStringLiteral("关键数据加载中。"),
                                        QStringLiteral("关键数据加载中。。"), QStringLiteral("关键数据加载中。。。")};
        // Wraps after the fourth text, so the step runs 1, 2, 3, 0, 1, ... over successive loading
        // texts.
        if (++g_nLoadingStep > 3)
            g_nLoadingStep = 0;
        m_pLoading->setText(steps[g_nLoadingStep]);
        m_pLoading->show();
    } else if (text == kLoaded) {
        // Set before closing, so any later loading text, from any instance or a later login,
        // returns at the check above and never reopens the dialog.
        g_bLoaded = true;
        m_pLoading->close();
    }
}

VStateCube::~VStateCube()
{
    // The release order shows in the log.
    MLOG_INFO("VStateCube released");
}
