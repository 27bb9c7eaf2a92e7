#include "mining/window1.h"

#include "core/count.h"
#include "core/count_many.h"
#include "core/error.h"
#include "core/file_write.h"
#include "core/find.h"
#include "core/results_table.h"
#include "core/search_string_store.h"
#include "core/slots.h"
#include "core/text_import.h"
#include "core/text_pieces.h"
#include "menus/help_print.h"
#include "menus/menu_bar.h"
#include "mining/module1.h"
#include "mining/occurrence_plot.h"
#include "mining/occurrence_source.h"
#include "mining/occurrences_window.h"
#include "platform/application.h"
#include "platform/default_button_keys.h"
#include "platform/desktop.h"
#include "platform/edge_blanks.h"
#include "platform/fitting_label.h"
#include "platform/line.h"
#include "platform/shared_window.h"
#include "platform/widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

const QColor kRed(0xFF, 0x02, 0x14);
// The slot grid: both columns of hit labels and search fields with their headers.
const QRect kSlotGrid(293, 8, 764 - 293, 387 - 8);
constexpr int kRedLineY = 98; // below the text area's top edge
const QRect kTextAreaPlace(20, 18, 260, 181);
// The bar that tells of a changed file ends just above Start Mining.
constexpr int kFileChangedBottom = 218;
const QColor kBlue(0x1A, 0x0A, 0xFF);

// The main window's text area, with room above its text that lets the red
// line fall between two rows (see fitSixLinesAboveRedLine).
class RedLinedTextArea : public platform::TextArea {
public:
    using TextArea::TextArea;

    void setRoomAbove(int pixels)
    {
        setViewportMargins(0, pixels, 0, 0);
        // The room is the text's background, not the window's.
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(pixels > 0);
    }
};

// Slot k's row in the two columns of fourteen.
int slotTop(int k)
{
    return 40 + 25 * ((k - 1) % 14);
}

int hitTabIndex(int k)
{
    return k <= 13 ? k + 3 : k == 14 ? 22 : k + 8;
}

// A search field holds one line: a line break typed or pasted into it
// becomes a space, as the field already shows it. Saved one per line, the
// strings then can never run into each other's lines.
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        for (QChar& c : input) {
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        }
        return Acceptable;
    }
};

// The local file a drag carries, or an empty string.
QString draggedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty() || !mime->urls().first().isLocalFile())
        return {};
    return mime->urls().first().toLocalFile();
}

} // namespace

Window1* Window1::shared()
{
    return platform::sharedWindow<Window1>();
}

Window1* Window1::existing()
{
    return platform::openSharedWindow<Window1>();
}

