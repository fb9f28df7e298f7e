#pragma once

#include <QDropEvent>
#include <QListWidget>

namespace TestSupport {

// Hands a drop to a list's own handler, which the application calls only
// while a drag of its own is in progress. The handler is protected; a member
// pointer taken through a subclass reaches it without pretending the list is
// of that subclass.
struct ListDropAccess : QListWidget
{
    static void deliver(QListWidget* list, QDropEvent* drop) { (list->*&ListDropAccess::dropEvent)(drop); }
};

inline void deliverDrop(QListWidget* list, QDropEvent* drop)
{
    ListDropAccess::deliver(list, drop);
}

} // namespace TestSupport
