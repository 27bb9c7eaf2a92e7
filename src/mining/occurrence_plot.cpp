#include "mining/occurrence_plot.h"

#include "core/display_string.h"
#include "core/error.h"
#include "core/file_write.h"
#include "core/occurrences.h"
#include "core/text_utf8.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/secondary_window.h"
#include "platform/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStripHeight = 18;
const QColor kInk(24, 44, 112);     // a bin's tick at its darkest
const QColor kPaper(Qt::white);     // a strip's ground
const QColor kEdge(200, 200, 200);  // the lines above and below a strip
const QColor kMarker(214, 40, 40);  // the current occurrence's mark
// The parts of the text a strip says it is densest in: twentieths.
constexpr int kParts = 20;

// "1,234,567".
QString grouped(std::uint64_t n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(n));
}

QString quotedPattern(const std::string& pattern)
{
    return QString::fromStdString(orelode::displayString(pattern));
}

// "no occurrences", "1 occurrence", "1,234 occurrences".
QString occurrencesPhrase(std::uint64_t n)
{
    if (n == 0)
        return QStringLiteral("no occurrences");
    return n == 1 ? QStringLiteral("1 occurrence") : QStringLiteral("%1 occurrences").arg(grouped(n));
}

// Where in the text row's occurrences are densest, by twentieths of it
// (`parts`): "densest at 40–45% of the text", neighbouring twentieths put
// together, a few places named and the rest counted; "" for none.
QString densestPhrase(const orelode::Dispersion& parts, std::size_t row)
{
    const std::vector<std::int64_t>& counts = parts.counts[row];
    const int n = parts.bins();
    std::int64_t most = 0;
    std::uint64_t total = 0;
    for (const std::int64_t c : counts) {
        most = std::max(most, c);
        total += std::uint64_t(c);
    }
    if (most == 0)
        return {};
    std::vector<std::pair<int, int>> runs; // [from, to) in parts
    bool even = true;
    for (int i = 0; i < n; ++i) {
        if (parts.binEnd(i) == parts.binStart(i))
            continue; // a part of no bytes, in a text of fewer than kParts
        if (counts[std::size_t(i)] != most) {
            even = false;
            continue;
        }
        if (!runs.empty() && runs.back().second == i)
            runs.back().second = i + 1;
        else
            runs.emplace_back(i, i + 1);
    }
    if (even && total > 1)
        return QStringLiteral("spread evenly over the text");
    auto range = [n](const std::pair<int, int>& run) {
        return QStringLiteral("%1\u2013%2%").arg(run.first * 100 / n).arg(run.second * 100 / n);
    };
    QStringList named;
    const std::size_t shown = runs.size() <= 3 ? runs.size() : 2;
    for (std::size_t i = 0; i < shown; ++i)
        named << range(runs[i]);
    QString places;
    if (runs.size() > shown)
        places = named.join(QStringLiteral(", ")) + QStringLiteral(" and %1 other places").arg(runs.size() - shown);
    else if (named.size() > 1)
        places = named.mid(0, named.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + named.back();
    else
        places = named.front();
    return (total == 1 ? QStringLiteral("at %1 of the text") : QStringLiteral("densest at %1 of the text")).arg(places);
}

// A pixel's colour: the paper for none, else from a light tick for one lone
// occurrence up to the ink for the strip's densest pixel, on a log scale so
// that a lone occurrence in a strip of thousands still shows. `density` is
// the pixel's count scaled to a pixel of average length (the pixels of a
// width hold whole fine bins, some one more than others).
QRgb tickColour(double density, double densest)
{
    if (density <= 0)
        return kPaper.rgb();
    const double share = densest <= 1 ? 1.0 : std::min(1.0, std::log1p(density) / std::log1p(densest));
    const double ink = 0.4 + 0.6 * share;
    auto mix = [ink](int paper, int dark) { return int(std::lround(paper + (dark - paper) * ink)); };
    return qRgb(mix(kPaper.red(), kInk.red()), mix(kPaper.green(), kInk.green()), mix(kPaper.blue(), kInk.blue()));
}

QString xmlEscaped(const QString& text)
{
    QString out = text.toHtmlEscaped(); // &, <, > and "
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

} // namespace

// One string's strip: a pixel's column of colour for each bin of the width,
// the current occurrence marked, a ring round it while it has the focus.
class OccurrencePlot::Strip : public QWidget {
public:
    Strip(OccurrencePlot* plot, int row, QWidget* parent)
        : QWidget(parent), plot_(plot), row_(row)
    {
        static const bool installed = [] {
            QAccessible::installFactory(accessibleFactory);
            return true;
        }();
        Q_UNUSED(installed);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumWidth(100);
        setFixedHeight(kStripHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The colours of the bins of `d`, one a pixel, for the string `row`.
    void setBins(const orelode::Dispersion& d, std::size_t row)
    {
        const int bins = d.bins();
        const std::vector<std::int64_t>& counts = d.counts[row];
        const double average = double(d.textSize) / bins;
        std::vector<double> density(std::size_t(bins), 0.0);
        double densest = 0;
        for (int i = 0; i < bins; ++i) {
            const std::uint64_t bytes = d.binEnd(i) - d.binStart(i);
            if (counts[std::size_t(i)] > 0 && bytes > 0) {
                density[std::size_t(i)] = double(counts[std::size_t(i)]) * average / double(bytes);
                densest = std::max(densest, density[std::size_t(i)]);
            }
        }
        line_ = QImage(bins, 1, QImage::Format_RGB32);
        auto* pixels = reinterpret_cast<QRgb*>(line_.bits());
        for (int i = 0; i < bins; ++i)
            pixels[i] = tickColour(density[std::size_t(i)], densest);
        update();
    }
    const QImage& line() const { return line_; }

    // The pixel of the current occurrence, or -1.
    void setMarker(int pixel)
    {
        if (marker_ != pixel) {
            marker_ = pixel;
            update();
        }
    }
    // The plot is going: the strip tells it nothing more.
    void detach() { plot_ = nullptr; }
    // Drawn without the marker and the focus ring, as Export saves it.
    void setBare(bool bare) { bare_ = bare; }

    // What assistive tools hear: they are told when it changes.
    void setSpoken(const QString& name, const QString& description)
    {
        const bool nameChanged = name != name_;
        const bool descriptionChanged = description != description_;
        name_ = name;
        description_ = description;
        if (nameChanged)
            tell(QAccessible::NameChanged);
        if (descriptionChanged)
            tell(QAccessible::DescriptionChanged);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), kPaper);
        if (!line_.isNull())
            p.drawImage(QRect(0, 1, line_.width(), height() - 2), line_);
        p.setPen(kEdge);
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        if (bare_)
            return;
        if (marker_ >= 0) {
            // A bar three pixels wide over the strip's height, with notches
            // of the paper at its ends, so that it shows over ink too.
            p.fillRect(QRect(marker_ - 1, 0, 3, height()), kMarker);
            p.fillRect(QRect(marker_, 0, 1, 3), kPaper);
            p.fillRect(QRect(marker_, height() - 3, 1, 3), kPaper);
        }
        if (hasFocus()) {
            // A ring two pixels thick above and below, its sides only at the
            // corners: every pixel's tick still shows between them.
            const QColor ring = palette().color(QPalette::Highlight);
            const int w = width();
            const int h = height();
            p.fillRect(QRect(0, 0, w, 2), ring);
            p.fillRect(QRect(0, h - 2, w, 2), ring);
            for (const int x : {0, w - 2}) {
                p.fillRect(QRect(x, 0, 2, 5), ring);
                p.fillRect(QRect(x, h - 5, 2, 5), ring);
            }
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (plot_)
            plot_->fitToWidth();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (plot_)
            plot_->pointAt(row_, pixelAt(event));
    }
    void leaveEvent(QEvent*) override
    {
        if (plot_)
            plot_->pointAt(-1, -1);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (plot_ && event->button() == Qt::LeftButton)
            plot_->clickAt(row_, pixelAt(event));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!plot_ || (event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) ||
            !plot_->keyOn(row_, event->key()))
            QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        if (accessibilityListener) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            accessibilityListener(&focus);
        }
        if (plot_)
            plot_->focusChanged(row_, true);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        if (plot_)
            plot_->focusChanged(row_, false);
        update();
    }

private:
    void tell(QAccessible::Event type)
    {
        QAccessibleEvent event(this, type);
        if (accessibilityListener)
            accessibilityListener(&event);
        QAccessible::updateAccessibility(&event);
    }

    // A chart that reads as what setSpoken said.
    class Accessible : public QAccessibleWidget {
    public:
        explicit Accessible(Strip* strip) : QAccessibleWidget(strip, QAccessible::Chart) {}
        QString text(QAccessible::Text t) const override
        {
            const auto* strip = static_cast<const Strip*>(widget());
            if (t == QAccessible::Name)
                return strip->name_;
            if (t == QAccessible::Description)
                return strip->description_;
            return QAccessibleWidget::text(t);
        }
    };
    static QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (auto* strip = dynamic_cast<Strip*>(widget))
            return new Accessible(strip);
        return nullptr;
    }

    static int pixelAt(const QMouseEvent* event) { return int(std::floor(event->position().x())); }

    OccurrencePlot* plot_;
    int row_;
    QImage line_;
    int marker_ = -1;
    bool bare_ = false;
    QString name_;
    QString description_;
};

