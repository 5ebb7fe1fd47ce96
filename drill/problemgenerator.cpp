// SPDX-License-Identifier: GPL-3.0-or-later
#include "drill/problemgenerator.h"

#include <utility>

QString Problem::text() const
{
    return QString::number(a) + u' ' + op + u' ' + QString::number(b);
}

Problem drawProblem(int lower, int upper, int operationIndex, RandomSource &random)
{
    // The settings allow a lower bound above the upper one. Such a range is
    // empty, and a draw from an empty range is 0, so both operands are the
    // lower bound: the problem shown and its result always agree.
    const int width = upper - lower + 1;
    auto draw = [&] { return lower + (width > 0 ? random.random(width) : 0); };

    Problem p;
    p.a = draw();
    p.b = draw();
    int k = operationIndex;
    if (k == int(Operation::Zufallsoperator))
        k = random.random(4);

    switch (Operation(k)) {
    case Operation::Addition:
        p.op = u'+';
        p.solution = p.a + p.b;
        break;
    case Operation::Subtraktion:
        // The larger operand goes first, so the result is never negative.
        p.op = u'-';
        if (p.b > p.a)
            std::swap(p.a, p.b);
        p.solution = p.a - p.b;
        break;
    case Operation::Multiplikation:
        p.op = QChar(0x00D7);
        p.solution = p.a * p.b;
        break;
    case Operation::Division:
        // The divisor is drawn again until it is non-zero, and the dividend is
        // the product, so the quotient is always whole: it is the first draw.
        // The upper bound is at least 1, so a non-zero divisor always comes.
        p.op = u':';
        while (p.b == 0)
            p.b = draw();
        p.solution = p.a;
        p.a *= p.b;
        break;
    default:
        break;
    }
    return p;
}
