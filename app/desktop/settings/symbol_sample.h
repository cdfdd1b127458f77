#pragma once
// A drawn sample of a material symbol: its hatch over the whole widget, through the
// ground patterns, with the recipe values brought into their ranges.

#include "core/src/json_fwd.h"

#include <QWidget>
#include <nlohmann/json.hpp>

namespace drelk {

class SymbolSample : public QWidget {
    Q_OBJECT
public:
    explicit SymbolSample(kit::Json symbol, QWidget* parent = nullptr);
    void setSymbol(kit::Json symbol);
    const kit::Json& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::Json symbol_;
};

} // namespace drelk
