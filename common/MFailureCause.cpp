#include "MFailureCause.h"

#include <cerrno>

QString writeFailureCause(int systemError)
{
    switch (systemError) {
    // A file-size limit stops a write as a full disk does.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("磁盘空间不足");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入权限");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case ENAMETOOLONG:
        return QStringLiteral("文件名过长");
    default:
        return QStringLiteral("写入失败");
    }
}
