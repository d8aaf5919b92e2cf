#pragma once

#include <QString>

#include <functional>

// What the per-account panels ask of the account tree: the current account
// and whether an account lies below another. The main window fills it from
// the tree; tests fill it from a small map.
struct VAccountScope
{
    std::function<QString()> currentAccount;
    std::function<bool(const QString& account, const QString& ancestor)> isDescendant;

    QString current() const { return currentAccount ? currentAccount() : QString(); }
    // The account is the ancestor itself or lies below it.
    bool covers(const QString& account, const QString& ancestor) const
    {
        return account == ancestor || (isDescendant && isDescendant(account, ancestor));
    }
};