Window1::Window1()
{
    setObjectName(QStringLiteral("Window1"));
    platform::setMainWindow(this); // closing it ends the program
    setWindowTitle(QStringLiteral("Orelode"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    MenuBar1::shared()->addTo(menuBar());
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setFixedSize(kWidth, kHeight);
    setCentralWidget(content_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createControls();
    applyTabOrder();
    connectHandlers();
    AddMenuHandlers();
    acceptFileDrops();
    defaultButtonKeys_ = new platform::DefaultButtonKeys(this);

    loading_ = new platform::TextLoading(this);
    // Another program's change to the file shows the bar, once however many
    // changes come; never while a load runs, which decides what the text
    // is from (and looks again when it ends).
    fileWatch_ = new platform::FileWatch(this);
    connect(fileWatch_, &platform::FileWatch::changed, this, [this] {
        if (!importing() && !closed_)
            showFileChanged();
    });
    importProgressDelay_ = new QTimer(this);
    importProgressDelay_->setSingleShot(true);
    importProgressDelay_->setInterval(500);
    connect(importProgressDelay_, &QTimer::timeout, this, [this] { showImportProgress(Qt::NonModal); });
    connect(loading_, &platform::TextLoading::progress, this, [this](qint64 done, qint64 total) {
        if (importProgress_ && importProgress_->isVisible())
            importProgress_->setValue(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
    });
    // A large file's first screen shows at once, read-only, while the rest
    // loads; a load that ends without the file brings the text back.
    connect(loading_, &platform::TextLoading::firstScreen, this, [this](const platform::LoadedFile& head) {
        previewEncoding_ = head.text.encoding;
        EditField1->showPreview(head, importPrefix_);
    });
    connect(loading_, &platform::TextLoading::loaded, this, &Window1::imported);
    // A load that ends without its file leaves the text, and the file it
    // came from, as they were: the bar shows again if that file changed.
    connect(loading_, &platform::TextLoading::cancelled, this, [this] {
        importLoaded_ = false;
        EditField1->endPreview();
        importEnded();
        fileWatch_->recheck();
    });
    connect(loading_, &platform::TextLoading::failed, this, [this](const QString& message) {
        importLoaded_ = false;
        EditField1->endPreview();
        importEnded();
        fileWatch_->recheck();
        // The one way every failure reaches the person.
        platform::reportFailures([&] { throw orelode::Error(message); });
    });
}

QPushButton* Window1::button(const char* name, QRect geometry, const QString& caption, int tab)
{
    // A desktop's wider font or a style's wider button margins shrink the
    // caption rather than cut it.
    auto* b = new platform::FittingButton(caption, content_);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    b->setAutoDefault(false);
    // Pressing a button leaves the focus where it was (in the text area, with
    // its selection showing); Tab still reaches every button.
    b->setFocusPolicy(Qt::TabFocus);
    tabIndex_.emplace_back(tab, b);
    return b;
}

QLabel* Window1::label(const char* name, QRect geometry, const QString& text, Qt::Alignment align, bool bold, int tab)
{
    return styleLabel(new platform::FittingLabel(text, content_), name, geometry, align, bold, tab);
}

QLabel* Window1::numberLabel(const char* name, const QString& spokenName, QRect geometry, Qt::Alignment align,
                             int tab)
{
    // A count of a large text can be twelve digits long: the label shrinks
    // its type rather than cut a digit off.
    QLabel* l = styleLabel(new platform::FittingLabel(content_), name, geometry, align, true, tab);
    platform::nameValueLabel(l, spokenName);
    return l;
}

QLabel* Window1::styleLabel(QLabel* l, const char* name, QRect geometry, Qt::Alignment align, bool bold, int tab)
{
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(align);
    l->setTextFormat(Qt::PlainText);
    l->setAutoFillBackground(true); // opaque: a repaint erases the old text
    platform::keepTextColour(l, Qt::black);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    tabIndex_.emplace_back(tab, l);
    return l;
}

QLineEdit* Window1::field(const char* name, QRect geometry, int tab)
{
    auto* e = new QLineEdit(content_);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(geometry);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    e->setPalette(pal);
    e->setMaxLength(std::numeric_limits<int>::max()); // no limit of its own
    platform::showEdgeBlanks(e);
    tabIndex_.emplace_back(tab, e);
    return e;
}

QLabel* Window1::hitLabel(int k)
{
    const QByteArray name = "Hit" + QByteArray::number(k);
    QLabel* l = numberLabel(name.constData(), QStringLiteral("Hits for search string %1").arg(k),
                            {k <= 14 ? 293 : 540, slotTop(k), 50, 20}, kCentre, hitTabIndex(k));
    hits[k - 1] = l;
    return l;
}

QLineEdit* Window1::stringField(int k)
{
    const QByteArray name = "String" + QByteArray::number(k);
    QLineEdit* e = field(name.constData(), {k <= 14 ? 357 : 604, slotTop(k), 160, 22}, k + 39);
    e->setAccessibleName(QStringLiteral("Search string %1").arg(k));
    e->setValidator(new OneLine(e));
    e->installEventFilter(this); // Copy Results in its context menu
    strings[k - 1] = e;
    return e;
}

void Window1::createControls()
{
    // In the order of creation: later controls lie above earlier ones.
    StartMining = button("StartMining", {21, 221, 130, 20}, QStringLiteral("Start Mining"), 0);
    Reset = button("Reset", {21, 249, 130, 20}, QStringLiteral("Reset"), 1);
    NoChars = numberLabel("NoChars", QStringLiteral("Total characters"), {147, 306, 120, 20}, kCentre, 2);
    StaticText1 = label("StaticText1", {27, 306, 122, 20}, QStringLiteral("Total Characters:"), kLeft, true, 3);
    for (int k = 1; k <= 13; ++k)
        hitLabel(k);
    StaticText30 = label("StaticText30", {299, 8, 41, 20}, QStringLiteral("Hits"), kCentre, true, 17);
    StaticText31 = label("StaticText31", {387, 8, 100, 20}, QStringLiteral("String"), kCentre, true, 18);
    StartAdHoc = button("StartAdHoc", {199, 364, 70, 20}, QStringLiteral("Ad Hoc"), 19);
    AdHocString = field("AdHocString", {20, 363, 161, 22}, 20);
    AdHocHits =
        numberLabel("AdHocHits", QStringLiteral("Hits for the ad hoc string"), {205, 335, 60, 20}, kCentre, 21);
    for (int k = 14; k <= 28; ++k)
        hitLabel(k);
    StaticText36 = label("StaticText36", {49, 335, 100, 20}, QStringLiteral("Ad Hoc String"), kCentre, true, 37);
    StaticText36->setBuddy(AdHocString); // its name for screen readers
    StaticText37 = label("StaticText37", {545, 8, 41, 20}, QStringLiteral("Hits"), kCentre, true, 38);

    EditField1 = new RedLinedTextArea(content_);
    EditField1->setObjectName(QStringLiteral("EditField1"));
    EditField1->setAccessibleName(QStringLiteral("Text"));
    EditField1->setGeometry(kTextAreaPlace);
    // It scrolls on past the end until the last line stands at the top, so
    // that Find can bring any line, the last ones too, above the red line.
    EditField1->setScrollsPastEnd(true);
    tabIndex_.emplace_back(39, EditField1);
    // The red line belongs to the text area and stays put while it scrolls;
    // it crosses the whole text area, over the scroll bar too.
    Line1 = new platform::Line(EditField1, 0, kRedLineY, EditField1->width() - 1, kRedLineY, kRed);
    Line1->stayOnTop();
    fitSixLinesAboveRedLine();
    Line1->setObjectName(QStringLiteral("Line1"));
    createFileChangedBar();

    for (int k = 1; k <= kSlots; ++k)
        stringField(k);
    StaticText38 = label("StaticText38", {634, 8, 100, 20}, QStringLiteral("String"), kCentre, true, 68);
    ClearHits = button("ClearHits", {21, 278, 100, 20}, QStringLiteral("Clear Hits"), 69);
    Find = button("Find", {199, 428, 70, 20}, QStringLiteral("Find"), 70);
    FindString = field("FindString", {20, 427, 161, 22}, 71);
    StaticText2 = label("StaticText2", {49, 399, 100, 20}, QStringLiteral("Find String"), kCentre, true, 72);
    StaticText2->setBuddy(FindString);
    FindAgain = button("FindAgain", {286, 428, 100, 20}, QStringLiteral("Find Next"), 73);
    StaticText3 = label("StaticText3", {397, 428, 70, 20}, QStringLiteral("Find Row:"), kRight, true, 74);
    Row = numberLabel("Row", QStringLiteral("Find row"), {474, 428, 100, 20}, kLeft, 75);
    FindCount = numberLabel("FindCount", QStringLiteral("Occurrences found"), {205, 399, 60, 20}, kCentre, 76);
    StaticText4 = label("StaticText4", {577, 428, 52, 20}, QStringLiteral("Char #:"), kRight, true, 77);
    PValue = numberLabel("PValue", QStringLiteral("Character number"), {636, 429, 100, 20}, kLeft, 78);
    Up = button("Up", {157, 221, 130, 20}, QStringLiteral("Fine Scroll Up"), 79);
    Down = button("Down", {157, 249, 130, 20}, QStringLiteral("Fine Scroll Down"), 80);
    StaticText5 = label("StaticText5", {124, 278, 80, 20}, QStringLiteral("Scroll Row:"), kCentre, true, 81);
    CurrentRow = numberLabel("CurrentRow", QStringLiteral("Scroll row"), {205, 279, 75, 20}, kCentre, 82);
    Line2 = new platform::Line(content_, 20, 396, 764, 396, kBlue);
    Line2->setObjectName(QStringLiteral("Line2"));
    Line3 = new platform::Line(content_, 20, 330, 273, 330, kBlue);
    Line3->setObjectName(QStringLiteral("Line3"));
}

void Window1::fitSixLinesAboveRedLine()
{
    // Find brings an occurrence to the sixth visible line and the red line
    // marks it, so six lines must stand above the red line, at the top of the
    // text (below the text's margin) as well as scrolled. The text area takes
    // the largest size that lets them.
    const int redLine = kRedLineY - EditField1->frameWidth(); // in the text's coordinates
    const int margin = platform::TextArea::kMargin;
    for (int pixels = 40; pixels >= 6; --pixels) {
        QFont f = EditField1->font();
        f.setPixelSize(pixels);
        if (margin + 6 * QFontMetrics(f).height() <= redLine) {
            EditField1->setFont(f);
            break;
        }
    }
    // Rows of whole pixels seldom end on the red line: room above the text
    // brings the seventh row's top onto it. That top pixel row, which letters
    // barely reach, is all the line covers; anywhere lower it would cut off
    // accents and the tops of tall letters.
    static_cast<RedLinedTextArea*>(EditField1)
        ->setRoomAbove(std::max(0, redLine - margin - 6 * EditField1->rowHeight()));
}

void Window1::createFileChangedBar()
{
    // Below the text, so that it covers none of it, in the colours of the
    // desktop's notes: it reads on a light scheme and on a dark one.
    FileChanged = new QFrame(content_);
    FileChanged->setObjectName(QStringLiteral("FileChanged"));
    FileChanged->setFrameShape(QFrame::StyledPanel);
    FileChanged->setBackgroundRole(QPalette::ToolTipBase);
    FileChanged->setAutoFillBackground(true);
    FileChanged->setAccessibleName(QStringLiteral("The file changed on disk"));
    // A larger desktop font draws a caption that would be cut smaller.
    FileChangedNote = new platform::FittingLabel(QStringLiteral("The file changed on disk"), FileChanged);
    FileChangedNote->setObjectName(QStringLiteral("FileChangedNote"));
    FileChangedNote->setTextFormat(Qt::PlainText);
    FileChangedNote->setForegroundRole(QPalette::ToolTipText);
    QFont bold = FileChangedNote->font();
    bold.setBold(true);
    FileChangedNote->setFont(bold);
    ReloadFile = new platform::FittingButton(QStringLiteral("&Reload"), FileChanged);
    ReloadFile->setObjectName(QStringLiteral("ReloadFile"));
    KeepText = new platform::FittingButton(QStringLiteral("&Keep This Text"), FileChanged);
    KeepText->setObjectName(QStringLiteral("KeepText"));
    for (QPushButton* b : {ReloadFile, KeepText}) {
        // As the window's other buttons, a click leaves the focus where it
        // was; Tab reaches them after the text area, and Return or Space
        // presses the one that has the focus.
        b->setFocusPolicy(Qt::TabFocus);
        b->setAutoDefault(true);
        tabIndex_.emplace_back(39, b);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch();
    buttons->addWidget(ReloadFile);
    buttons->addWidget(KeepText);
    auto* rows = new QVBoxLayout(FileChanged);
    rows->setContentsMargins(4, 3, 4, 3);
    rows->setSpacing(2);
    rows->addWidget(FileChangedNote);
    rows->addLayout(buttons);
    connect(ReloadFile, &QPushButton::clicked, this, &Window1::ReloadFile_Action);
    connect(KeepText, &QPushButton::clicked, this, &Window1::KeepText_Action);
    FileChanged->installEventFilter(this);
    FileChanged->hide();
}

void Window1::placeFileChanged()
{
    if (FileChanged->isHidden()) {
        EditField1->setGeometry(kTextAreaPlace);
        return;
    }
    // The text area keeps its top, so the red line and the six lines above
    // it stay where they are, and keeps some rows below the red line.
    const int width = kTextAreaPlace.width();
    const int wanted = FileChanged->sizeHint().height();
    const int lowestTop = kTextAreaPlace.top() + kRedLineY + 2 * EditField1->rowHeight() + 2;
    const int top = std::max(lowestTop, kFileChangedBottom - wanted);
    FileChanged->setGeometry(kTextAreaPlace.left(), top, width, kFileChangedBottom - top);
    EditField1->setGeometry(kTextAreaPlace.left(), kTextAreaPlace.top(), width, top - 2 - kTextAreaPlace.top());
}

void Window1::showFileChanged()
{
    if (!FileChanged->isHidden())
        return; // one bar for any number of changes
    FileChanged->show();
    placeFileChanged();
    QAccessibleEvent shown(FileChangedNote, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

void Window1::hideFileChanged()
{
    if (FileChanged->isHidden())
        return;
    const bool hadFocus = FileChanged->isAncestorOf(QApplication::focusWidget());
    FileChanged->hide();
    placeFileChanged();
    if (hadFocus)
        EditField1->setFocus(Qt::OtherFocusReason);
}

void Window1::ReloadFile_Action()
{
    const QString path = fileWatch_->path();
    hideFileChanged();
    if (!path.isEmpty())
        platform::reportFailures([&] { importTextFile(path); });
}

void Window1::KeepText_Action()
{
    fileWatch_->accept();
    hideFileChanged();
}

void Window1::applyTabOrder()
{
    std::stable_sort(tabIndex_.begin(), tabIndex_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = nullptr;
    for (const auto& entry : tabIndex_) {
        QWidget* w = entry.second;
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    tabIndex_.clear();
    tabIndex_.shrink_to_fit();
}

void Window1::connectHandlers()
{
    connect(StartMining, &QPushButton::clicked, this, &Window1::StartMining_Action);
    connect(Reset, &QPushButton::clicked, this, &Window1::Reset_Action);
    connect(ClearHits, &QPushButton::clicked, this, &Window1::ClearHits_Action);
    connect(StartAdHoc, &QPushButton::clicked, this, &Window1::StartAdHoc_Action);
    connect(AdHocString, &QLineEdit::textChanged, this, &Window1::AdHocString_TextChange);
    connect(Find, &QPushButton::clicked, this, &Window1::Find_Action);
    connect(FindString, &QLineEdit::textChanged, this, &Window1::FindString_TextChange);
    connect(FindAgain, &QPushButton::clicked, this, &Window1::FindAgain_Action);
    connect(Up, &QPushButton::clicked, this, &Window1::Up_Action);
    connect(Down, &QPushButton::clicked, this, &Window1::Down_Action);

    // Keys people know from other programs, beside the menus' own (F3,
    // Shift+F3, F1): Ctrl+F goes to the Find String with its text selected,
    // Ctrl+G finds the next occurrence as the button does and Ctrl+Shift+G
    // the previous one.
    auto onKeys = [this](std::initializer_list<QKeySequence> keys, const std::function<void()>& act) {
        for (const QKeySequence& key : keys)
            connect(new QShortcut(key, this), &QShortcut::activated, this, act);
    };
    onKeys({QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] {
        FindString->setFocus(Qt::ShortcutFocusReason);
        FindString->selectAll();
    });
    onKeys({QKeySequence(Qt::CTRL | Qt::Key_G)}, [this] { FindAgain->click(); });
    onKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)}, [this] { FindPrevious_Action(); });
}

void Window1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!opened_) {
        opened_ = true;
        platform::reportFailures([this] { Event_Open(); });
    }
}

void Window1::closeEvent(QCloseEvent* event)
{
    if (textWait_) {
        // A command waits for a file in a loop of its own: it gives up, and
        // the window closes once that loop has ended, not from inside it.
        event->ignore();
        closeAfterWait_ = true;
        textWait_->quit();
        return;
    }
    if (Event_Close())
        event->accept();
    else
        event->ignore();
}

void Window1::Event_Open()
{
    StartMining->setDefault(true);
    StartAdHoc->setDefault(false);
    EditField1->setFocus();
    getPlistSimple();
}

bool Window1::Event_Close()
{
    if (!saveBeforeClosing())
        return false;
    loading_->stop(); // the file still loading is not wanted any more
    fileWatch_->stop();
    closed_ = true;
    platform::quit(0);
    return true;
}

bool Window1::saveBeforeClosing()
{
    // A second request to close while the first one asks (a signal, say)
    // leaves the answer to the person.
    if (closing_)
        return false;
    closing_ = true;
    struct Done {
        bool& closing;
        ~Done() { closing = false; }
    } done{closing_};
    switch (askBeforeReplacing()) {
    case Replacing::Cancel:
        return false;
    case Replacing::No:
        return true;
    case Replacing::Yes:
        break;
    }
    // The old file survives a failed save; the person decides whether the
    // strings typed since may go.
    try {
        savePlistSimple();
        return true;
    } catch (const orelode::Error& e) {
        platform::MessageDialog question;
        question.title = QStringLiteral("Orelode");
        question.message = tr("The search strings could not be saved.");
        question.explanation = tr("%1\n\nQuit without saving them? The strings saved before are kept.").arg(e.message());
        question.actionCaption = tr("Quit Without Saving");
        question.cancelCaption = tr("Cancel");
        return platform::desktop().messageDialog(this, question) == platform::DialogButton::Action;
    }
}

Window1::Replacing Window1::askBeforeReplacing()
{
    // The file's own strings were never shown: nothing typed, nothing to
    // save over them.
    if (!storeUnread_.isEmpty()
        && std::all_of(strings.begin(), strings.end(), [](QLineEdit* s) { return s->text().isEmpty(); }))
        return Replacing::No;
    // Replace is offered only where it can be done: saving over a file that
    // cannot be replaced (a named pipe, a read-only file) says why and
    // offers to quit without saving.
    try {
        if (orelode::whyNotReplaceable(orelode::SearchStringStore::path()))
            return Replacing::Yes;
    } catch (const orelode::Error&) {
        return Replacing::Yes; // no settings folder: saving says so
    }
    platform::MessageDialog question;
    question.title = QStringLiteral("Orelode");
    question.actionCaption = tr("Replace");
    question.cancelCaption = tr("Cancel");
    if (!storeUnread_.isEmpty()) {
        question.message = tr("The saved search strings could not be read when Orelode started.");
        question.explanation = tr("%1\n\nReplace that file with the search strings in the window? The strings it "
                                  "holds are then lost.")
                                   .arg(storeUnread_);
        question.alternateCaption = tr("Quit Without Saving");
    } else {
        if (!storeHead_)
            return Replacing::Yes;
        QString path;
        try {
            path = orelode::SearchStringStore::path();
            if (orelode::SearchStringStore::readHead(path) == *storeHead_)
                return Replacing::Yes;
        } catch (const orelode::Error&) {
            return Replacing::Yes; // gone, or unreadable now: saving says what goes wrong
        }
        question.message = tr("Another program changed the saved search strings.");
        question.explanation =
            tr("\"%1\" was changed after Orelode read it, so the strings it holds now differ from the ones "
               "Orelode loaded.\n\nReplace them with the search strings in the window, or keep the file's "
               "strings and quit?")
                .arg(QDir::toNativeSeparators(path));
        question.alternateCaption = tr("Keep the File's Strings");
    }
    switch (platform::desktop().messageDialog(this, question)) {
    case platform::DialogButton::Action:
        return Replacing::Yes;
    case platform::DialogButton::Alternate:
        return Replacing::No;
    case platform::DialogButton::Cancel:
        break;
    }
    return Replacing::Cancel;
}

void Window1::AddMenuHandlers()
{
    menuHandlers().add(QStringLiteral("FilePrintHelp"), [this] { return _FilePrintHelp_Action(); });
    menuHandlers().add(QStringLiteral("EditFindNext"), [this] { return FindAgain->click(), true; });
    menuHandlers().add(QStringLiteral("EditFindPrevious"), [this] { return FindPrevious_Action(), true; });
}

bool Window1::_FilePrintHelp_Action()
{
    return printHelp(this);
}

void Window1::getPlistSimple()
{
    const QString path = orelode::SearchStringStore::path();
    try {
        if (!QFileInfo::exists(path))
            orelode::SearchStringStore::writePlaceholders(path, platform::yieldToEventLoop);
        storeHead_ = orelode::SearchStringStore::readHead(path);
    } catch (const orelode::Error& e) {
        storeUnread_ = e.message();
        throw orelode::Error(tr("%1 The search fields start empty, and Orelode asks before it replaces the file "
                                "when it quits.")
                                 .arg(e.message()));
    }
    storeUnread_.clear();
    storeLines_ = orelode::SearchStringStore::parseLines(*storeHead_);
    storeShown_.clear();
    for (int k = 0; k < kSlots; ++k) {
        strings[k]->setText(storeLines_[k].text);
        storeShown_ << strings[k]->text(); // as the field holds it: a CR became a space
    }
}

void Window1::savePlistSimple()
{
    QList<orelode::SearchStringStore::Line> lines;
    for (int k = 0; k < kSlots; ++k) {
        const QString text = strings[k]->text();
        const bool untouched = k < storeLines_.size() && text == storeShown_[k];
        lines.append({text, untouched ? storeLines_[k].bytes : std::nullopt});
    }
    // Lines after the 28th stay as the file holds them; a file that could
    // not be read is replaced whole, as the person was told when asked.
    using orelode::SearchStringStore::Rest;
    orelode::SearchStringStore::write(orelode::SearchStringStore::path(), lines,
                                      storeUnread_.isEmpty() ? Rest::Keep : Rest::Drop);
    storeHead_ = orelode::SearchStringStore::format(lines);
    storeUnread_.clear();
}

void Window1::getTextFile()
{
    // A "Documents" folder at the top of the start-up volume, as the
    // program has always looked first; else the person's own.
    QString folder = QDir(QDir::rootPath()).filePath(QStringLiteral("Documents"));
    if (!QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const std::optional<QString> chosen =
        platform::desktop().openFileName(this, QStringLiteral("Select a Text file"), folder);
    importTextFile(chosen.value_or(QString()));
}

void Window1::importTextFile(const QString& path)
{
    // Five empty lines first: the file's first line then stands just above
    // the red line, and Find's rows count the file's own lines.
    std::string prefix;
    const QPointer<Window1> self(this);
    for (int i = 0; i < 5; ++i) {
        prefix += '\n';
        platform::yieldToEventLoop();
        // Closed meanwhile (Quit, a signal): there is nothing to load into.
        if (!self || closed_)
            return;
    }
    if (path.isEmpty()) {
        // Counted over the text's pieces: an edited text is not put together.
        const orelode::TextDocument& text = EditField1->document();
        orelode::CharacterMark mark;
        NoChars->setText(QString::number(orelode::charactersBefore(text, text.size(), mark)));
        return;
    }
    // The file loads on a thread of its own: the window goes on answering,
    // and shows progress with Cancel when the load takes a while. The text
    // area keeps its text until the file's is in.
    importPrefix_ = std::move(prefix);
    // What the file is before it is read: a change from here on shows.
    hideFileChanged();
    importPath_ = path;
    importIdentity_ = platform::FileIdentity::of(path);
    loading_->start(path, EditField1->wrapSettings());
    importProgressDelay_->start();
}

void Window1::imported(const platform::LoadedFile& file)
{
    // Where the person scrolled in the first screen stays in view: its rows
    // are the whole file's, unless the file turned out not to be UTF-8.
    const bool sameRows = EditField1->previewing() && file.text.encoding == previewEncoding_;
    const std::uint64_t top = EditField1->scrollPosition();
    EditField1->setText(file, importPrefix_);
    if (sameRows)
        EditField1->setScrollPosition(std::int64_t(top));
    NoChars->setText(QString::number(file.text.characters + orelode::countCodePoints(importPrefix_)));
    fileWatch_->watch(importPath_, importIdentity_);
    importLoaded_ = true;
    importEnded();
}

void Window1::importEnded()
{
    importProgressDelay_->stop();
    if (importProgress_) {
        importProgress_->hide();
        importProgress_->setWindowModality(Qt::NonModal);
    }
}

void Window1::showImportProgress(Qt::WindowModality modality)
{
    if (!importProgress_) {
        importProgress_ = platform::progressWindow(this, "ImportProgress", QStringLiteral("Opening the file\u2026"));
        connect(importProgress_, &QProgressDialog::canceled, loading_, &platform::TextLoading::cancel);
        // Quit's shortcut works with the progress in front too: while it
        // is modal, the window's own menus take no keys.
        for (QAction* menu : menuBar()->actions()) {
            for (QAction* item : menu->menu() ? menu->menu()->actions() : QList<QAction*>()) {
                if (item->menuRole() == QAction::QuitRole)
                    importProgress_->addAction(item);
            }
        }
    }
    platform::showProgress(importProgress_, modality);
}

bool Window1::waitForText()
{
    if (importing()) {
        importLoaded_ = false;
        showImportProgress(Qt::WindowModal);
        QEventLoop wait;
        connect(loading_, &platform::TextLoading::loaded, &wait, &QEventLoop::quit);
        connect(loading_, &platform::TextLoading::failed, &wait, &QEventLoop::quit);
        connect(loading_, &platform::TextLoading::cancelled, &wait, &QEventLoop::quit);
        textWait_ = &wait;
        wait.exec();
        textWait_ = nullptr;
        if (closeAfterWait_) {
            // Asked to close meanwhile (Quit, a signal): the command is
            // dropped, and the window closes as it would have at once.
            closeAfterWait_ = false;
            showImportProgress(Qt::NonModal);
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
            return false;
        }
        if (!importLoaded_)
            return false;
    }
    return EditField1->waitForPaste();
}

void Window1::acceptFileDrops()
{
    // A file dropped on the window or on its text area is loaded as File >
    // Open loads it; the search fields keep their own drops of text.
    setAcceptDrops(true);
    installEventFilter(this);
    EditField1->viewport()->installEventFilter(this);
    content_->installEventFilter(this); // the slot grid's context menu
}

void Window1::showResultsMenu(QMenu* menu, const QPoint& globalPosition, int slot)
{
    if (!menu->isEmpty())
        menu->addSeparator();
    const auto inUse = [this](int k) { return !orelode::slotPattern(strings[k]->text().toStdString()).empty(); };
    QAction* list = menu->addAction(QStringLiteral("Show Occurrences"));
    list->setObjectName(QStringLiteral("ShowOccurrences"));
    list->setEnabled(slot >= 0 && inUse(slot));
    connect(list, &QAction::triggered, this, [this, slot] { platform::reportFailures([&] { showOccurrences(slot); }); });
    QAction* plot = menu->addAction(QStringLiteral("Plot Occurrences"));
    plot->setObjectName(QStringLiteral("PlotOccurrences"));
    bool any = false;
    for (int k = 0; k < kSlots; ++k)
        any = any || inUse(k);
    plot->setEnabled(any);
    connect(plot, &QAction::triggered, this, [this] { platform::reportFailures([&] { plotOccurrences(); }); });
    menu->addSeparator();
    QAction* copy = menu->addAction(QStringLiteral("Copy Results"));
    copy->setObjectName(QStringLiteral("CopyResults"));
    connect(copy, &QAction::triggered, this, &Window1::copyResults);
    QAction* save = menu->addAction(QStringLiteral("Export Results\u2026"));
    save->setObjectName(QStringLiteral("ExportResults"));
    connect(save, &QAction::triggered, this, [this] { platform::reportFailures([this] { exportResults(); }); });
    menu->exec(globalPosition);
}

orelode::ResultsTable Window1::resultsTable() const
{
    // The labels' counts as they stand: a slot not counted yet has none.
    auto shown = [](const QLabel* label) -> std::optional<std::int64_t> {
        bool ok = false;
        const qint64 n = label->text().toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(n) : std::nullopt;
    };
    orelode::ResultsTable table;
    table.slotHeading = "Slot";
    table.stringHeading = "String";
    table.columns = {"Hits"};
    for (int k = 0; k < kSlots; ++k)
        table.rows.push_back({strings[k]->text().toStdString(), {shown(hits[k])}});
    table.total = orelode::ResultsTable::Row{"Total Characters", {shown(NoChars)}};
    return table;
}

void Window1::copyResults()
{
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(orelode::formatResults(resultsTable(), orelode::TableFormat::Tsv)));
}

void Window1::exportResults()
{
    static const orelode::TableFormat formats[] = {orelode::TableFormat::Csv, orelode::TableFormat::Tsv,
                                                   orelode::TableFormat::Json};
    const std::optional<platform::SaveChoice> choice = platform::askSavePath(
        this, QStringLiteral("Export Results"), QStringLiteral("Orelode Results.csv"),
        {{QStringLiteral("CSV (*.csv)"), {QStringLiteral("csv")}},
         {QStringLiteral("Tab-separated values (*.tsv *.txt)"), {QStringLiteral("tsv"), QStringLiteral("txt")}},
         {QStringLiteral("JSON (*.json)"), {QStringLiteral("json")}}});
    if (!choice)
        return;
    orelode::writeWholeFile(choice->path, orelode::formatResults(resultsTable(), formats[choice->type]),
                            QStringLiteral("the results"));
}

bool Window1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == content_ && type == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (kSlotGrid.contains(menuEvent->pos())) {
            // A hit label passes its menu event on to here.
            int slot = -1;
            for (int k = 0; k < kSlots; ++k)
                if (hits[k]->geometry().contains(menuEvent->pos()))
                    slot = k;
            QMenu menu(this);
            showResultsMenu(&menu, menuEvent->globalPos(), slot);
            return true;
        }
    }
    if (type == QEvent::ContextMenu) {
        if (auto* field = qobject_cast<QLineEdit*>(watched); field && std::find(strings.begin(), strings.end(), field) != strings.end()) {
            const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
            showResultsMenu(menu.get(), static_cast<QContextMenuEvent*>(event)->globalPos(),
                            int(std::find(strings.begin(), strings.end(), field) - strings.begin()));
            return true;
        }
    }
    if ((watched == this || watched == EditField1->viewport())
        && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QString file = draggedFile(drop->mimeData());
        if (!file.isEmpty()) {
            drop->acceptProposedAction();
            if (type == QEvent::Drop)
                platform::reportFailures([&] { importTextFile(file); });
            return true;
        }
    }
    if (watched == FileChanged
        && (type == QEvent::LayoutRequest || type == QEvent::FontChange || type == QEvent::StyleChange))
        placeFileChanged(); // a larger font needs a taller bar
    return QMainWindow::eventFilter(watched, event);
}

void Window1::Reset_Action()
{
    // A file still loading would fill the text area again.
    loading_->cancel();
    // The text comes from no file any more.
    fileWatch_->stop();
    hideFileChanged();
    // Undo brings the text back, a loaded file's bytes uncopied.
    EditField1->eraseAll();
    NoChars->setText(QString());
    AdHocString->setText(QString());
    FindString->setText(QString());
    Row->setText(QString());
    FindCount->setText(QString());
    PValue->setText(QString());
    CurrentRow->setText(QString());
    resetHits();
    EditField1->setFocus();
    StartAdHoc->setDefault(false);
    Find->setDefault(false);
    FindAgain->setDefault(false);
    StartMining->setDefault(true);
}

void Window1::StartMining_Action()
{
    if (!waitForText())
        return;
    std::vector<std::string> slotStrings;
    for (QLineEdit* s : strings)
        slotStrings.push_back(s->text().toStdString());
    // The text read where its pieces lie, nothing copied. The total shows
    // first, then each label its count as soon as the count is known.
    orelode::countSlots(
        orelode::TextPieces::of(EditField1->document()), slotStrings,
        [this](std::size_t k, std::int64_t count) {
            hits[k]->setText(QString::number(count));
            platform::repaintNow(hits[k]);
        },
        [this](std::uint64_t characters) {
            NoChars->setText(QString::number(characters));
            platform::repaintNow(NoChars);
        });
}

void Window1::ClearHits_Action()
{
    resetHits();
}

void Window1::resetHits()
{
    for (QLabel* hit : hits)
        hit->setText(QString());
    AdHocHits->setText(QString());
}

void Window1::StartAdHoc_Action()
{
    if (!waitForText())
        return;
    const QString adHoc = AdHocString->text();
    const std::vector<std::int64_t> count =
        orelode::countMany(orelode::TextPieces::of(EditField1->document()), {std::string(pattern_.assign(adHoc))});
    AdHocHits->setText(QString::number(count.front()));
    platform::repaintNow(AdHocHits);
    StartAdHoc->setDefault(false);
}

void Window1::AdHocString_TextChange()
{
    StartMining->setDefault(false);
    Find->setDefault(false);
    FindAgain->setDefault(false);
    StartAdHoc->setDefault(true);
}

qint64 Window1::searchFromQ()
{
    const orelode::TextDocument& text = *Module1.V;
    const std::uint64_t from = orelode::byteOfCharacter(text, std::uint64_t(std::max<qint64>(Module1.Q, 1) - 1), Module1.mark);
    // The characters before the occurrence are counted as it is searched for.
    const std::optional<std::uint64_t> hit = orelode::findCaseInsensitive(text, Module1.W.toStdString(), from, Module1.mark);
    if (!hit)
        return 0;
    hitByte_ = *hit;
    return qint64(orelode::charactersBefore(text, *hit, Module1.mark)) + 1;
}

qint64 Window1::searchBeforeQ()
{
    // Q - 1 is the occurrence shown; none lies before the first character.
    if (Module1.Q <= 1)
        return 0;
    const orelode::TextDocument& text = *Module1.V;
    const std::uint64_t shown = orelode::byteOfCharacter(text, std::uint64_t(Module1.Q - 2), Module1.mark);
    const std::optional<std::uint64_t> hit = orelode::findLastCaseInsensitive(text, Module1.W.toStdString(), shown);
    if (!hit)
        return 0;
    hitByte_ = *hit;
    return qint64(orelode::charactersBefore(text, *hit, Module1.mark)) + 1;
}

void Window1::Find_Action()
{
    if (!waitForText())
        return;
    Module1.Q = 1;
    Module1.N = 0;
    Module1.V = &EditField1->document();
    Module1.W = FindString->text();
    Module1.P = searchFromQ();
    PValue->setText(QString::number(Module1.P));
    if (Module1.P == 0) {
        Find->setDefault(false);
        FindAgain->setDefault(false);
        StartMining->setDefault(true);
        FindCount->setText(QStringLiteral("0"));
        return;
    }
    Module1.Q = Module1.P + 1;
    scrollToOccurrence();
    StartMining->setDefault(false);
    Find->setDefault(false);
    Module1.N = 1;
    FindCount->setText(QStringLiteral("1"));
    selectOccurrence(findStringEnd());
}

void Window1::FindAgain_Action()
{
    stepToOccurrence(&Window1::searchFromQ, 1);
}

void Window1::FindPrevious_Action()
{
    stepToOccurrence(&Window1::searchBeforeQ, -1);
}

void Window1::stepToOccurrence(qint64 (Window1::*search)(), int step)
{
    if (!waitForText())
        return;
    Module1.V = &EditField1->document();
    Module1.W = FindString->text();
    Module1.P = (this->*search)();
    if (Module1.P == 0) {
        // Past the last occurrence, or before the first, it stays where it is.
        FindAgain->setDefault(false);
        StartMining->setDefault(false);
        Find->setDefault(true);
        return;
    }
    // Going back, the occurrence before the one shown has the number before
    // its own (never below 1, should the number shown not count from the top).
    showFoundOccurrence(std::max<qint64>(Module1.N + step, 1));
}

void Window1::showFoundOccurrence(qint64 n)
{
    // Q follows the occurrence shown, so Find Next goes on after it and Find
    // Previous goes back before it, whichever found it.
    Module1.Q = Module1.P + 1;
    scrollToOccurrence();
    repaint();
    StartMining->setDefault(false);
    Find->setDefault(false);
    Module1.N = n;
    FindCount->setText(QString::number(Module1.N));
    PValue->setText(QString::number(Module1.P));
    selectOccurrence(findStringEnd());
}

void Window1::FindString_TextChange()
{
    EditField1->setFindHighlight(FindString->text());
    FindCount->setText(QString());
    StartMining->setDefault(false);
    FindAgain->setDefault(false);
    StartAdHoc->setDefault(false);
    Find->setDefault(true);
}

void Window1::scrollToOccurrence()
{
    // The line of the occurrence's first character goes to the sixth
    // visible line, just above the red line.
    // The row is asked for character offset P, as the text area numbers
    // characters from 0: the character after the occurrence's first.
    const std::uint64_t offset = orelode::byteOfCharacter(*Module1.V, std::uint64_t(Module1.P), Module1.mark);
    const auto line = std::int64_t(EditField1->rowAt(offset));
    EditField1->setScrollPosition(line - 5);
    Row->setText(QString::number(EditField1->scrollPosition() + 1));
    CurrentRow->setText(QString::number(EditField1->scrollPosition() + 1));
}

std::uint64_t Window1::findStringEnd()
{
    // As long as the find string in characters.
    return orelode::byteOfCharacter(*Module1.V, std::uint64_t(Module1.P - 1 + orelode::countCodePoints(Module1.W)),
                                    Module1.mark);
}

void Window1::selectOccurrence(std::uint64_t end)
{
    EditField1->setFocus();
    // The insertion point at the start: the text area has no reason to
    // scroll away from the line just brought into view.
    EditField1->setSelection(end, hitByte_);
    // Return steps on (or does nothing) rather than replace the occurrence.
    defaultButtonKeys_->passReturnFrom(EditField1);
}

void Window1::showOccurrence(std::uint64_t offset, std::uint64_t length)
{
    const orelode::TextDocument& text = EditField1->document();
    if (offset >= text.size())
        return;
    Module1.V = &text;
    hitByte_ = offset;
    Module1.P = qint64(orelode::charactersBefore(text, offset, Module1.mark)) + 1;
    Module1.Q = Module1.P + 1;
    scrollToOccurrence();
    PValue->setText(QString::number(Module1.P));
    StartMining->setDefault(false);
    Find->setDefault(false);
    // The window that asked keeps the keyboard, to go on from row to row.
    selectOccurrence(std::min(offset + length, text.size()));
}

std::optional<OccurrenceSource> Window1::occurrenceSource()
{
    if (!waitForText())
        return std::nullopt;
    OccurrenceSource source;
    source.text = orelode::TextPieces::of(EditField1->document());
    source.area = EditField1;
    QPointer<Window1> self(this);
    source.show = [self](std::uint64_t offset, std::uint64_t length) {
        if (self)
            self->showOccurrence(offset, length);
    };
    source.refresh = [self]() -> std::optional<orelode::TextPieces> {
        if (!self || !self->waitForText())
            return std::nullopt;
        return orelode::TextPieces::of(self->EditField1->document());
    };
    return source;
}

void Window1::showOccurrences(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    const std::string pattern(orelode::slotPattern(strings[slot]->text().toStdString()));
    if (pattern.empty())
        return;
    std::optional<OccurrenceSource> source = occurrenceSource();
    if (!source)
        return;
    auto* window = new OccurrencesWindow(std::move(*source), slot + 1, pattern, this);
    window->show();
    window->raise();
    window->activateWindow();
}

void Window1::plotOccurrences()
{
    std::vector<PlotString> plotted;
    for (int k = 0; k < kSlots; ++k) {
        const std::string pattern(orelode::slotPattern(strings[k]->text().toStdString()));
        if (!pattern.empty())
            plotted.push_back({k + 1, pattern});
    }
    if (plotted.empty())
        return;
    std::optional<OccurrenceSource> source = occurrenceSource();
    if (!source)
        return;
    auto* window = new OccurrencePlot(std::move(*source), std::move(plotted), this);
    window->show();
    window->raise();
    window->activateWindow();
}

void Window1::Up_Action()
{
    auto s = std::int64_t(EditField1->scrollPosition());
    if (s != 0) {
        s -= 1;
        EditField1->setScrollPosition(s);
    }
    CurrentRow->setText(QString::number(s + 1));
}

void Window1::Down_Action()
{
    const auto s = std::int64_t(EditField1->scrollPosition());
    EditField1->setScrollPosition(s + 1);
    CurrentRow->setText(QString::number(s + 2));
}

#include "moc_window1.cpp"
