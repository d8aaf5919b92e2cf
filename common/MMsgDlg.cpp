/*
 * Shows a modal message box with an icon, a plain-text message, an optional HTML detail pane and
 * OK/cancel buttons, with an optional auto-close. The static helpers call run(), which builds a
 * box on the stack and calls setMessage() before exec(). setMessage() fills the widgets in a fixed
 * order: captions and visibility, then text and icon, then adjustSizes() measures the labels, then
 * buildLayout() lays them out. Two timers drive the auto-close: a one-second timer rewrites the OK
 * caption and a second timer closes the box.
 */
#include "MMsgDlg.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// Indexed by IconKind, so the order must stay Info, Success, Warning, Error, Question;
// setIconKind() checks the range before indexing.
const char* const kIcons[] = {":/img/img/info/info.png", ":/img/img/info/info_ok.png", ":/img/img/info/warning.png",
                              ":/img/img/info/error.png", ":/img/img/info/confirm.png"};

}  // namespace

// The box keeps a fixed size, so the frame's resize, maximise and minimise controls are turned off
// before the widgets are built.
MMsgDlg::MMsgDlg(QWidget* parent) : MDialog(parent) {
    setResizable(false);
    setMaxVisible(false);
    setMinVisible(false);
    setupUi();
}

MMsgDlg::~MMsgDlg() = default;

void MMsgDlg::setupUi() {
    m_pContentFrame = new QFrame(this);
    m_pButtonFrame = new QFrame(this);
    m_pIconLabel = new QLabel(m_pContentFrame);
    m_pScrollArea = new QScrollArea(m_pContentFrame);
    // The label is handed to the scroll area by setWidget() below, so a tall message scrolls
    // instead of growing the box.
    m_pTextLabel = new QLabel(m_pScrollArea);
    m_pDetailButton = new QPushButton(tr("查看明细"), m_pButtonFrame);
    m_pOkButton = new QPushButton(tr("确定"), m_pButtonFrame);
    m_pCancelButton = new QPushButton(tr("取消"), m_pButtonFrame);
    m_pDetailPane = new QTextEdit(this);

    m_pContentFrame->setFrameStyle(QFrame::NoFrame);
    m_pButtonFrame->setFrameStyle(QFrame::NoFrame);
    m_pScrollArea->setFocusPolicy(Qt::NoFocus);
    m_pDetailPane->setFocusPolicy(Qt::NoFocus);
    setTabOrder(m_pDetailButton, m_pOkButton);
    setTabOrder(m_pOkButton, m_pCancelButton);
    // The fixed height also sets the button row's height, since adjustSizes() reads the OK
    // button's height (28) for it.
    for (QPushButton* button : {m_pDetailButton, m_pOkButton, m_pCancelButton})
        button->setFixedSize(80, 28);
    m_pIconLabel->setMargin(0);
    m_pTextLabel->setMargin(6);
    // Server texts reach this label: never let them be read as rich text.
    m_pTextLabel->setTextFormat(Qt::PlainText);
    m_pScrollArea->setContentsMargins(0, 0, 0, 0);
    m_pScrollArea->setWidget(m_pTextLabel);
    m_pScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScrollArea->setFrameStyle(QFrame::NoFrame);
    m_pScrollArea->setStyleSheet(QStringLiteral("background-color:transparent;"));
    m_pScrollArea->viewport()->setStyleSheet(QStringLiteral("background-color:transparent;"));
    // Hidden until showDetail or the detail button shows it; its height is fixed at 100 and lines
    // do not wrap, so long detail lines scroll sideways.
    m_pDetailPane->hide();
    m_pDetailPane->setMinimumHeight(100);
    m_pDetailPane->setMaximumHeight(100);
    m_pDetailPane->setLineWrapMode(QTextEdit::NoWrap);
    m_pDetailPane->setReadOnly(true);

    connect(m_pDetailButton, &QPushButton::clicked, this, &MMsgDlg::onDetail);
    connect(m_pOkButton, &QPushButton::clicked, this, &MMsgDlg::onOk);
    connect(m_pCancelButton, &QPushButton::clicked, this, &MMsgDlg::onCancel);
}

