#pragma once
// The theme's input field: a line of text filled and outlined as the theme in effect where
// it is shown says (fill, inner space, corner radius, a hairline border in the line colour;
// the focused border is the accent, 2 wide, as the toolkit's own).

#include <QLineEdit>

namespace kit {

struct AppTheme;

// The style sheet of a line input under the theme.
QString inputFieldStyleSheet(const AppTheme& theme);

class InputField : public QLineEdit {
public:
    explicit InputField(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();
};

} // namespace kit
