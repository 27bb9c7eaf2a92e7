#include "menus/help_print.h"

#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/shared_window.h"
#include "platform/widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The page in points (1/72 inch) on US Letter, the whole sheet addressable.
constexpr qreal kBodyLeft = 36;
constexpr qreal kBodyTop = 36;
constexpr qreal kBodyWidth = 492;
constexpr qreal kBodyHeight = 672; // so the body ends by y 708
constexpr qreal kFooterBaseline = 720;
constexpr qreal kPageNumberLeft = 40;
constexpr qreal kStampLeft = 100;

void setUpPage(QPrinter& printer)
{
    printer.setResolution(72); // one device unit is one point
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
}

QFont bodyFont()
{
    QFont f(QStringLiteral("Courier"), 10);
    f.setStyleHint(QFont::TypeWriter);
    f.setBold(true);
    return f;
}

QFont footerFont()
{
    return platform::sansFont(10, false); // at 72 dpi a pixel is a point
}

// Draws the text page by page. Pages break between lines, never through
// one, and each page draws only its own lines.
class PagePrinter {
public:
    PagePrinter(QPrinter& printer, const QString& stamp)
        : printer_(printer), stamp_(stamp), painter_(&printer)
    {
        painter_.setPen(Qt::black);
    }

    void print(const QString& text)
    {
        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&printer_); // or text comes out a third too large
        doc.setDocumentMargin(0);
        doc.setDefaultFont(bodyFont());
        doc.setPlainText(text);
        doc.setTextWidth(kBodyWidth);

        qreal pageTop = 0; // where this page starts, in the laid-out text
        bool pageHasLines = false;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            const QPointF blockTopLeft = doc.documentLayout()->blockBoundingRect(block).topLeft();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal top = blockTopLeft.y() + line.y();
                if (pageHasLines && top + line.height() - pageTop > kBodyHeight) {
                    newPage(); // more text follows: this page is full
                    pageTop = top;
                }
                line.draw(&painter_, QPointF(kBodyLeft, kBodyTop + blockTopLeft.y() - pageTop));
                pageHasLines = true;
            }
        }
        footer();
    }

private:
    void newPage()
    {
        footer();
        ++page_;
        printer_.newPage();
        platform::yieldToEventLoop();
    }

    void footer()
    {
        painter_.setFont(footerFont());
        painter_.drawText(QPointF(kPageNumberLeft, kFooterBaseline), QStringLiteral("page %1").arg(page_));
        painter_.drawText(QPointF(kStampLeft, kFooterBaseline), stamp_);
    }

    QPrinter& printer_;
    const QString stamp_;
    QPainter painter_;
    int page_ = 1;
};

} // namespace

bool printHelp(QWidget* parent)
{
    QPrinter printer;
    setUpPage(printer);
    const QDateTime now = platform::desktop().now();
    const QString stamp = QLocale().toString(now.time(), QLocale::ShortFormat) + QStringLiteral(", ")
                          + QLocale().toString(now.date(), QLocale::ShortFormat);
    if (platform::desktop().printDialog(parent, printer)) {
        // The text as the Help window holds it, edits included.
        const QWidget* help = platform::sharedWindowNamed(QStringLiteral("Help"));
        PagePrinter(printer, stamp).print(help->findChild<QPlainTextEdit*>(QStringLiteral("TextArea1"))->toPlainText());
    }
    if (QWidget* help = platform::openWindowNamed(QStringLiteral("Help")))
        help->close();
    return true;
}
