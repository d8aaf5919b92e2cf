#pragma once

#include <QString>

// Why a file could not be written, in the program's own words, from the
// system's error number of the failing step (errno): "磁盘空间不足",
// "没有写入权限", "文件夹不存在", "文件名过长", else "写入失败". Boxes show these; the
// system's own text belongs in the log.
QString writeFailureCause(int systemError);
