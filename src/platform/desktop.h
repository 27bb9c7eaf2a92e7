#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

class QPrinter;
class QWidget;

namespace platform {

struct VersionInfo {
    int major = 0;
    int minor = 0;
    int bug = 0;
    QString shortVersion; // "1.2.3"
    QString longVersion;  // shown in the About box and the self-test window
};

// A modal question with up to three buttons.
struct MessageDialog {
    QString title;
    QString message;
    QString explanation;
    QString actionCaption;    // empty: the platform's standard caption
    QString cancelCaption;    // empty: the platform's standard caption
    QString alternateCaption; // empty: no alternate button
};

enum class DialogButton { Action, Cancel, Alternate };

// Where the person chose to save a file: the path, and which of the offered
// file types ("CSV (*.csv)") was chosen, by its index.
struct SaveChoice {
    QString path;
    int type = 0;
};

// Everything that talks to the person or the outside world. The real one uses
// Qt; tests install a recording fake, so no test pops up a modal dialog,
// prints on paper or opens a browser.
class Desktop {
public:
    virtual ~Desktop() = default;

    // A text with one OK button; returns once it is dismissed.
    virtual void messageBox(QWidget* parent, const QString& text) = 0;
    virtual DialogButton messageDialog(QWidget* parent, const MessageDialog& dialog) = 0;
    // The chosen file, or nothing when the person cancels.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& folder) = 0;
    // Where to save a file of one of `types` (filters such as "CSV (*.csv)"),
    // starting at `suggested`; nothing when the person cancels. The dialog
    // asks before it lets the person replace a file.
    virtual std::optional<SaveChoice> saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                                   const QStringList& types) = 0;
    // True when the person confirms printing with the settings in `printer`.
    virtual bool printDialog(QWidget* parent, QPrinter& printer) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual void beep() = 0;
    virtual QDateTime now() = 0;
    virtual VersionInfo version() = 0;
    // An error that no handler caught; the program goes on afterwards.
    virtual void reportError(const QString& message) = 0;
};

// A type of file that can be saved: its filter ("CSV (*.csv)") and its
// suffixes, the first one added to a name without any.
struct FileType {
    QString filter;
    QStringList suffixes;
};

// Asks through the desktop where to save a file of one of `types`, offering
// `fileName` in the Documents folder (the home folder without one). The
// name's suffix picks the type when it is one of theirs; otherwise the type
// chosen in the dialog does, and a name without a suffix gets its first one.
// Nothing when the person cancels.
std::optional<SaveChoice> askSavePath(QWidget* parent, const QString& title, const QString& fileName,
                                      const std::vector<FileType>& types);

// The desktop in use: the real one unless a test installed another.
Desktop& desktop();

// Installs `replacement` (not owned); nullptr restores the real desktop.
void setDesktop(Desktop* replacement);

// The version this program was built as.
VersionInfo builtVersion();

} // namespace platform
