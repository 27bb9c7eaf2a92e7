#pragma once

#include "platform/desktop.h"

#include <QPrinter>

#include <QStringList>

#include <deque>
#include <vector>

// Stands in for the real desktop in tests: records what the program would
// have shown or opened, and answers dialogs from a script.
class FakeDesktop final : public platform::Desktop {
public:
    FakeDesktop() { platform::setDesktop(this); }
    ~FakeDesktop() override { platform::setDesktop(nullptr); }

    void messageBox(QWidget*, const QString& text) override { messages.append(text); }
    platform::DialogButton messageDialog(QWidget*, const platform::MessageDialog& d) override
    {
        dialogs.push_back(d);
        return take(dialogAnswers, platform::DialogButton::Cancel);
    }
    std::optional<QString> openFileName(QWidget*, const QString& title, const QString& folder) override
    {
        openTitles.append(title);
        openFolders.append(folder);
        const QString answer = openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }
    std::optional<platform::SaveChoice> saveFileName(QWidget*, const QString& title, const QString& suggested,
                                                     const QStringList& types) override
    {
        saveTitles.append(title);
        saveSuggested.append(suggested);
        saveTypes = types;
        if (saveAnswers.empty())
            return std::nullopt;
        const platform::SaveChoice answer = saveAnswers.front();
        saveAnswers.pop_front();
        if (answer.path.isEmpty())
            return std::nullopt;
        return answer;
    }
    bool printDialog(QWidget*, QPrinter& printer) override
    {
        ++printDialogs;
        const QString pdf = printFiles.isEmpty() ? QString() : printFiles.takeFirst();
        if (pdf.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    }
    bool openUrl(const QUrl& url) override
    {
        urls.append(url.toString());
        return true;
    }
    void beep() override { ++beeps; }
    QDateTime now() override { return clock; }
    platform::VersionInfo version() override { return versionInfo; }
    void reportError(const QString& message) override { errors.append(message); }

    // What happened.
    QStringList messages;
    std::vector<platform::MessageDialog> dialogs;
    QStringList openTitles;
    QStringList openFolders;
    QStringList saveTitles;
    QStringList saveSuggested;
    QStringList saveTypes; // as the last save dialog offered them
    QStringList urls;
    QStringList errors;
    int beeps = 0;
    int printDialogs = 0;

    // What to answer, first in first out; the default when the queue is empty.
    std::deque<platform::DialogButton> dialogAnswers;
    QStringList openAnswers; // the file chosen; an empty string cancels
    std::deque<platform::SaveChoice> saveAnswers; // where to save; an empty path, or none left, cancels
    QStringList printFiles; // the PDF file each print dialog prints to; an empty string cancels
    QDateTime clock = QDateTime(QDate(2026, 12, 13), QTime(9, 30));
    platform::VersionInfo versionInfo = platform::builtVersion();

private:
    template <class T, class U>
    static T take(std::deque<T>& queue, U fallback)
    {
        if (queue.empty())
            return T(fallback);
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// The fake that the test's main() installed.
inline FakeDesktop& fakeDesktop()
{
    return dynamic_cast<FakeDesktop&>(platform::desktop());
}
