#pragma once
// Pieces the settings editors share: the sentence shown for a failed server exchange,
// muted notes, section headings and the error line.

#include <QString>
#include <exception>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace drelk {

// `offline` for an OfflineException, an ApiException's message, else the failure's text.
QString settingsFailure(const std::exception& failure, const QString& offline);

// A note in the muted colour at 11.5, wrapping.
QLabel* settingsNote(const QString& text);
// One line of semi-bold text with more room above than below.
QLabel* settingsHeading(const QString& text);
// `input` under a small label that also names it for screen readers.
QWidget* captioned(const QString& caption, QWidget* input);
// A wrapping line in the error colour of the theme at `context`; hidden while empty.
QLabel* settingsError(const QWidget* context);
// A checkable segment or chip that shows its checked state in the accent colour of the
// theme at `context`.
QPushButton* settingsSegment(const QString& text, const QWidget* context);
// Puts `content` into the scroll area on the background of what lies behind it (the
// area would fill it with the window colour), without a horizontal scroll bar.
void setScrolled(QScrollArea* area, QWidget* content);
// Sets the error line's text and shows it only when there is one.
void showSettingsError(QLabel* line, const QString& text);

} // namespace drelk
