// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"

#include <QAccessible>
#include <QFile>
#include <QMetaEnum>
#include <cstdio>

// The text goes out as UTF-8 between plain quotes, without escaping, so quotes or line ends inside
// it print as they are.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    // Printable ASCII as it is, every other byte escaped, so that line ends,
    // NULs and Windows-1252 letters can be told apart. A hexadecimal digit
    // right after a \x escape starts a new literal, as C would read it as part
    // of the escape.
    *os << '"';
    // Set only by a \x escape and cleared by every other byte, so only the byte right after an
    // escape can split the literal.
    bool afterHexEscape = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes E9 then 'A' print as "\xE9" "A", since "\xE9A" would read as a single escape.
        const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (afterHexEscape && hexDigit)
            *os << "\" \"";
        afterHexEscape = false;
        switch (c) {
        case '"': *os << "\\\""; break;
        case '\\': *os << "\\\\"; break;
        case '\r': *os << "\\r"; break;
        case '\n': *os << "\\n"; break;
        case '\t': *os << "\\t"; break;
        default:
            // Bytes 0x20 to 0x7E print as themselves; 0x7F and every byte from 0x80 up are
            // escaped.
            if (byte >= 0x20 && byte < 0x7F) {
                *os << c;
            } else {
                // The four characters of "\xHH" and the terminating NUL fill the five bytes
                // exactly.
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                *os << escaped;
                afterHexEscape = true;
            }
        }
    }
    *os << '"';
}

void PrintTo(const QPoint &point, std::ostream *os)
{
    *os << point.x() << ',' << point.y();
}

void PrintTo(const QRect &rect, std::ostream *os)
{
    // A rectangle at 561,4 with width 455 and height 447 prints as "561,4 455x447".
    PrintTo(rect.topLeft(), os);
    *os << ' ' << rect.width() << 'x' << rect.height();
}

QStringList accessibleReports(QObject &window, const QStringList &names)
{
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    QStringList reports;
    for (const QString &name : names) {
        // The window's own name is checked first, since findChild searches only its children.
        QObject *control = name == window.objectName() ? &window : window.findChild<QObject *>(name);
        // An unknown name and a control without an accessible interface both report as "name:
        // none".
        QAccessibleInterface *accessible = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
        if (!accessible) {
            reports << name + QStringLiteral(": none");
            continue;
        }
        // The role's enumerator name comes from QMetaEnum, such as "EditableText".
        QString report = name + QStringLiteral(": ") + QString::fromLatin1(roles.valueToKey(accessible->role()));
        // Each label relation appends the labelling object's name, in the order the interface
        // returns them.
        for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
            report += QStringLiteral(" labelled by ") + label->object()->objectName();
        reports << report;
    }
    return reports;
}

QStringList objectsWithAccessibleRole(QObject &window, QAccessible::Role role)
{
    QStringList found;
    // The lambda takes itself as a parameter so that it can recurse: depth first, each node before
    // its children, the children in index order.
    const auto walk = [&](const auto &self, QAccessibleInterface *node) -> void {
        if (node->role() == role)
            found << (node->object() ? node->object()->objectName() : QStringLiteral("<no object>"));
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *child = node->child(i))
                self(self, child);
    };
    // A window without an accessible interface yields an empty list.
    if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window))
        walk(walk, root);
    return found;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write or a failed flush counts as a failure just as a failed open does; Truncate
    // drops anything left over from a longer earlier file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void EnvironmentGuard::set(const char *name, const char *value)
{
    // Only the first set of a name records what was there, so repeated sets still restore the
    // value from before the guard's first change.
    if (!saved_.count(name))
        saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

EnvironmentGuard::~EnvironmentGuard()
{
    // Each recorded name is put back; one that was unset before is removed again.
    for (const auto &[name, value] : saved_) {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
}
