#include "mining/window1.h"

#include "mining/count.h"
#include "platform/default_button_keys.h"
#include "platform/line.h"
#include "platform/shared_window.h"
#include "platform/application.h"
#include "platform/widgets.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

const QColor kRed(0xFF, 0x02, 0x14);
const QColor kBlue(0x1A, 0x0A, 0xFF);

// Slot k's row in the two columns of fourteen.
int slotTop(int k)
{
    return 40 + 25 * ((k - 1) % 14);
}

int hitTabIndex(int k)
{
    return k <= 13 ? k + 3 : k == 14 ? 22 : k + 8;
}

} // namespace

Window1* Window1::shared()
{
    return platform::sharedWindow<Window1>();
}

Window1::Window1()
{
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("Orelode"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setFixedSize(kWidth, kHeight);
    setCentralWidget(content_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createControls();
    applyTabOrder();
    connectHandlers();
    new platform::DefaultButtonKeys(this);
}

QPushButton* Window1::button(const char* name, QRect geometry, const QString& caption, int tab)
{
    auto* b = new QPushButton(caption, content_);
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
    auto* l = new QLabel(text, content_);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(align);
    l->setTextFormat(Qt::PlainText);
    l->setAutoFillBackground(true); // opaque: a repaint erases the old text
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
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
    tabIndex_.emplace_back(tab, e);
    return e;
}

QLabel* Window1::hitLabel(int k)
{
    const QByteArray name = "Hit" + QByteArray::number(k);
    QLabel* l = label(name.constData(), {k <= 14 ? 293 : 540, slotTop(k), 50, 20}, {}, kCentre, true, hitTabIndex(k));
    hits[k - 1] = l;
    return l;
}

QLineEdit* Window1::stringField(int k)
{
    const QByteArray name = "String" + QByteArray::number(k);
    QLineEdit* e = field(name.constData(), {k <= 14 ? 357 : 604, slotTop(k), 160, 22}, k + 39);
    strings[k - 1] = e;
    return e;
}

void Window1::createControls()
{
    // In the order of creation: later controls lie above earlier ones.
    StartMining = button("StartMining", {21, 221, 130, 20}, QStringLiteral("Start Mining"), 0);
    Reset = button("Reset", {21, 249, 130, 20}, QStringLiteral("Reset"), 1);
    NoChars = label("NoChars", {147, 306, 120, 20}, {}, kCentre, true, 2);
    StaticText1 = label("StaticText1", {27, 306, 122, 20}, QStringLiteral("Total Characters:"), kLeft, true, 3);
    for (int k = 1; k <= 13; ++k)
        hitLabel(k);
    StaticText30 = label("StaticText30", {299, 8, 41, 20}, QStringLiteral("Hits"), kCentre, true, 17);
    StaticText31 = label("StaticText31", {387, 8, 100, 20}, QStringLiteral("String"), kCentre, true, 18);
    StartAdHoc = button("StartAdHoc", {199, 364, 70, 20}, QStringLiteral("Ad Hoc"), 19);
    AdHocString = field("AdHocString", {20, 363, 161, 22}, 20);
    AdHocHits = label("AdHocHits", {205, 335, 60, 20}, {}, kCentre, true, 21);
    for (int k = 14; k <= 28; ++k)
        hitLabel(k);
    StaticText36 = label("StaticText36", {49, 335, 100, 20}, QStringLiteral("Ad Hoc String"), kCentre, true, 37);
    StaticText37 = label("StaticText37", {545, 8, 41, 20}, QStringLiteral("Hits"), kCentre, true, 38);

    EditField1 = new QPlainTextEdit(content_);
    EditField1->setObjectName(QStringLiteral("EditField1"));
    EditField1->setGeometry(20, 18, 260, 181);
    // The scroll bar is always there so the text's width, and with it every
    // line number of wrapped text, never changes as the text grows.
    EditField1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditField1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditField1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    EditField1->setTabChangesFocus(true);
    {
        QPalette pal = EditField1->palette();
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        // The selection is hidden while the text area lacks the focus.
        pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        EditField1->setPalette(pal);
    }
    tabIndex_.emplace_back(39, EditField1);
    // The red line belongs to the text area and stays put while it scrolls.
    Line1 = new platform::Line(EditField1, 0, 98, 259, 98, kRed);
    Line1->setObjectName(QStringLiteral("Line1"));

    for (int k = 1; k <= kSlots; ++k)
        stringField(k);
    StaticText38 = label("StaticText38", {634, 8, 100, 20}, QStringLiteral("String"), kCentre, true, 68);
    ClearHits = button("ClearHits", {21, 278, 100, 20}, QStringLiteral("Clear Hits"), 69);
    Find = button("Find", {199, 428, 70, 20}, QStringLiteral("Find"), 70);
    FindString = field("FindString", {20, 427, 161, 22}, 71);
    StaticText2 = label("StaticText2", {49, 399, 100, 20}, QStringLiteral("Find String"), kCentre, true, 72);
    FindAgain = button("FindAgain", {286, 428, 100, 20}, QStringLiteral("Find Next"), 73);
    StaticText3 = label("StaticText3", {397, 428, 70, 20}, QStringLiteral("Find Row:"), kRight, true, 74);
    Row = label("Row", {474, 428, 100, 20}, {}, kLeft, true, 75);
    FindCount = label("FindCount", {205, 399, 60, 20}, {}, kCentre, true, 76);
    StaticText4 = label("StaticText4", {577, 428, 52, 20}, QStringLiteral("Char #:"), kRight, true, 77);
    PValue = label("PValue", {636, 429, 100, 20}, {}, kLeft, true, 78);
    Up = button("Up", {157, 221, 130, 20}, QStringLiteral("Fine Scroll Up"), 79);
    Down = button("Down", {157, 249, 130, 20}, QStringLiteral("Fine Scroll Down"), 80);
    StaticText5 = label("StaticText5", {124, 278, 80, 20}, QStringLiteral("Scroll Row:"), kCentre, true, 81);
    CurrentRow = label("CurrentRow", {205, 279, 75, 20}, {}, kCentre, true, 82);
    Line2 = new platform::Line(content_, 20, 396, 764, 396, kBlue);
    Line2->setObjectName(QStringLiteral("Line2"));
    Line3 = new platform::Line(content_, 20, 330, 273, 330, kBlue);
    Line3->setObjectName(QStringLiteral("Line3"));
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
}

void Window1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
}

void Window1::closeEvent(QCloseEvent* event)
{
    Event_Close();
    event->accept();
}

void Window1::Event_Open()
{
    StartMining->setDefault(true);
    StartAdHoc->setDefault(false);
    EditField1->setFocus();
}

void Window1::Event_Close()
{
    platform::quit(0);
}

void Window1::Reset_Action()
{
    EditField1->setPlainText(QString());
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

std::string_view Window1::textUtf8()
{
    // toPlainText() would turn no-break spaces into spaces and change counts;
    // the raw text differs from what was typed only in its paragraph breaks.
    QString raw = EditField1->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text_.assign(raw);
}

void Window1::StartMining_Action()
{
    const std::string_view text = textUtf8();
    NoChars->setText(QString::number(countCodePoints(text)));
    platform::repaintNow(NoChars);
    for (int k = 1; k <= kSlots; ++k) {
        const QString searchString = strings[k - 1]->text();
        std::int64_t count = 0;
        if (!searchString.isEmpty() && searchString != QLatin1String(" "))
            count = countOccurrences(text, pattern_.assign(searchString));
        QLabel* hit = hits[k - 1];
        hit->setText(QString::number(count));
        platform::repaintNow(hit);
    }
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