OccurrencePlot::OccurrencePlot(OccurrenceSource source, std::vector<PlotString> strings, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , source_(std::move(source))
    , strings_(std::move(strings))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Plot Occurrences"));
    platform::makeSecondaryWindow(this, QAccessible::Window);

    staleBar_ = new QWidget(this);
    auto* staleNote = new QLabel(QStringLiteral("The text has changed since this plot was made."), staleBar_);
    staleNote->setObjectName(QStringLiteral("Stale"));
    auto* refreshButton = new QPushButton(QStringLiteral("Refresh"), staleBar_);
    refreshButton->setObjectName(QStringLiteral("Refresh"));
    auto* staleLayout = new QHBoxLayout(staleBar_);
    staleLayout->setContentsMargins(0, 0, 0, 0);
    staleLayout->addWidget(staleNote, 1);
    staleLayout->addWidget(refreshButton);
    staleBar_->hide();
    connect(refreshButton, &QPushButton::clicked, this, [this] { platform::reportFailures([this] { refresh(); }); });

    plot_ = new QWidget(this);
    plot_->setObjectName(QStringLiteral("Plot"));
    plot_->setAutoFillBackground(true);
    auto* grid = new QGridLayout(plot_);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    const int nameWidth = fontMetrics().horizontalAdvance(QLatin1Char('M')) * 14;
    for (std::size_t row = 0; row < strings_.size(); ++row) {
        const QString slot = QString::number(strings_[row].slot);
        const QString full = quotedPattern(strings_[row].pattern);
        auto* name = new QLabel(fontMetrics().elidedText(full, Qt::ElideMiddle, nameWidth), plot_);
        name->setObjectName(QStringLiteral("Name") + slot);
        name->setToolTip(QStringLiteral("Slot %1: %2").arg(slot, full));
        auto* count = new QLabel(plot_);
        count->setObjectName(QStringLiteral("Count") + slot);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        platform::nameValueLabel(count, QStringLiteral("Occurrences of search string %1").arg(slot));
        auto* strip = new Strip(this, int(row), plot_);
        strip->setObjectName(QStringLiteral("Strip") + slot);
        grid->addWidget(name, int(row), 0);
        grid->addWidget(count, int(row), 1);
        grid->addWidget(strip, int(row), 2);
        names_.push_back(name);
        counts_.push_back(count);
        strips_.push_back(strip);
        if (row > 0)
            setTabOrder(strips_[row - 1], strip);
    }
    current_.resize(strings_.size());
    grid->setColumnStretch(2, 1);

    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("Position"));
    position_->setTextFormat(Qt::PlainText);
    platform::nameValueLabel(position_, QStringLiteral("Position in the plot"));
    export_ = new QPushButton(QStringLiteral("Export\u2026"), this);
    export_->setObjectName(QStringLiteral("Export"));
    connect(export_, &QPushButton::clicked, this, [this] { platform::reportFailures([this] { exportPlot(); }); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(position_, 1);
    bottom->addWidget(export_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(staleBar_);
    layout->addWidget(plot_);
    layout->addStretch(1);
    layout->addLayout(bottom);
    resize(760, sizeHint().height());

    if (source_.area)
        connect(source_.area, &platform::TextArea::textChanged, this, &OccurrencePlot::textChanged);
    binText();
}

OccurrencePlot::~OccurrencePlot()
{
    // The strips outlive the plot's members by a little, and may still be
    // told of focus or size as the window goes.
    for (Strip* strip : strips_)
        strip->detach();
}

void OccurrencePlot::binText()
{
    std::vector<std::string> patterns;
    for (const PlotString& s : strings_)
        patterns.push_back(s.pattern);
    const orelode::TextPieces& text = source_.text;
    // As fine as the widest strip so far, at least, and no finer than bytes.
    const int widest = strips_.empty() ? 0 : strips_.front()->width();
    const int fine = int(std::clamp<std::uint64_t>(text.size(), 1, std::max(kFineBins, widest)));
    fine_ = orelode::binOccurrences(text, patterns, fine);
    binOffsets_ = {};
    const orelode::Dispersion parts = orelode::mergeBins(fine_, kParts);
    before_.assign(strings_.size(), {});
    densest_.assign(strings_.size(), {});
    for (std::size_t row = 0; row < strings_.size(); ++row) {
        std::vector<std::uint64_t>& before = before_[row];
        before.reserve(std::size_t(fine_.bins()) + 1);
        std::uint64_t total = 0;
        before.push_back(0);
        for (const std::int64_t n : fine_.counts[row])
            before.push_back(total += std::uint64_t(n));
        counts_[row]->setText(grouped(total));
        densest_[row] = densestPhrase(parts, row);
    }
    shown_ = {};
    fitToWidth();
    for (std::size_t row = 0; row < strips_.size(); ++row)
        updateStrip(int(row));
}

void OccurrencePlot::fitToWidth()
{
    if (strips_.empty() || fine_.starts.empty())
        return;
    const int width = std::max(1, strips_.front()->width());
    if (!shown_.starts.empty() && shown_.bins() == width)
        return;
    if (width > fine_.bins() && std::uint64_t(fine_.bins()) < fine_.textSize && !stale_) {
        binText(); // wider than the fine bins: binned again, finer
        return;
    }
    shown_ = orelode::mergeBins(fine_, width);
    for (std::size_t row = 0; row < strips_.size(); ++row) {
        strips_[row]->setBins(shown_, row);
        if (const std::optional<Current>& at = current_[row])
            strips_[row]->setMarker(shown_.binOf(at->offset));
    }
}

void OccurrencePlot::textChanged()
{
    // From now on the text may be gone: nothing more is read of it.
    if (stale_)
        return;
    stale_ = true;
    staleBar_->show();
    position_->setText(QString()); // clear() would not tell screen readers
    binOffsets_ = {};
    for (std::size_t row = 0; row < strips_.size(); ++row) {
        strips_[row]->unsetCursor();
        current_[row].reset();
        updateStrip(int(row));
    }
}

void OccurrencePlot::refresh()
{
    if (!source_.refresh)
        return;
    std::optional<orelode::TextPieces> text = source_.refresh();
    if (!text)
        return; // still stale: the text could not be had
    source_.text = std::move(*text);
    stale_ = false;
    staleBar_->hide();
    binText();
}

std::optional<std::uint64_t> OccurrencePlot::firstIn(int row, int pixel) const
{
    if (stale_ || row < 0 || row >= int(strings_.size()) || pixel < 0 || pixel >= shown_.bins() ||
        shown_.counts[std::size_t(row)][std::size_t(pixel)] == 0)
        return std::nullopt;
    const std::optional<std::uint64_t> at =
        orelode::nextOccurrence(source_.text, strings_[std::size_t(row)].pattern, shown_.binStart(pixel));
    if (!at || *at >= shown_.binEnd(pixel))
        return std::nullopt;
    return at;
}

std::uint64_t OccurrencePlot::characterNumber(std::uint64_t offset) const
{
    // From the fine bin's start: a bin's bytes at most, put together only
    // where they run over a border between pieces.
    const int k = fine_.binOf(offset);
    const std::uint64_t from = fine_.binStart(k);
    std::string scratch;
    return fine_.characters[std::size_t(k)] +
           orelode::countCodePoints(source_.text.read(from, offset - from, scratch)) + 1;
}

QString OccurrencePlot::describe(int row, int pixel) const
{
    if (stale_ || row < 0 || row >= int(strings_.size()) || pixel < 0 || pixel >= shown_.bins())
        return {};
    const QString name = quotedPattern(strings_[std::size_t(row)].pattern);
    const std::optional<std::uint64_t> at = firstIn(row, pixel);
    if (!at)
        return QStringLiteral("No occurrence of %1 here.").arg(name);
    return QStringLiteral("Character %1 of %2: %3")
        .arg(grouped(characterNumber(*at)), grouped(fine_.characters.back()), name);
}

void OccurrencePlot::pointAt(int row, int pixel)
{
    if (row < 0) {
        // Off the strips: back to what the keyboard is on.
        const auto focused = std::find(strips_.begin(), strips_.end(), focusWidget());
        position_->setText(focused != strips_.end() && (*focused)->hasFocus()
                               ? describeCurrent(int(focused - strips_.begin()))
                               : QString());
        return;
    }
    position_->setText(describe(row, pixel));
    if (row >= 0 && row < int(strips_.size())) {
        if (firstIn(row, pixel))
            strips_[std::size_t(row)]->setCursor(Qt::PointingHandCursor);
        else
            strips_[std::size_t(row)]->unsetCursor();
    }
}

void OccurrencePlot::clickAt(int row, int pixel)
{
    const std::optional<std::uint64_t> at = firstIn(row, pixel);
    if (!at)
        return;
    // The clicked one becomes the current one: the keys go on from there.
    current_[std::size_t(row)] = currentAt(row, *at);
    updateStrip(row);
    showInMainWindow(row, *at);
}

void OccurrencePlot::showInMainWindow(int row, std::uint64_t offset)
{
    if (!stale_ && source_.show)
        source_.show(offset, strings_[std::size_t(row)].pattern.size());
}

bool OccurrencePlot::keyOn(int row, int key)
{
    const std::size_t r = std::size_t(row);
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int to = row + (key == Qt::Key_Up ? -1 : 1);
        if (to >= 0 && to < int(strips_.size()))
            strips_[std::size_t(to)]->setFocus(Qt::OtherFocusReason);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_[r])
            showInMainWindow(row, current_[r]->offset);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        return false;
    }
    const std::uint64_t total = before_.empty() ? 0 : before_[r].back();
    if (stale_ || total == 0)
        return true; // nothing to go to
    const std::optional<Current>& at = current_[r];
    if (key == Qt::Key_End) {
        goTo(row, total - 1);
    } else if (!at || key == Qt::Key_Home) {
        goTo(row, 0); // the first, for any key but End, when none is current
    } else if (key == Qt::Key_Left) {
        if (at->index > 0)
            goTo(row, at->index - 1);
    } else if (key == Qt::Key_Right) {
        if (at->index + 1 < total)
            goTo(row, at->index + 1);
    } else {
        // The first occurrence of the nearest pixel before or after the
        // current one's that holds any: its first fine bin's first.
        const std::vector<std::int64_t>& counts = shown_.counts[r];
        const int step = key == Qt::Key_PageUp ? -1 : 1;
        for (int pixel = shown_.binOf(at->offset) + step; pixel >= 0 && pixel < shown_.bins(); pixel += step) {
            if (counts[std::size_t(pixel)] > 0) {
                goTo(row, before_[r][std::size_t(fine_.binOf(shown_.binStart(pixel)))]);
                break;
            }
        }
    }
    return true;
}

