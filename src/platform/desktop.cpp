#include "platform/desktop.h"

#include "build_config.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace platform {
namespace {

// QMessageBox interprets its texts as rich text when they look like markup;
// the informative text ignores setTextFormat in Qt 6.4. Outside text (file
// names, error reasons, manifest values) must show as typed, so it is escaped.
QString plain(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

class QtDesktop final : public Desktop {
public:
    void messageBox(QWidget* parent, const QString& text) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(QApplication::applicationDisplayName());
        box.setTextFormat(Qt::RichText);
        box.setText(plain(text));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }

    DialogButton messageDialog(QWidget* parent, const MessageDialog& d) override
    {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(d.title);
        box.setTextFormat(Qt::RichText);
        box.setText(plain(d.message));
        if (!d.explanation.isEmpty())
            box.setInformativeText(plain(d.explanation));
        QPushButton* action = d.actionCaption.isEmpty() ? box.addButton(QMessageBox::Ok)
                                                        : box.addButton(d.actionCaption, QMessageBox::AcceptRole);
        QPushButton* cancel = d.cancelCaption.isEmpty() ? box.addButton(QMessageBox::Cancel)
                                                        : box.addButton(d.cancelCaption, QMessageBox::RejectRole);
        QPushButton* alternate = d.alternateCaption.isEmpty()
                                     ? nullptr
                                     : box.addButton(d.alternateCaption, QMessageBox::ActionRole);
        box.setDefaultButton(action);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == action)
            return DialogButton::Action;
        if (alternate && box.clickedButton() == alternate)
            return DialogButton::Alternate;
        return DialogButton::Cancel;
    }

    std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& folder) override
    {
        const QString file = QFileDialog::getOpenFileName(parent, title, folder);
        if (file.isEmpty())
            return std::nullopt;
        return file;
    }

    bool printDialog(QWidget* parent, QPrinter& printer) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    void beep() override { QApplication::beep(); }

    QDateTime now() override { return QDateTime::currentDateTime(); }

    VersionInfo version() override { return builtVersion(); }

    void reportError(const QString& message) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QApplication::applicationDisplayName());
        box.setTextFormat(Qt::RichText);
        box.setText(plain(message));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
};

Desktop* replacement = nullptr;

} // namespace

Desktop& desktop()
{
    if (replacement)
        return *replacement;
    static QtDesktop real;
    return real;
}

void setDesktop(Desktop* d)
{
    replacement = d;
}

VersionInfo builtVersion()
{
    return {ORELODE_VERSION_MAJOR, ORELODE_VERSION_MINOR, ORELODE_VERSION_PATCH,
            QStringLiteral(ORELODE_VERSION_STRING), QStringLiteral(ORELODE_LONG_VERSION)};
}

} // namespace platform
