/*
 * Keeps one lazily created instance, guarded by a mutex, that hands out request ids from an atomic
 * counter; release deletes it, and the next instance() call builds a fresh one whose counter
 * starts at 1 again.
 */
#include "VRequst.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

namespace {
QMutex g_oInstanceMutex;
QPointer<VRequst> g_pInstance;
} // namespace

VRequst::VRequst(QObject* parent) : QObject(parent) {}

VRequst* VRequst::instance()
{
    // Asked for from the GUI, delayed-task and market threads alike.
    QMutexLocker locker(&g_oInstanceMutex);
    if (g_pInstance.isNull())
        g_pInstance = new VRequst;
    return g_pInstance.data();
}

void VRequst::release()
{
    QMutexLocker locker(&g_oInstanceMutex);
    delete g_pInstance.data();
    g_pInstance.clear();
}

int VRequst::nextId()
{
    int current = m_iNextId.load();
    int id = 0;
    do {
        // A counter past 1,000,000 (say 1,000,001 after nextIdString) yields 1 and stores 2; a
        // lost race reloads current and retries.
        id = current > kLastId ? 1 : current;
    } while (!m_iNextId.compare_exchange_weak(current, id + 1));
    return id;
}

QByteArray VRequst::nextIdString()
{
    return QByteArray::number(m_iNextId.fetch_add(1));
}
