#pragma once
// A list view's rows put in a new order without losing their items: taken out, sorted stably
// (rows that compare equal keep their order), put back.
#include <QList>
#include <QTreeWidget>

#include <algorithm>

namespace ovdesk {

template <class Less> void StableSortTopLevelItems(QTreeWidget *tree, Less less) {
    QList<QTreeWidgetItem *> rows;
    while (tree->topLevelItemCount() > 0)
        rows.append(tree->takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), less);
    tree->addTopLevelItems(rows);
}

} // namespace ovdesk
