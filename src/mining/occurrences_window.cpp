/*
 * Lists the occurrences of one string in a text, each with its context on both sides, and keeps
 * that list from outliving the text it was built on. The window builds a concordance, sorts and
 * filters it, then hands it to the model, which turns rows into strings as the view asks and
 * caches them until the next reset. Sort and Filter change that same concordance in place. When
 * the main text changes, the list is dropped and the window stays empty until a refresh gets new
 * text and builds another. Copy, export and showing a row read the model's list, so each first
 * checks that there is one.
 */
#include "mining/occurrences_window.h"

#include "core/display_string.h"
#include "core/file_write.h"
#include "mining/occurrence_rows.h"
#include "platform/application.h"
#include "platform/desktop.h"
#include "platform/secondary_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The length comes from the view, so the bytes need no terminating zero.
QString fromUtf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString oneLineText(std::string_view bytes)
{
    return fromUtf8(orelode::oneLine(bytes));
}

// Runs `work` with the wait cursor shown.
template <typename Work>
void busy(Work&& work)
{
    // Qt keeps override cursors on a stack, so each set needs one restore. The local object's
    // destructor does it even when `work` throws; otherwise the wait cursor would stay on for the
    // whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    work();
}

} // namespace

// --- the model ---

OccurrencesModel::OccurrencesModel(std::function<std::uint64_t(std::uint64_t)> rowOf, QObject* parent)
    : QAbstractTableModel(parent)
    , rowOf_(std::move(rowOf))
{
}

// Each change to what a row number stands for goes through here. The cache is keyed by row, so
// after a sort row 5 would still show the occurrence that was fifth before. It is emptied before
// endResetModel, because views may ask for rows again from within that call.
void OccurrencesModel::reset(const std::function<void()>& change)
{
    beginResetModel();
    change();
    cache_.clear();
    endResetModel();
}

// Takes ownership and destroys the list held before. The string's column is the same in each row,
// so its text is made once here and not per row.
void OccurrencesModel::setList(std::unique_ptr<orelode::Concordance> list)
{
    reset([&] {
        list_ = std::move(list);
        string_ = list_ ? oneLineText(list_->pattern()) : QString();
    });
}

// Choosing the order already in use, or having no list, causes no reset, so views are not made to
// start afresh for nothing.
void OccurrencesModel::sort(orelode::Concordance::Order order)
{
    if (list_ && list_->order() != order)
        reset([&] { list_->sort(order); });
}

void OccurrencesModel::setFilter(const std::string& needle)
{
    if (list_ && list_->filterText() != needle)
        reset([&] { list_->filter(needle); });
}

// Without a list there are no rows, and data() leans on this to turn away indexes kept from before
// a reset. The table is flat, so a valid parent has no children.
int OccurrencesModel::rowCount(const QModelIndex& parent) const
{
    // A view counts its rows in an int.
    return parent.isValid() || !list_ ? 0 : int(std::min<std::size_t>(list_->size(), INT_MAX));
}

int OccurrencesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The reference returned points into the cache and holds until the cache is next cleared, which a
// later call may do when it finds 4096 rows there. Callers therefore copy the field they need at
// once and don't keep the reference.
const OccurrencesModel::Cells& OccurrencesModel::cells(int row) const
{
    if (const auto it = cache_.find(row); it != cache_.end())
        return it->second;
    // The rows on screen, and those scrolled past lately, are kept.
    if (cache_.size() >= 4096)
        cache_.clear();
    Cells c;
    const auto r = std::size_t(row);
    std::string scratch;
    // Both calls may use `scratch`, so the left context becomes a QString of its own before the
    // right one is asked for.
    c.left = oneLineText(list_->left(r, scratch));
    c.right = oneLineText(list_->right(r, scratch));
    c.character = list_->character(r);
    // Rows count from 0 in the text area and from 1 on screen: an occurrence in the area's row 0
    // shows 1.
    c.row = rowOf_ ? rowOf_(list_->offset(r)) + 1 : 0;
    return cache_.emplace(row, std::move(c)).first->second;
}