void MMsgDlg::setMessage(const QString& text, const QString& detail, const QString& title, int okCode,
                         int cancelCode, int defaultCode, bool autoClose, int milliseconds, bool showDetail,
                         int iconKind) {
    // Captions start as OK/cancel from setupUi(); Yes and No replace them. Ok and Yes make the OK
    // button the default, and Cancel and No make the cancel button the default.
    if (showDetail)
        m_pDetailPane->show();
    if (okCode == Ok)
        m_pOkButton->setText(tr("确定"));
    if (cancelCode == Cancel)
        m_pCancelButton->setText(tr("取消"));
    if (okCode == Yes)
        m_pOkButton->setText(tr("是"));
    if (cancelCode == No)
        m_pCancelButton->setText(tr("否"));
    if (defaultCode == Ok || defaultCode == Yes)
        m_pOkButton->setDefault(true);
    else if (defaultCode == Cancel || defaultCode == No)
        m_pCancelButton->setDefault(true);
    // An empty detail hides the pane even when showDetail asked for it. This must come before
    // buildLayout(), which reads the detail button's visibility.
    if (detail.isEmpty()) {
        m_pDetailPane->hide();
        m_pDetailButton->hide();
    }
    // Text and icon are set before adjustSizes(), which sizes the box from the labels' measured
    // sizes.
    m_pTextLabel->setText(text);
    m_pTextLabel->adjustSize();
    m_pDetailPane->setHtml(detail);
    setIconKind(iconKind);
    setWindowTitle(title);
    adjustSizes();
    buildLayout();
    // The first timer's id is not kept: timerEvent() treats any timer other than the countdown as
    // the close timer.
    if (autoClose) {
        startTimer(milliseconds);
        m_nCountdownTimer = startTimer(1000);
        // With 5000 ms the countdown starts at 4: the OK caption reads (4), (3), (2), (1) on the
        // one-second ticks before the close timer fires.
        m_nCountdown = milliseconds / 1000 - 1;
    }
}

// Both buttons start hidden: kinds Info to Error show only OK, and Question also shows cancel. A
// kind outside the range leaves no icon and no buttons.
void MMsgDlg::setIconKind(int kind) {
    m_pOkButton->hide();
    m_pCancelButton->hide();
    m_pIconLabel->setAttribute(Qt::WA_TranslucentBackground);
    if (kind < Info || kind > Question)
        return;
    m_pIconLabel->setPixmap(QPixmap(QString::fromLatin1(kIcons[kind])));
    m_pOkButton->show();
    if (kind == Question)
        m_pCancelButton->show();
}

// Caps the box at the virtual desktop less 20 pixels. With a 48-wide icon and a 400×50 text, w0 is
// 460 and h0 is 60, so the scroll area is 414×52 (at least 280×40).
void MMsgDlg::adjustSizes() {
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const int maxW = desktop.width() - 20;
    const int maxH = desktop.height() - 20;
    m_pIconLabel->adjustSize();
    m_pTextLabel->adjustSize();
    const int iconW = m_pIconLabel->width();
    const int textW = m_pTextLabel->width();
    const int textH = m_pTextLabel->height();
    const int okH = m_pOkButton->height();

    const int w0 = qMin(iconW + textW + 12, maxW);
    int h0 = textH + 10;
    int extra = 0;
    // When the text would not fit, the scroll area shrinks and the box moves to the top. For a
    // maxH of 1060, okH of 28 and textH of 900, 1148 ≥ 1060, so h0 becomes 812 and the text
    // scrolls.
    if (okH + textH + 220 >= maxH) {
        h0 = maxH - okH - 220;
        extra = 10;
        move((maxW - w0) / 2, 0);
    }
    m_pScrollArea->setFixedSize(qMax(w0 - iconW + 2, 280), qMax(h0 - 8, 40));
    m_pTextLabel->setMinimumWidth(m_pScrollArea->width());
    m_pTextLabel->setMinimumHeight(m_pScrollArea->height() - 2);
    m_pContentFrame->setFixedSize(iconW + m_pScrollArea->width() + extra, m_pScrollArea->height());
    m_pButtonFrame->setFixedSize(m_pContentFrame->width(), okH);
}

// Expects adjustSizes() to have fixed the frames' sizes and the detail button's visibility to be
// settled, since the stretch below depends on it.
void MMsgDlg::buildLayout() {
    auto* iconColumn = new QVBoxLayout;
    iconColumn->addWidget(m_pIconLabel);
    iconColumn->addStretch();
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->setSpacing(0);

    auto* contentRow = new QHBoxLayout(m_pContentFrame);
    contentRow->addLayout(iconColumn);
    contentRow->addWidget(m_pScrollArea);
    contentRow->setContentsMargins(6, 6, 6, 6);
    contentRow->setSpacing(6);

    // Without the detail button OK and cancel stand centred, with it at the right.
    auto* buttonRow = new QHBoxLayout(m_pButtonFrame);
    buttonRow->addWidget(m_pDetailButton);
    buttonRow->addStretch();
    buttonRow->addWidget(m_pOkButton);
    buttonRow->addWidget(m_pCancelButton);
    if (m_pDetailButton->isHidden())
        buttonRow->addStretch();
    buttonRow->setContentsMargins(0, 0, 0, 0);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setFixedHeight(2);

    auto* mainColumn = new QVBoxLayout(this);
    mainColumn->addWidget(m_pContentFrame);
    mainColumn->addWidget(separator);
    mainColumn->addWidget(m_pButtonFrame);
    mainColumn->addWidget(m_pDetailPane);
    // The dialog takes its layout's size, so showing or hiding the detail pane grows or shrinks
    // it.
    mainColumn->setSizeConstraint(QLayout::SetFixedSize);
    mainColumn->setSpacing(6);
    mainColumn->setContentsMargins(6, 6, 6, 6);
}

