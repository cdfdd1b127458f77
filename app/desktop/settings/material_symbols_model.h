#pragma once
// The material symbol catalogue as the symbols page and its editor handle it: the
// fields of a symbol with their checks, the symbol a new one starts as, the search, the
// recipe a sample is drawn with, the lines of a refused save, and the writing of the
// active symbols into the workspace reference data on this computer.

#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kit {
class ApiException;
class SyncDatabase;
class SyncEngine;
}

namespace drelk {

class ReferenceStore;

struct SymbolField {
    const char* key;
    QString label;
    bool recipe = false;
    bool colour = false;
    std::optional<double> minimum{};
    std::optional<double> maximum{};
};

// The editor's fields in form order: code, name, category, fill colour, the recipe's
// spacing, angle, stroke width, dot size and stroke colour, display order.
const std::vector<SymbolField>& symbolFields();
const SymbolField& symbolField(const char* key, bool recipe);

// The message under a field for its text, or none when it passes.
std::optional<QString> checkSymbolField(const SymbolField& field, const QString& text);
// The value a typed text stores: trimmed; for a number field the number when it reads.
kit::Json symbolFieldValue(const SymbolField& field, const QString& text);

// A new symbol's defaults with `symbol` (when given) laid over them, and its recipe the
// recipe defaults with the symbol's own recipe laid over them.
kit::Json symbolValue(const kit::Json* symbol);

// Code, name and category, in lower case, hold the query in lower case.
bool symbolMatches(const kit::Json& symbol, const QString& query);

// The symbol's recipe with spacing, angle, stroke width and dot size clamped into their
// ranges, or their defaults when they are no finite number.
kit::Json drawableRecipe(const kit::Json& symbol);

// Every message of a refused save's field errors, one a line, the form's fields first;
// else the failure's message.
QString symbolSaveFailure(const kit::ApiException& failure);

// Makes the active symbols the "ground_patterns" of the stored reference data and of
// the current one; the map is checked as the store would read it before anything is
// written. Failures reach the caller.
QCoro::Task<> publishSymbols(kit::SyncEngine& sync, kit::SyncDatabase& database, ReferenceStore& reference,
                             kit::Json symbols);

} // namespace drelk
