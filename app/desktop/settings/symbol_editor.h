#pragma once
// The dialog that adds a material symbol or modifies one: its code (fixed once it
// exists), name, category, colours, the standard symbol or custom pattern it draws, its
// display order and whether it is active, with a sample drawn after every change. The
// form is checked when saving; the server's refusals are shown under it.

#include "app/desktop/settings/settings_services.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class SymbolSample;
struct SymbolField;

class SymbolEditor : public QWidget {
    Q_OBJECT
public:
    SymbolEditor(kit::OfficeDialog& dialog, SettingsServices services, std::optional<kit::Json> symbol,
                 QStringList standardSymbols);

    const kit::Json& value() const { return value_; }

private:
    struct Field {
        const SymbolField* field;
        QLineEdit* edit;
        QLabel* message;
    };
    QWidget* makeField(const SymbolField& field, bool enabled, const QString& note = {});
    kit::Json& target(const SymbolField& field);
    void changed();
    bool validate();
    QCoro::Task<> save();

    kit::OfficeDialog& dialog_;
    SettingsServices services_;
    const bool adding_;
    kit::Json value_;
    bool saving_ = false;

    std::vector<Field> fields_;
    SymbolSample* sample_ = nullptr;
    QComboBox* standard_ = nullptr;
    QWidget* custom_ = nullptr;
    QComboBox* style_ = nullptr;
    QCheckBox* active_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Completes with true when the symbol was saved.
QCoro::Task<bool> showSymbolEditor(QWidget* context, SettingsServices services, std::optional<kit::Json> symbol,
                                   QStringList standardSymbols);

} // namespace drelk
