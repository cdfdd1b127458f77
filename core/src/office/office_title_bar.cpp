/*
 * Draws and lays out the top bar of the office window. A build creates the child widgets from the
 * fields inside one content widget, which replaces the previous one whole, and placement then
 * positions them by hand from both ends towards the middle. A resize runs the placement alone, so
 * it must work from the current width and the pointers left by the last build. The buttons look up
 * their theme colours while painting, and their clicks go to the callbacks held in the command or
 * in the fields.
 */
#include "core/src/office/office_title_bar.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/kelvorand_brand.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace kit {

namespace {

constexpr int barHeight = 36;
constexpr int ends = 10;

QString searchTooltip()
{
    return QStringLiteral("Search (") + describeShortcut(primary(Qt::Key_K)) + u')';
}

// A small icon button for one command. It asks the command whether it is enabled once, when
// constructed, so a changed state shows only after the bar is built again.
class QuickButton : public QAbstractButton {
public:
    QuickButton(OfficeCommand command, QWidget* parent)
        : QAbstractButton(parent)
        , command_(std::move(command))
        , enabled_(command_.isEnabled())
    {
        setObjectName(command_.id);
        setAccessibleName(command_.label);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(27, 27);
        QString tip = command_.label;
        if (const auto keys = shortcutLabel(command_))
            tip += QStringLiteral("  ·  ") + *keys;
        setToolTip(tip);
        // The widget itself stays enabled whatever the command answered, so clicks still arrive
        // here and the flag has to stop them. A command without a run function does nothing.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (enabled_ && command_.run)
                command_.run();
        });
    }
    bool commandEnabled() const { return enabled_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (enabled_ && underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(officeHover(this));
            painter.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        paintOfficeIcon(painter, QRectF(5, 5, 17, 17), command_.icon, command_.colour, enabled_, this);
    }

private:
    // Must stay declared before enabled_: members are initialised in this order, and enabled_ is
    // read from command_ after the parameter has been moved away.
    OfficeCommand command_;
    bool enabled_;
};

class SearchBox : public QAbstractButton {
public:
    SearchBox(QString hint, QWidget* parent)
        : QAbstractButton(parent)
        , hint_(std::move(hint))
    {
        setObjectName(QStringLiteral("searchBox"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(searchTooltip());
        setFixedSize(240, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeLine(this), 1));
        painter.setBrush(underMouse() ? mixColour(themeSurface(this), themeInk(this), 0.03) : themeSurface(this));
        // The half pixel inset puts the 1 wide outline on whole pixels and inside the widget, so
        // it is neither blurred nor cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QColor muted = themeMuted(this);
        paintIcon(painter, QRectF(9, (height() - 14) / 2.0, 14, 14), icons::search(), muted, muted, 1.8);
        const QFont keysFont = themeFont(this, 10.5);
        const QString keys = describeShortcut(primary(Qt::Key_K));
        const double keysWidth = QFontMetricsF(keysFont).horizontalAdvance(keys);
        const double hintLeft = 9 + 14 + 7;
        // What remains between the icon and the right-aligned keys, less a gap of 6. In the 240
        // wide box the hint starts at 30, so keys 40 wide leave it 155; a longer hint is elided.
        const double hintWidth = width() - 9 - keysWidth - 6 - hintLeft;
        const QFont hintFont = themeFont(this, 11.5);
        painter.setFont(hintFont);
        painter.setPen(muted);
        painter.drawText(QRectF(hintLeft, 0, hintWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(hintFont).elidedText(hint_, Qt::ElideRight, hintWidth));
        QColor faded = muted;
        // Scales the existing alpha instead of setting it, so a muted colour that is already
        // translucent gets fainter still.
        faded.setAlphaF(faded.alphaF() * 0.8f);
        painter.setFont(keysFont);
        painter.setPen(faded);
        painter.drawText(QRectF(width() - 9 - keysWidth, 0, keysWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, keys);
    }

private:
    QString hint_;
};

class SearchButton : public QAbstractButton {
public:
    explicit SearchButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("searchButton"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(searchTooltip());
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(officeHover(this));
            painter.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        const QColor muted = themeMuted(this);
        paintIcon(painter, QRectF(6, 6, 16, 16), icons::search(), muted, muted, 1.6);
    }
};

// The 1-wide, 16-high line between the name and the quick buttons.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(1, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeLine(this));
    }
};

} // namespace

OfficeTitleBar::OfficeTitleBar(OfficeTitleBarFields fields, QWidget* parent)
    : QWidget(parent)
    , fields_(std::move(fields))
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(barHeight);
    build();
}

void OfficeTitleBar::setFields(OfficeTitleBarFields fields)
{
    // Trailing views that the new fields leave out stay children of the old content and are
    // deleted with it; those listed again are moved out by the build.
    fields_ = std::move(fields);
    build();
}