void MMsgDlg::timerEvent(QTimerEvent* event) {
    // Keeps the "是" caption for yes/no boxes, since startsWith() still matches once a count has
    // been appended.
    if (event->timerId() == m_nCountdownTimer) {
        const int n = m_nCountdown--;
        const QString yes = tr("是");
        if (m_pOkButton->text().startsWith(yes))
            m_pOkButton->setText(tr("是(%1)").arg(n));
        else
            m_pOkButton->setText(tr("确定(%1)").arg(n));
        return;
    }
    // Any other timer is the close timer: both are stopped before close() so no further tick
    // rewrites the caption.
    killTimer(m_nCountdownTimer);
    killTimer(event->timerId());
    close();
}

// Toggles the pane; the fixed-size layout resizes the box.
void MMsgDlg::onDetail() { m_pDetailPane->setVisible(m_pDetailPane->isHidden()); }

void MMsgDlg::onOk() {
    // exec() returns 1, the only result for which run() returns true.
    done(1);
    close();
}

void MMsgDlg::onCancel() {
    done(0);
    close();
}

// Parents the box to the active window, and an empty title falls back to the kind's default title.
bool MMsgDlg::run(int iconKind, const QString& defaultTitle, const QString& text, const QString& detail,
                  const QString& title, int okCode, int cancelCode, int defaultCode, bool autoClose,
                  int milliseconds, bool showDetail) {
    MMsgDlg box(QApplication::activeWindow());
    box.setMessage(text, detail, title.isEmpty() ? defaultTitle : title, okCode, cancelCode, defaultCode, autoClose,
                   milliseconds, showDetail, iconKind);
    return box.exec() != 0;
}

bool MMsgDlg::information(const QString& text, bool autoClose, int milliseconds, const QString& title) {
    return run(Info, tr("提示"), text, QString(), title, Ok, Cancel, Ok, autoClose, milliseconds, false);
}

bool MMsgDlg::information(const QString& text, const QString& detail, bool autoClose, int milliseconds,
                          bool showDetail, const QString& title) {
    return run(Info, tr("提示"), text, detail, title, Ok, Cancel, Ok, autoClose, milliseconds, showDetail);
}

bool MMsgDlg::success(const QString& text, bool autoClose, int milliseconds, const QString& title) {
    return run(Success, tr("提示"), text, QString(), title, Ok, Cancel, Ok, autoClose, milliseconds, false);
}

bool MMsgDlg::success(const QString& text, const QString& detail, bool autoClose, int milliseconds, bool showDetail,
                      const QString& title) {
    return run(Success, tr("提示"), text, detail, title, Ok, Cancel, Ok, autoClose, milliseconds, showDetail);
}

bool MMsgDlg::warning(const QString& text, bool autoClose, int milliseconds, const QString& title) {
    return run(Warning, tr("警告"), text, QString(), title, Ok, Cancel, Ok, autoClose, milliseconds, false);
}

bool MMsgDlg::warning(const QString& text, const QString& detail, bool autoClose, int milliseconds, bool showDetail,
                      const QString& title) {
    return run(Warning, tr("警告"), text, detail, title, Ok, Cancel, Ok, autoClose, milliseconds, showDetail);
}

bool MMsgDlg::error(const QString& text, bool autoClose, int milliseconds, const QString& title) {
    return run(Error, tr("错误"), text, QString(), title, Ok, Cancel, Ok, autoClose, milliseconds, false);
}

bool MMsgDlg::error(const QString& text, const QString& detail, bool autoClose, int milliseconds, bool showDetail,
                    const QString& title) {
    return run(Error, tr("错误"), text, detail, title, Ok, Cancel, Ok, autoClose, milliseconds, showDetail);
}

bool MMsgDlg::question(const QString& text, int defaultCode, int okCode, int cancelCode, const QString& title) {
    // Question boxes never auto-close; the caller picks the captions and the default button.
    return run(Question, tr("问询"), text, QString(), title, okCode, cancelCode, defaultCode, false, 0, false);
}

bool MMsgDlg::question(const QString& text, const QString& detail, int defaultCode, int okCode, int cancelCode,
                       bool showDetail, const QString& title) {
    return run(Question, tr("问询"), text, detail, title, okCode, cancelCode, defaultCode, false, 0, showDetail);
}
