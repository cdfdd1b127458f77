#pragma once
// Pieces shared by the hole dialogs: the title, small helper text, a labelled input, a
// message line in the error or the muted colour, the row of actions, and the form that
// lays them out.

#include "core/src/ui/shared_views.h"

#include <QLabel>
#include <QString>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QPlainTextEdit;
class QPushButton;

namespace drelk {

QLabel* dialogTitle(const QString& text);
// Small text in the muted colour, wrapping.
QLabel* helperText(const QString& text);
// The label over the input, with a helper line under it when given.
QWidget* labelled(const QString& label, QWidget* input, const QString& under = {});
// Keeps the input between `fewest` and `most` lines high, following its text.
void growWithText(QPlainTextEdit* input, int fewest, int most);
// "Cancel" (flat) and the filled action at the right of a row.
QHBoxLayout* dialogActions(QPushButton* cancel, QPushButton* action);

// A dialog's content laid out: the title over a body of a fixed width whose column takes
// the inputs, then the row of actions, added last so that Tab reaches it after them.
class DialogForm {
public:
    DialogForm(QWidget* content, const QString& title, int width);
    QVBoxLayout* body() const { return body_; }
    void addActions(QPushButton* cancel, QPushButton* action);

private:
    QVBoxLayout* column_;
    QVBoxLayout* body_;
};

// A wrapping line of small text, hidden while it has none: the error colour for a
// refusal, the muted colour otherwise.
class MessageLine : public kit::ThemedView {
public:
    explicit MessageLine(QWidget* parent = nullptr);
    void show(const std::optional<QString>& text, bool error);
    // The text shown; empty while hidden.
    QString text() const;
    bool isError() const { return error_; }

protected:
    void restyle() override;

private:
    QLabel* label_;
    bool error_ = false;
    bool shown_ = false;
};

} // namespace drelk
