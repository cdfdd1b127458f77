#pragma once
// The save dialog through which files are saved: the system's dialog in the program,
// a scripted answer in tests. One is in effect at a time.

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace drelk {

// One file type and the name the dialog proposes (extension included).
struct SaveRequest {
    QString extension{}; // without a dot
    QString label{};
    QString mimeType{};
    QString suggestedName{};
    // The dialog's title, saying what the file will hold; empty for the system's own.
    QString title{};
};

class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // The chosen path, or none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> choose(QWidget* context, SaveRequest request) = 0;
};

// The system's save dialog with the one type filter (label and extension), opened in the
// documents folder on the suggested name. Linux filters by extension; the MIME type is
// not used there.
class NativeSaveDialog final : public SaveDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QWidget* context, SaveRequest request) override;
};

// Answers every request with `answer` (none cancels) and keeps the requests. It is the
// dialog in effect while it lives; a test may override `choose` to act while "open".
class ScriptedSaveDialog : public SaveDialog {
public:
    ScriptedSaveDialog();
    ~ScriptedSaveDialog() override;
    ScriptedSaveDialog(const ScriptedSaveDialog&) = delete;
    ScriptedSaveDialog& operator=(const ScriptedSaveDialog&) = delete;

    QCoro::Task<std::optional<QString>> choose(QWidget* context, SaveRequest request) override;

    std::optional<QString> answer;
    std::vector<SaveRequest> asked;

private:
    SaveDialog* before_;
};

// The dialog in effect: the scripted one while one lives, else the system's.
SaveDialog& currentSaveDialog();

} // namespace drelk
