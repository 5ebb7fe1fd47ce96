// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The roles a screen reader meets in both windows: a panel is a container of
// controls, a window made of a plain widget is a window, and a form may mark
// a plain widget as a notification.

// Installs the roles for the whole program; once is enough, and each window
// asks for them before its controls are first reported.
void useContainerRoles();