void OfficeTitleBar::build()
{
    if (content_) {
        // The trailing views belong to the host's fields, not to the old content.
        for (QWidget* view : fields_.trailing)
            view->setParent(this);
        // Deletion waits for the event loop, so the old content is hidden at once. Deleting it
        // directly could destroy a button whose click handler led to this build.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    // The content is clipped to the bar.
    content_->setGeometry(rect());
    brand_ = new KelvorandBrand(true, 18, content_);
    name_ = new QLabel(fields_.appName, content_);
    name_->setObjectName(QStringLiteral("appName"));
    name_->setFont(themeFont(this, 13, 600));
    QPalette ink = name_->palette();
    ink.setColor(QPalette::WindowText, themeInk(this));
    name_->setPalette(ink);
    // These still point into the old content. Without new quick commands nothing would overwrite
    // them, and placement would move widgets about to be deleted.
    separator_ = nullptr;
    quick_.clear();
    if (!fields_.quickCommands.empty()) {
        separator_ = new Separator(content_);
        for (const OfficeCommand& command : fields_.quickCommands)
            quick_.push_back(new QuickButton(command, content_));
    }
    title_ = new QLabel(content_);
    title_->setObjectName(QStringLiteral("documentTitle"));
    title_->setFont(themeFont(this, 13));
    title_->setPalette(ink);
    title_->setAlignment(Qt::AlignCenter);
    searchBox_ = new SearchBox(fields_.searchHint, content_);
    searchButton_ = new SearchButton(content_);
    for (QAbstractButton* search : {searchBox_, searchButton_}) {
        // Reads the callback at the time of the click. The box and the icon share it, as placement
        // shows just one of them at a time.
        connect(search, &QAbstractButton::clicked, this, [this] {
            if (fields_.onSearch)
                fields_.onSearch();
        });
    }
    for (QWidget* view : fields_.trailing)
        view->setParent(content_);
    content_->show();
    // Changing a widget's parent hides it, so the trailing views need an explicit show. This has
    // to come before the placement, which hides again what does not fit the width.
    for (QWidget* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->show();
    place();
}

void OfficeTitleBar::place()
{
    if (!content_)
        return;
    content_->setGeometry(rect());
    const int w = width() - 2 * ends;
    // Both limits are compared with the width inside the margins of 10: the name and title need a
    // bar of 500, the search box one of 720.
    const bool wide = w >= 480;
    auto centreY = [](const QWidget* child) { return (barHeight - child->height()) / 2; };

    int x = ends;
    brand_->move(x, centreY(brand_));
    x += brand_->width() + 8;
    name_->setVisible(wide);
    if (wide) {
        name_->adjustSize();
        name_->move(x, (barHeight - name_->height()) / 2);
        x += name_->width();
    }
    // The quick buttons are placed in this branch because a build creates them exactly when it
    // creates the separator.
    if (separator_) {
        x += 10;
        separator_->move(x, centreY(separator_));
        x += 1 + 4;
        for (QAbstractButton* button : quick_) {
            button->move(x, centreY(button));
            x += button->width();
        }
    }

    const int leftEnd = x;
    int right = width() - ends;
    // Walks backwards from the right margin, so the views read in list order from left to right,
    // and the search ends up to the left of them all.
    for (auto view = fields_.trailing.rbegin(); view != fields_.trailing.rend(); ++view) {
        (*view)->adjustSize();
        right -= (*view)->width();
        (*view)->move(right, centreY(*view));
    }
    const bool box = w >= 700;
    searchBox_->setVisible(box);
    searchButton_->setVisible(!box);
    QAbstractButton* search = box ? searchBox_ : searchButton_;
    right -= search->width();
    search->move(right, centreY(search));

    title_->setVisible(wide);
    if (wide) {
        // At most 40 % of the bar, and kept clear of the rows at both ends while centred.
        const int clear = 2 * (width() / 2 - std::max(leftEnd, width() - right) - 8);
        // When the rows at the ends reach the centre, the room turns negative and the title gets a
        // width of 0.
        const int most = std::max(0, std::min(int(w * 0.4), clear));
        const QFontMetrics metrics(title_->font());
        const QString text = metrics.elidedText(fields_.documentTitle, Qt::ElideRight, most);
        title_->setText(text);
        // Measures the text after eliding; the 2 spare pixels are given up when they would exceed
        // the limit.
        const int titleWidth = std::min(most, metrics.horizontalAdvance(text) + 2);
        title_->setGeometry((width() - titleWidth) / 2, 0, titleWidth, barHeight);
    }
}

void OfficeTitleBar::resizeEvent(QResizeEvent*)
{
    place();
}

void OfficeTitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), officeChrome(this));
}

} // namespace kit