void OccurrencePlot::focusChanged(int row, bool in)
{
    if (in)
        position_->setText(describeCurrent(row));
    else if (!std::any_of(strips_.begin(), strips_.end(), [](const Strip* s) { return s->hasFocus(); }))
        position_->setText(QString()); // clear() would not tell screen readers
}

void OccurrencePlot::goTo(int row, std::uint64_t index)
{
    const std::vector<std::uint64_t>& before = before_[std::size_t(row)];
    if (index >= before.back())
        return;
    // The fine bin that holds it: the last one with fewer before it.
    const int bin = int(std::upper_bound(before.begin(), before.end(), index) - before.begin()) - 1;
    const std::vector<std::uint64_t>& offsets = offsetsIn(row, bin);
    const std::uint64_t k = index - before[std::size_t(bin)];
    if (k >= offsets.size())
        return; // the counts and the text disagree: stay where it is
    current_[std::size_t(row)] = Current{offsets[std::size_t(k)], index};
    updateStrip(row);
    if (strips_[std::size_t(row)]->hasFocus())
        position_->setText(describeCurrent(row));
}

OccurrencePlot::Current OccurrencePlot::currentAt(int row, std::uint64_t offset) const
{
    const int bin = fine_.binOf(offset);
    const std::vector<std::uint64_t>& offsets = offsetsIn(row, bin);
    const auto k = std::uint64_t(std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
    return Current{offset, before_[std::size_t(row)][std::size_t(bin)] + k};
}

const std::vector<std::uint64_t>& OccurrencePlot::offsetsIn(int row, int bin) const
{
    if (binOffsets_.row == row && binOffsets_.bin == bin)
        return binOffsets_.offsets;
    binOffsets_ = {row, bin, {}};
    // The bin's bytes and the pattern's length less one after them: every
    // occurrence that starts in the bin, and only those.
    const std::string& pattern = strings_[std::size_t(row)].pattern;
    const std::uint64_t from = fine_.binStart(bin);
    const std::uint64_t length = fine_.binEnd(bin) - from;
    if (stale_ || length == 0 || pattern.empty())
        return binOffsets_.offsets;
    std::string scratch;
    const std::string_view bytes = source_.text.read(from, length + pattern.size() - 1, scratch);
    std::vector<std::uint64_t>& out = binOffsets_.offsets;
    orelode::locateOccurrences(bytes, pattern, [&](std::span<const std::uint64_t> batch) {
        for (const std::uint64_t at : batch) {
            if (at >= length)
                return false;
            out.push_back(from + at);
        }
        return true;
    });
    return out;
}

QString OccurrencePlot::describeCurrent(int row) const
{
    if (stale_ || row < 0 || row >= int(strings_.size()))
        return {};
    const QString name = quotedPattern(strings_[std::size_t(row)].pattern);
    const std::uint64_t total = before_[std::size_t(row)].back();
    const std::optional<Current>& at = current_[std::size_t(row)];
    if (total == 0)
        return QStringLiteral("No occurrence of %1 in the text.").arg(name);
    if (!at)
        return QStringLiteral("%1: %2").arg(name, occurrencesPhrase(total));
    return QStringLiteral("Character %1 of %2: %3, occurrence %4 of %5")
        .arg(grouped(characterNumber(at->offset)), grouped(fine_.characters.back()), name, grouped(at->index + 1),
             grouped(total));
}

void OccurrencePlot::updateStrip(int row)
{
    const std::size_t r = std::size_t(row);
    Strip* strip = strips_[r];
    const std::optional<Current>& at = current_[r];
    strip->setMarker(at && !shown_.starts.empty() ? shown_.binOf(at->offset) : -1);
    const QString name = quotedPattern(strings_[r].pattern);
    const QString slot = QString::number(strings_[r].slot);
    if (stale_) {
        strip->setSpoken(name, QStringLiteral("Search string %1. The text has changed since this plot was made: "
                                              "Refresh plots it again.")
                                   .arg(slot));
        return;
    }
    const std::uint64_t total = before_.empty() ? 0 : before_[r].back();
    if (total == 0) {
        strip->setSpoken(QStringLiteral("%1: no occurrences").arg(name),
                         QStringLiteral("Search string %1 does not occur in the text.").arg(slot));
        return;
    }
    const QString spoken =
        at ? QStringLiteral("%1: occurrence %2 of %3, Char # %4")
                 .arg(name, grouped(at->index + 1), grouped(total), grouped(characterNumber(at->offset)))
           : QStringLiteral("%1: %2").arg(name, occurrencesPhrase(total));
    strip->setSpoken(spoken, QStringLiteral("Search string %1, %2, %3. Left and Right go from occurrence to "
                                            "occurrence; Return shows it in the main window.")
                                 .arg(slot, occurrencesPhrase(total), densest_[r]));
}

void OccurrencePlot::exportPlot()
{
    const std::optional<platform::SaveChoice> choice =
        platform::askSavePath(this, QStringLiteral("Export Plot"), QStringLiteral("Orelode Plot.png"),
                              {{QStringLiteral("PNG image (*.png)"), {QStringLiteral("png")}},
                               {QStringLiteral("SVG image (*.svg)"), {QStringLiteral("svg")}}});
    if (!choice)
        return;
    orelode::writeWholeFile(choice->path, choice->type == 0 ? png() : svg(), QStringLiteral("the plot"));
}

QByteArray OccurrencePlot::png() const
{
    QImage image(plot_->size(), QImage::Format_RGB32);
    if (image.isNull())
        throw orelode::Error(QStringLiteral("Cannot save the plot: there is not enough memory for its image."));
    image.fill(plot_->palette().color(QPalette::Window));
    // The plot as it is, not where the keyboard is on it.
    for (Strip* strip : strips_)
        strip->setBare(true);
    plot_->render(&image);
    for (Strip* strip : strips_)
        strip->setBare(false);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw orelode::Error(QStringLiteral("Cannot save the plot: it could not be made a PNG image."));
    return bytes;
}

QByteArray OccurrencePlot::svg() const
{
    // The plot as it shows: the labels as text, each strip as its lines and
    // a rectangle for every run of pixels of one colour.
    const QSize size = plot_->size();
    const QFont font = plot_->font();
    const QFontMetrics metrics(font);
    auto colour = [](QRgb c) { return QColor(c).name(); };
    QString out;
    QTextStream s(&out);
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << size.width() << "\" height=\"" << size.height()
      << "\" viewBox=\"0 0 " << size.width() << ' ' << size.height() << "\">\n"
      << "<title>Plot Occurrences</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"" << plot_->palette().color(QPalette::Window).name() << "\"/>\n"
      << "<g font-family=\"" << xmlEscaped(font.family()) << "\" font-size=\"" << metrics.height() * 3 / 4
      << "px\" fill=\"" << plot_->palette().color(QPalette::WindowText).name() << "\">\n";
    for (std::size_t row = 0; row < strips_.size(); ++row) {
        const QRect n = names_[row]->geometry();
        const QRect c = counts_[row]->geometry();
        const int baseline = n.top() + (n.height() + metrics.ascent() - metrics.descent()) / 2;
        s << "<text x=\"" << n.left() << "\" y=\"" << baseline << "\"><title>"
          << xmlEscaped(names_[row]->toolTip()) << "</title>" << xmlEscaped(names_[row]->text()) << "</text>\n"
          << "<text x=\"" << c.right() + 1 << "\" y=\"" << baseline << "\" text-anchor=\"end\">"
          << xmlEscaped(counts_[row]->text()) << "</text>\n";
    }
    s << "</g>\n";
    for (std::size_t row = 0; row < strips_.size(); ++row) {
        const QRect r = strips_[row]->geometry();
        s << "<g class=\"strip\" id=\"strip" << strings_[row].slot << "\">\n"
          << "<rect x=\"" << r.left() << "\" y=\"" << r.top() << "\" width=\"" << r.width() << "\" height=\""
          << r.height() << "\" fill=\"" << kPaper.name() << "\" stroke=\"none\"/>\n";
        const QImage& line = strips_[row]->line();
        const auto* pixels = reinterpret_cast<const QRgb*>(line.constBits());
        for (int x = 0; x < line.width();) {
            int end = x + 1;
            while (end < line.width() && pixels[end] == pixels[x])
                ++end;
            if (pixels[x] != kPaper.rgb())
                s << "<rect x=\"" << r.left() + x << "\" y=\"" << r.top() + 1 << "\" width=\"" << end - x
                  << "\" height=\"" << r.height() - 2 << "\" fill=\"" << colour(pixels[x]) << "\"/>\n";
            x = end;
        }
        for (const int y : {r.top(), r.bottom()})
            s << "<rect x=\"" << r.left() << "\" y=\"" << y << "\" width=\"" << r.width() << "\" height=\"1\" fill=\""
              << kEdge.name() << "\"/>\n";
        s << "</g>\n";
    }
    s << "</svg>\n";
    s.flush();
    return out.toUtf8();
}

#include "moc_occurrence_plot.cpp"
