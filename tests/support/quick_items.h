#pragma once

// Finding items of a loaded QML scene by object name.

#include <QQuickItem>
#include <QString>

namespace olvotest {

// The first item named `name` in `root`'s visual subtree (root included),
// depth first; null when none.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* hit = findItem(child, name))
            return hit;
    return nullptr;
}

// Whether an item named `name` in `root`'s subtree has the active focus.
inline bool hasActiveFocus(QQuickItem* root, const QString& name)
{
    QQuickItem* item = findItem(root, name);
    return item && item->hasActiveFocus();
}

} // namespace olvotest
