#pragma once

#include <QString>

// One queued alert mail.
struct MailItem
{
    QString title;     // the subject
    QString content;   // the text inside the HTML body
};
