#include "VApplication.h"

VApplication::VApplication(int& argc, char** argv) : QApplication(argc, argv) {}
