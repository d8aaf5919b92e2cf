#pragma once

#include <QApplication>

// The desktop program's application object.
class VApplication final : public QApplication
{
    Q_OBJECT

public:
    VApplication(int& argc, char** argv);
};
