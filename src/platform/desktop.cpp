#include "platform/desktop.h"

#include "build_config.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>

namespace platform {
namespace {

// Outside text (file names, error reasons, manifest values) must show as
// typed, character for character, so every label of a box takes plain text.
// The informative label guesses its format from the text in Qt 6.4 and
// setTextFormat does not reach it, so it is switched once the text is in.
void setPlainTexts(QMessageBox& box, const QString& text, const QString& informative = {})
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (informative.isEmpty())
        return;
    box.setInformativeText(informative);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() == informative)
            label->setTextFormat(Qt::PlainText);
    }
}

// The text cut to `length` characters (never inside a character that takes
// two), with an ellipsis where it was cut.
QString cutText(const QString& text, qsizetype length)
{
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length) + QChar(0x2026);
}

// A box that always fits its screen, buttons included: an explanation too
// long for it (the manifest's Description can be 64 KiB) is cut where the
// box still fits, and ends with an ellipsis.
class FittingMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // sizes the box for its texts
        fitExplanation();
    }

private:
    // The box's size as just laid out: it fixes its size to its texts.
    QSize laidOut() const { return minimumSize().expandedTo(size()); }

    void fitExplanation()
    {
        const QString whole = informativeText();
        const QRect screenRoom = screen()->availableGeometry();
        // Room left for the window's frame and title bar.
        const QSize room(screenRoom.width() - 16, screenRoom.height() * 7 / 8);
        const auto fits = [&] {
            const QSize size = laidOut();
            return size.width() <= room.width() && size.height() <= room.height();
        };
        if (whole.isEmpty() || fits())
            return;
        // The longest start of the explanation that fits, found by halving.
        qsizetype fitting = 0;
        qsizetype tooLong = whole.size();
        while (tooLong - fitting > 1) {
            const qsizetype middle = fitting + (tooLong - fitting) / 2;
            setInformativeText(cutText(whole, middle));
            (fits() ? fitting : tooLong) = middle;
        }
        setInformativeText(cutText(whole, fitting));
        // Placed for its first, larger size: centred again.
        move(screenRoom.center() - QPoint(laidOut().width() / 2, laidOut().height() / 2));
    }
};

class QtDesktop final : public Desktop {
public:
    void messageBox(QWidget* parent, const QString& text) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(QStringLiteral("Orelode"));
        setPlainTexts(box, text);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }

    DialogButton messageDialog(QWidget* parent, const MessageDialog& d) override
    {
        FittingMessageBox box(parent);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(d.title);
        setPlainTexts(box, d.message, d.explanation);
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

    std::optional<SaveChoice> saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                           const QStringList& types) override
    {
        QString chosen = types.value(0);
        const QString file = QFileDialog::getSaveFileName(parent, title, suggested, types.join(QStringLiteral(";;")), &chosen);
        if (file.isEmpty())
            return std::nullopt;
        return SaveChoice{file, std::max(0, int(types.indexOf(chosen)))};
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
        box.setWindowTitle(QStringLiteral("Orelode"));
        setPlainTexts(box, message);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
};

Desktop* replacementDesktop = nullptr;

} // namespace

Desktop& desktop()
{
    if (replacementDesktop)
        return *replacementDesktop;
    static QtDesktop real;
    return real;
}

void setDesktop(Desktop* d)
{
    replacementDesktop = d;
}

VersionInfo builtVersion()
{
    return {ORELODE_VERSION_MAJOR, ORELODE_VERSION_MINOR, ORELODE_VERSION_PATCH,
            QStringLiteral(ORELODE_VERSION_STRING), QStringLiteral(ORELODE_LONG_VERSION)};
}

std::optional<SaveChoice> askSavePath(QWidget* parent, const QString& title, const QString& fileName,
                                      const std::vector<FileType>& types)
{
    QStringList filters;
    for (const FileType& t : types)
        filters << t.filter;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    std::optional<SaveChoice> choice = desktop().saveFileName(parent, title, QDir(folder).filePath(fileName), filters);
    if (!choice || types.empty())
        return choice;
    const QString suffix = QFileInfo(choice->path).suffix().toLower();
    const auto named = std::find_if(types.begin(), types.end(), [&](const FileType& t) { return t.suffixes.contains(suffix); });
    if (named != types.end()) {
        choice->type = int(named - types.begin());
    } else {
        choice->type = std::clamp(choice->type, 0, int(types.size()) - 1);
        if (suffix.isEmpty() && !types[std::size_t(choice->type)].suffixes.isEmpty())
            choice->path += QLatin1Char('.') + types[std::size_t(choice->type)].suffixes.first();
    }
    return choice;
}

} // namespace platform
