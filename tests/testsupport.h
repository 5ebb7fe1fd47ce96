// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests and benchmarks share beside the fakes: failure messages that
// print Qt's strings, places and tables of cases readably, a window's controls
// by name and what a screen reader meets of them, a file's bytes, and
// environment variables set for a scope. Every test file includes this
// header, so that a failing comparison of strings prints their text wherever
// it happens.

#include <QAccessible>
#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <concepts>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

// GoogleTest finds these beside Qt's types and prints a QString as its text,
// a QByteArray as a C string literal, and a point or a rectangle in pixels
// ("561,4", "561,4 455x447"), instead of their raw bytes.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);
void PrintTo(const QPoint &point, std::ostream *os);
void PrintTo(const QRect &rect, std::ostream *os);

// A case of a table of cases that carries its own name.
template <class Case>
concept NamedCase = requires(const Case &c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

// A named case prints as its name. The cases live in their test file's
// unnamed namespace, where GoogleTest looks for a printer, so a file with
// named cases brings this in there with `using ::PrintTo;`.
template <NamedCase Case>
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// The test name of each case of a table is its own name: the last argument of
// INSTANTIATE_TEST_SUITE_P.
inline constexpr auto CaseName = [](const auto &info) { return std::string(info.param.name); };

// The control of `parent` with the object name `name`; throws when there is
// none of type T, so that the test stops there and says which one.
template <class T>
T *child(const QObject &parent, const QString &name)
{
    T *child = parent.findChild<T *>(name);
    if (!child)
        throw std::runtime_error("no control named " + name.toStdString() + " of the expected type");
    return child;
}

// How a screen reader meets each named control of `window`, the window itself
// by its own name: its role, and the controls it is labelled by, as in
// "Edit1: EditableText labelled by S5" or "Panel1: Grouping".
QStringList accessibleReports(QObject &window, const QStringList &names);

// The object names of what a screen reader meets with the role `role` as it
// walks `window`'s accessible tree from the window down, in the tree's order;
// a node without an object reads as "<no object>".
QStringList objectsWithAccessibleRole(QObject &window, QAccessible::Role role);

// The bytes of the file at `path`, or "<unreadable>" when it cannot be read,
// so that a missing file never passes for an empty one.
QByteArray fileBytes(const QString &path);

// Makes the file at `path` hold exactly `bytes`; throws std::runtime_error
// when it cannot.
void putFile(const QString &path, const QByteArray &bytes);

// Sets or removes environment variables for its own life, and then puts back
// what was there before.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;
    ~EnvironmentGuard();

    // A null `value` removes the variable.
    void set(const char *name, const char *value);

private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};
