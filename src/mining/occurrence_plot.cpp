#include "mining/occurrence_plot.h"

#include "core/display_string.h"
#include "core/error.h"
#include "core/file_write.h"
#include "core/occurrences.h"
#include "core/text_utf8.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/widgets.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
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

// "1,234,567".
QString grouped(std::uint64_t n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(n));
}

QString quotedPattern(const std::string& pattern)
{
    return QString::fromStdString(orelode::displayString(pattern));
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

// One string's strip: a pixel's column of colour for each bin of the width.
class OccurrencePlot::Strip : public QWidget {
public:
    Strip(OccurrencePlot* plot, int row, QWidget* parent)
        : QWidget(parent), plot_(plot), row_(row)
    {
        setMouseTracking(true);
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
    }
    void resizeEvent(QResizeEvent*) override { plot_->fitToWidth(); }
    void mouseMoveEvent(QMouseEvent* event) override { plot_->pointAt(row_, pixelAt(event)); }
    void leaveEvent(QEvent*) override { plot_->pointAt(-1, -1); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            plot_->clickAt(row_, pixelAt(event));
    }

private:
    static int pixelAt(const QMouseEvent* event) { return int(std::floor(event->position().x())); }

    OccurrencePlot* plot_;
    int row_;
    QImage line_;
};

OccurrencePlot::OccurrencePlot(OccurrenceSource source, std::vector<PlotString> strings, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , source_(std::move(source))
    , strings_(std::move(strings))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Plot Occurrences"));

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
    }
    grid->setColumnStretch(2, 1);

    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("Position"));
    position_->setTextFormat(Qt::PlainText);
    platform::nameValueLabel(position_, QStringLiteral("Position under the pointer"));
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

OccurrencePlot::~OccurrencePlot() = default;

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
    for (std::size_t row = 0; row < strings_.size(); ++row) {
        std::uint64_t total = 0;
        for (const std::int64_t n : fine_.counts[row])
            total += std::uint64_t(n);
        counts_[row]->setText(grouped(total));
    }
    shown_ = {};
    fitToWidth();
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
    for (std::size_t row = 0; row < strips_.size(); ++row)
        strips_[row]->setBins(shown_, row);
}

void OccurrencePlot::textChanged()
{
    // From now on the text may be gone: nothing more is read of it.
    if (stale_)
        return;
    stale_ = true;
    staleBar_->show();
    position_->clear();
    for (Strip* strip : strips_)
        strip->unsetCursor();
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
    if (at && source_.show)
        source_.show(*at, strings_[std::size_t(row)].pattern.size());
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
    plot_->render(&image);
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
