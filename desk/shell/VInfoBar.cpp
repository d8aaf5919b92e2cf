/*
 * Label that builds its rich text from an icon path, a title and a text. Each setter stores its
 * value and, only when it changed, rebuilds the whole HTML through render(), which picks one of
 * four templates by which parts are present.
 */
#include "VInfoBar.h"

namespace {

// Used only when both icon and title are set. The icon cell spans the title row and the text row.
const QString kIconAndTitle = QStringLiteral(
    "<html><body><table border=\"0\" cellspacing=\"3\">"
    "<tr><td rowspan=\"2\"><p align=\"center\"><img src=\"%1\"/></p></td>"
    "<td><p><span style=\"font-weight:600;\">%2</span></p></td></tr>"
    "<tr><td><p>%3</p></td></tr></table></body></html>");
const QString kIconOnly = QStringLiteral(
    "<html><body><table border=\"0\" cellspacing=\"3\">"
    "<tr><td><p align=\"center\"><img src=\"%1\"/></p></td>"
    "<td><p><span>%2</span></p></td></tr></table></body></html>");
const QString kTitleOnly = QStringLiteral(
    "<html><body><table border=\"0\" cellspacing=\"3\">"
    "<tr><td><p><span style=\"font-weight:600;\">%1</span></p></td></tr>"
    "<tr><td><p>%2</p></td></tr></table></body></html>");
const QString kTextOnly = QStringLiteral("<html><body><p><span>%1</span></p></body></html>");

}  // namespace

VInfoBar::VInfoBar(QWidget* parent) : QLabel(parent) {
    setMargin(6);
    setWordWrap(true);
}

VInfoBar::~VInfoBar() = default;

void VInfoBar::setInfoIcon(const QString& icon) {
    if (icon == m_sIcon)
        return;
    m_sIcon = icon;
    render();
}

void VInfoBar::setInfoText(const QString& text) {
    if (text == m_sText)
        return;
    m_sText = text;
    render();
}

void VInfoBar::setInfoTitle(const QString& title) {
    if (title == m_sTitle)
        return;
    m_sTitle = title;
    render();
}

// Placeholders are filled in one pass, so a "%1" inside a value stays as it is.
void VInfoBar::render() {
    QString html;
    // Presence means a non-empty string. The text goes into every template even when empty, so an
    // empty bar still renders an empty paragraph.
    if (!m_sIcon.isEmpty() && !m_sTitle.isEmpty())
        html = kIconAndTitle.arg(m_sIcon, m_sTitle, m_sText);
    else if (!m_sIcon.isEmpty())
        html = kIconOnly.arg(m_sIcon, m_sText);
    else if (!m_sTitle.isEmpty())
        html = kTitleOnly.arg(m_sTitle, m_sText);
    else
        html = kTextOnly.arg(m_sText);
    // Rich text is forced so the HTML is never shown as plain text.
    setTextFormat(Qt::RichText);
    setText(html);
}
