#pragma once
// The findings as a list, one row of 26 pixels each (level icon, message on one line),
// lit under the pointer and running the action with its finding when clicked; the
// all-clear text without findings.

#include "app/log/hole_checks.h"

#include <QWidget>
#include <functional>
#include <vector>

namespace drelk {

class ChecksList : public QWidget {
public:
    static inline const QString allClear =
        QStringLiteral("Nothing to check: the log is complete and every row follows the rules.");

    ChecksList(std::vector<HoleCheck> findings, std::function<void(const HoleCheck&)> action,
               QWidget* parent = nullptr);
};

// The level's icon: an exclamation mark in a circle (error), in a triangle (warning,
// amber), an "i" in a circle (info, muted).
void paintCheckLevel(QPainter& painter, const QRectF& rect, CheckLevel level, const QWidget* themed);

} // namespace drelk
