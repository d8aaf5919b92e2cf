#pragma once

#include <QFrame>

// Base of every dock panel and history view; its class name serves style-sheet
// selectors and qobject_cast.
class VPanel : public QFrame {
    Q_OBJECT
public:
    explicit VPanel(QWidget* parent = nullptr);
    ~VPanel() override;
};