QVariant OccurrencesModel::data(const QModelIndex& index, int role) const
{
    if (!list_ || !index.isValid() || index.row() >= rowCount())
        return {};
    // The context before is aligned right and the context after left, so both meet the centred
    // string and the occurrences line up under one another. The numbers are aligned right.
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case Left:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case String:
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        case Right:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // The number and the string don't go through cells(), so asking for them alone reads no
    // context and adds nothing to the cache.
    const auto r = std::size_t(index.row());
    switch (index.column()) {
    case Number:
        return qulonglong(list_->number(r));
    case Row:
        return cells(index.row()).row;
    case Character:
        return cells(index.row()).character;
    case Left:
        return cells(index.row()).left;
    case String:
        return string_;
    case Right:
        return cells(index.row()).right;
    default:
        return {};
    }
}

QVariant OccurrencesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by section, so the names must keep the order of the Column enum, with one for each
    // value before ColumnCount.
    static const char* const names[] = {"#", "Row", "Char #", "Before", "String", "After"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

// --- the window ---

OccurrencesWindow::OccurrencesWindow(OccurrenceSource source, int slot, std::string pattern, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , source_(std::move(source))
    , slot_(slot)
    , pattern_(std::move(pattern))
{
    // Closing the window deletes it, so code that keeps a pointer to it must notice its
    // destruction.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Occurrences"));
    setWindowTitle(QStringLiteral("Occurrences of %1").arg(fromUtf8(orelode::displayString(pattern_))));
    // Esc and Ctrl+W close it, and assistive tools hear of a window of its own.
    platform::makeSecondaryWindow(this, QAccessible::Window);

    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setTextFormat(Qt::PlainText);
    Sort = new QComboBox(this);
    Sort->setObjectName(QStringLiteral("Sort"));
    // The index of an item is cast straight to Concordance::Order, here and in list(), so the
    // items must stand in the order of that enum's values.
    Sort->addItems({QStringLiteral("By position"), QStringLiteral("By context before"),
                    QStringLiteral("By context after")});
    Sort->view()->setAccessibleName(QStringLiteral("Sort")); // the list it opens
    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setPlaceholderText(QStringLiteral("Filter by context"));
    Filter->setAccessibleName(Filter->placeholderText()); // the only caption it has
    Filter->setClearButtonEnabled(true);
    // The clear button Qt adds shows only an icon.
    if (auto* clear = Filter->findChild<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear filter"));
    auto* sortLabel = new QLabel(QStringLiteral("Sort:"), this);
    sortLabel->setBuddy(Sort);

    Changed = new QWidget(this);
    Changed->setObjectName(QStringLiteral("Changed"));
    auto* changedText =
        new QLabel(QStringLiteral("The text has changed since these occurrences were listed."), Changed);
    Refresh = new QPushButton(QStringLiteral("Refresh"), Changed);
    Refresh->setObjectName(QStringLiteral("Refresh"));
    auto* changedRow = new QHBoxLayout(Changed);
    changedRow->setContentsMargins(0, 0, 0, 0);
    changedRow->addWidget(changedText, 1);
    changedRow->addWidget(Refresh);
    Changed->hide();

    // The lambda holds its own QPointer, which becomes null when the text area is destroyed, so a
    // row painted after that doesn't call into a dead widget.
    QPointer<platform::TextArea> area = source_.area;
    model_ = new OccurrencesModel(
        [area](std::uint64_t offset) { return area ? area->rowAt(offset) : std::uint64_t(0); }, this);
    Rows = new OccurrenceRows(model_, this);
    Rows->setObjectName(QStringLiteral("Rows"));
    Rows->setAccessibleName(QStringLiteral("Occurrences"));
    QHeaderView* header = Rows->header();
    header->setStretchLastSection(true);
    // Widths are counted in digits of the current font, so they grow with it. The columns before
    // the last take at most 9 + 9 + 11 + 34 + 30 = 93 digits of the window's 130, and the
    // stretched last section gets what remains.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    header->resizeSection(OccurrencesModel::Number, digit * 9);
    header->resizeSection(OccurrencesModel::Row, digit * 9);
    header->resizeSection(OccurrencesModel::Character, digit * 11);
    header->resizeSection(OccurrencesModel::Left, digit * 34);
    // The string's column fits its text plus two digits, within 6 to 30: a text 3 digits wide gets
    // 6, one of 10 gets 12, and one of 40 gets 30.
    header->resizeSection(OccurrencesModel::String,
                          std::clamp(fontMetrics().horizontalAdvance(oneLineText(pattern_)) + 2 * digit, digit * 6,
                                     digit * 30));

    Copy = new QPushButton(QStringLiteral("Copy"), this);
    Copy->setObjectName(QStringLiteral("Copy"));
    Copy->setEnabled(false);
    Export = new QPushButton(QStringLiteral("Export\u2026"), this);
    Export->setObjectName(QStringLiteral("Export"));

    auto* top = new QHBoxLayout;
    top->addWidget(Summary, 1);
    top->addWidget(sortLabel);
    top->addWidget(Sort);
    top->addWidget(Filter);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Copy);
    bottom->addWidget(Export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Changed);
    layout->addWidget(Rows, 1);
    layout->addLayout(bottom);
    resize(digit * 130, 480);

    // Each edit restarts the timer, so a long list is filtered once per pause and not per key:
    // with edits at 0, 100 and 200 ms the filter runs at about 450 ms.
    filterDelay_ = new QTimer(this);
    filterDelay_->setSingleShot(true);
    filterDelay_->setInterval(250);
    connect(filterDelay_, &QTimer::timeout, this, &OccurrencesWindow::applyFilter);
    connect(Filter, &QLineEdit::textChanged, filterDelay_, qOverload<>(&QTimer::start));
    connect(Filter, &QLineEdit::returnPressed, this, &OccurrencesWindow::applyFilter);
    // The counts don't depend on the order, so the summary needs no update here.
    connect(Sort, &QComboBox::currentIndexChanged, this, [this](int index) {
        busy([&] { model_->sort(orelode::Concordance::Order(index)); });
    });
    connect(Rows, &OccurrenceRows::activated, this, &OccurrencesWindow::showRow);
    connect(Rows, &OccurrenceRows::selectionChanged, this, [this] { Copy->setEnabled(Rows->hasSelection()); });
    connect(Copy, &QPushButton::clicked, this, &OccurrencesWindow::copyRows);
    auto* copyKey = new QAction(Rows);
    copyKey->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the rows have the focus, which leaves Ctrl+C in the filter
    // field to copy the field's own text.
    copyKey->setShortcutContext(Qt::WidgetShortcut);
    Rows->addAction(copyKey);
    connect(copyKey, &QAction::triggered, this, &OccurrencesWindow::copyRows);
    connect(Export, &QPushButton::clicked, this,
            [this] { platform::reportFailures([this] { exportRows(); }); });
    connect(Refresh, &QPushButton::clicked, this, &OccurrencesWindow::refresh);
    if (source_.area)
        connect(source_.area, &platform::TextArea::textChanged, this, &OccurrencesWindow::textChanged);

    // Comes last because list() reads Sort and Filter and writes to Changed, Export and the
    // summary, all of which must exist by then.
    list(source_.text);
    Rows->setFocus();
}

OccurrencesWindow::~OccurrencesWindow() = default;

// Builds a list for the window's first showing and for each refresh. It reads the order and filter
// from the controls, so what was chosen while no list was shown takes effect now. Sorting and
// filtering come before setList, so views see one reset with the finished rows.
void OccurrencesWindow::list(const orelode::TextPieces& text)
{
    busy([&] {
        auto list = std::make_unique<orelode::Concordance>(text, pattern_);
        list->sort(orelode::Concordance::Order(Sort->currentIndex()));
        list->filter(Filter->text().toStdString());
        model_->setList(std::move(list));
    });
    stale_ = false;
    Changed->hide();
    Export->setEnabled(true);
    showCounts();
}

void OccurrencesWindow::applyFilter()
{
    // Return may come while the timer still runs; stopping it avoids a second run for the same
    // text.
    filterDelay_->stop();
    busy([this] { model_->setFilter(Filter->text().toStdString()); });
    showCounts();
}

// `total` ignores the filter and `size` is what it leaves: with 1200 occurrences and 35 matching,
// the summary gives both. Without a list the last summary stays as it was.
void OccurrencesWindow::showCounts()
{
    const orelode::Concordance* list = model_->list();
    if (!list)
        return;
    const QLocale locale;
    QString text = list->total() == 1 ? QStringLiteral("1 occurrence")
                                      : QStringLiteral("%1 occurrences").arg(locale.toString(qulonglong(list->total())));
    text += QStringLiteral(" of %1 (String %2)").arg(fromUtf8(orelode::displayString(pattern_))).arg(slot_);
    if (list->cut())
        text += QStringLiteral(", the first %1 listed").arg(locale.toString(qulonglong(list->total())));
    if (!list->filterText().empty())
        text += QStringLiteral(", %1 shown").arg(locale.toString(qulonglong(list->size())));
    Summary->setText(text);
}

void OccurrencesWindow::textChanged()
{
    // Only the first change after a listing has work to do; later edits find the list already
    // gone, so typing in the main window stays cheap.
    if (stale_)
        return;
    // The list's offsets and the text it reads are of the text before: it
    // shows nothing of them any more.
    stale_ = true;
    model_->setList(nullptr);
    Changed->show();
    Copy->setEnabled(false);
    Export->setEnabled(false);
}

// When no text comes back nothing changes: the window stays stale, and its notice and Refresh
// button remain for another try.
void OccurrencesWindow::refresh()
{
    if (!source_.refresh)
        return;
    if (std::optional<orelode::TextPieces> text = source_.refresh()) {
        // The window's copy is replaced first and the list built from it, since `*text` has been
        // moved from and ends with this block.
        source_.text = std::move(*text);
        list(source_.text);
    }
}

// The row is one as shown, after sorting and filtering, and the list maps it to a byte offset. The
// length is in bytes too: a pattern of the single letter é has length 2.
void OccurrencesWindow::showRow(int row)
{
    const orelode::Concordance* list = model_->list();
    if (stale_ || !list || row < 0 || std::size_t(row) >= list->size() || !source_.show)
        return;
    source_.show(list->offset(std::size_t(row)), pattern_.size());
}

// The shortcut's action isn't disabled along with the Copy button, so this can run with no list or
// no selection and must check both.
void OccurrencesWindow::copyRows()
{
    const orelode::Concordance* list = model_->list();
    if (!list)
        return;
    if (!Rows->hasSelection())
        return;
    std::vector<std::size_t> rows;
    // Both ends belong to the run: a selection from 3 to 5 copies rows 3, 4 and 5, in the order
    // shown.
    for (int r = Rows->firstSelected(); r <= Rows->lastSelected(); ++r)
        rows.push_back(std::size_t(r));
    // The pieces are joined as bytes and decoded once at the end, so a character split between two
    // pieces would still come out whole.
    QByteArray text;
    orelode::writeConcordance(*list, &rows, orelode::TableFormat::Tsv, [&](QByteArrayView piece) { text += piece; });
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

void OccurrencesWindow::exportRows()
{
    if (!model_->list())
        return;
    // `choice->type` indexes this array, so its order must match the file types passed to the
    // dialog below: CSV first, then tab-separated.
    static const orelode::TableFormat formats[] = {orelode::TableFormat::Csv, orelode::TableFormat::Tsv};
    const std::optional<platform::SaveChoice> choice = platform::askSavePath(
        this, QStringLiteral("Export Occurrences"), QStringLiteral("Orelode Occurrences.csv"),
        {{QStringLiteral("CSV (*.csv)"), {QStringLiteral("csv")}},
         {QStringLiteral("Tab-separated values (*.tsv *.txt)"), {QStringLiteral("tsv"), QStringLiteral("txt")}}});
    // The text may have changed while the dialog was open.
    if (!choice || !model_->list())
        return;
    busy([&] {
        orelode::writeWholeFile(
            choice->path,
            [&](const orelode::PutBytes& put) {
                // A null row list stands for all rows, so the selection plays no part in an
                // export.
                orelode::writeConcordance(*model_->list(), nullptr, formats[choice->type], put);
            },
            QStringLiteral("the occurrences"));
    });
}

#include "moc_occurrences_window.cpp"
