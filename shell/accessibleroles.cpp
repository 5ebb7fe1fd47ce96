// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/accessibleroles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

// Qt reports a bare QFrame with the role of a window's border, which AT-SPI
// calls "frame", the role of a top-level window: a screen reader then takes
// the panel for an inactive window and says nothing of the controls on it.
// And a window made of a plain QWidget is a "filler". Classes of their own
// (labels, fields, lists) are found before QFrame, so only the panels take
// the container role; a window takes its role by its own class, which derives
// straight from QWidget, so that a widget already in QWidget's destructor is
// left to Qt, which makes no interface for it.
//
// A plain widget whose form gives it the property accessibleRole
// "notification" is a notification: a screen reader speaks its name each
// time it is shown, wherever the focus is.
QAccessibleInterface *containerRoles(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("QFrame"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    const QMetaObject *type = object->metaObject();
    if (widget->isWindow() && className == QLatin1String(type->className())
        && type->superClass() == &QWidget::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QWidget")
        && widget->property("accessibleRole").toString() == QLatin1String("notification"))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    return nullptr;
}

} // namespace

void useContainerRoles()
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(containerRoles);
        return true;
    }();
}
