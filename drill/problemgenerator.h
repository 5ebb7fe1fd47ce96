// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws one arithmetic problem from the bounds and the chosen operation.

#include "drill/clock.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// The operations in the order of the operation group's items.
enum class Operation { Addition, Subtraktion, Multiplikation, Division, Zufallsoperator };

struct Problem {
    int a = 0;
    QChar op = u'?';
    int b = 0;
    // None when no operation was chosen: the caller keeps its previous result.
    std::optional<qint32> solution;

    // "12 × 7", "21 : 3", "15 - 4".
    QString text() const;
};

// lower and upper are the bounds L and U, operationIndex the selected item of
// the operation group. The first operand is drawn before the second, and for
// the random operator the operation is drawn after both.
Problem drawProblem(int lower, int upper, int operationIndex, RandomSource &random);
