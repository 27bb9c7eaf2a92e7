#pragma once

#include "core/results_table.h"
#include "core/search_string_store.h"
#include "core/slots.h"
#include "core/text_utf8.h"
#include "mining/occurrence_source.h"
#include "platform/file_watch.h"
#include "platform/menu_handlers.h"
#include "platform/text_area.h"
#include "platform/text_loading.h"

#include <QMainWindow>

class QEventLoop;
class QFrame;
class QProgressDialog;
class QTimer;

#include <array>
#include <string_view>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace platform {
class DefaultButtonKeys;
class Line;
} // namespace platform

// The main window and the whole workspace: the text area, the twenty-eight
// search slots with their hit labels, and the buttons that count, find and
// scroll. Fixed in size; closing it ends the program.
class Window1 : public QMainWindow, public platform::MenuCommandTarget {
    Q_OBJECT
public:
    static constexpr int kSlots = orelode::kSlotCount;
    static constexpr int kWidth = 780;
    static constexpr int kHeight = 468;

    // The one main window, created and shown when none is open.
    static Window1* shared();
    // The main window if it is open, else nullptr.
    static Window1* existing();

    Window1();

    // Handlers, named after their control and event.
    void Event_Open();
    // Saves the search strings and quits; false when the person chose to
    // keep the window open after a failed save.
    bool Event_Close();
    void Reset_Action();
    void StartMining_Action();
    void ClearHits_Action();
    void StartAdHoc_Action();
    void AdHocString_TextChange();
    void Find_Action();
    void FindAgain_Action();
    // Shift+F3, Edit > Find Previous: the occurrence before the one shown,
    // as Find Next shows the one after it, with the occurrence number one
    // less. Nothing moves when there is none before it.
    void FindPrevious_Action();
    void FindString_TextChange();
    void Up_Action();
    void Down_Action();
    // The bar that tells of another program's change to the file loaded:
    // Reload loads the file again, as File > Open of its path would; Keep
    // This Text leaves the text as it is. Either hides the bar.
    void ReloadFile_Action();
    void KeepText_Action();

    // Empties the twenty-eight hit labels and the ad hoc count.
    void resetHits();

    // File > Open: asks for a file and loads it into the text area behind
    // five line breaks (see importTextFile).
    void getTextFile();
    // Loads the file at `path` into the text area behind five line breaks
    // and shows the new number of characters. An empty path loads nothing
    // and only brings the number up to date. Throws orelode::Error
    // when the file cannot be read; the text area then keeps its text.
    // Once the file is in, another program's change to it shows the
    // FileChanged bar.
    void importTextFile(const QString& path);

    // Puts the table of results on the clipboard as tab-separated text:
    // slot, string (in quotes, with escapes), hits, and the total number of
    // characters. The slot grid's context menu offers it as "Copy Results".
    void copyResults();
    // Saves the same table in a file, as CSV, TSV or JSON (the file's
    // suffix, or else the type chosen in the save dialog, decides), written
    // as `orelode count` writes it, whole or not at all. The same context
    // menu offers it as "Export Results…".
    void exportResults();

    // Shows the occurrence of `length` bytes at byte `offset` of the text as
    // Find shows one: its first line on the sixth visible line, above the red
    // line, the occurrence selected, and Find Row, Char # and Scroll Row set;
    // Find Next goes on after it. The Occurrences and Plot windows call it.
    void showOccurrence(std::uint64_t offset, std::uint64_t length);
    // The slot grid's context menu: "Show Occurrences" lists the occurrences
    // of slot `slot` (from 0) in a window of their own; "Plot Occurrences"
    // plots those of every slot in use. Both wait for a file still loading.
    void showOccurrences(int slot);
    void plotOccurrences();

    // Registers the window's own menu commands.
    void AddMenuHandlers();
    // File > Print Help while the main window is frontmost.
    bool _FilePrintHelp_Action();

    // The search strings, loaded when the window opens and saved when it
    // closes.
    void getPlistSimple();
    void savePlistSimple();

    // The text area's whole text as UTF-8, as it holds it: paragraph breaks
    // read as "\n"; no-break spaces and other characters stay exactly as
    // typed. Valid until the text changes.

    // Whether a file is being loaded into the text area (importTextFile
    // returns before the file is in).
    bool importing() const { return loading_->isLoading(); }

    // Controls. A control's Qt object name is its member name; the slots are
    // hits[k-1] ("Hit<k>") and strings[k-1] ("String<k>") for k = 1..28.
    QPushButton* StartMining = nullptr;
    QPushButton* Reset = nullptr;
    QLabel* NoChars = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText30 = nullptr;
    QLabel* StaticText31 = nullptr;
    QPushButton* StartAdHoc = nullptr;
    QLineEdit* AdHocString = nullptr;
    QLabel* AdHocHits = nullptr;
    QLabel* StaticText36 = nullptr;
    QLabel* StaticText37 = nullptr;
    platform::TextArea* EditField1 = nullptr;
    platform::Line* Line1 = nullptr;
    QLabel* StaticText38 = nullptr;
    QPushButton* ClearHits = nullptr;
    QPushButton* Find = nullptr;
    QLineEdit* FindString = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* FindAgain = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* Row = nullptr;
    QLabel* FindCount = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* PValue = nullptr;
    QPushButton* Up = nullptr;
    QPushButton* Down = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* CurrentRow = nullptr;
    platform::Line* Line2 = nullptr;
    platform::Line* Line3 = nullptr;
    std::array<QLabel*, kSlots> hits{};
    std::array<QLineEdit*, kSlots> strings{};
    // "The file changed on disk", with its two buttons; hidden until another
    // program changes the file loaded. While it shows, the text area ends
    // above it.
    QFrame* FileChanged = nullptr;
    QLabel* FileChangedNote = nullptr;
    QPushButton* ReloadFile = nullptr;
    QPushButton* KeepText = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The table Copy Results and Export Results write: slot, string, hits
    // as the labels show them, and the total number of characters.
    orelode::ResultsTable resultsTable() const;
    void createControls();
    void connectHandlers();
    QPushButton* button(const char* name, QRect geometry, const QString& caption, int tab);
    QLabel* label(const char* name, QRect geometry, const QString& text, Qt::Alignment align, bool bold, int tab);
    // A label for a number; screen readers speak `spokenName` and the number.
    QLabel* numberLabel(const char* name, const QString& spokenName, QRect geometry, Qt::Alignment align, int tab);
    QLabel* styleLabel(QLabel* l, const char* name, QRect geometry, Qt::Alignment align, bool bold, int tab);
    QLineEdit* field(const char* name, QRect geometry, int tab);
    QLabel* hitLabel(int k);
    QLineEdit* stringField(int k);
    void applyTabOrder();
    void acceptFileDrops();
    // The slot grid's menu; `menu` may already hold a field's own entries.
    // `slot` is the slot (from 0) whose field or hit label was clicked, or -1.
    void showResultsMenu(QMenu* menu, const QPoint& globalPosition, int slot);
    // The text for the windows that list and plot occurrences, with the way
    // back here; nothing when a file still loading was cancelled.
    std::optional<OccurrenceSource> occurrenceSource();
    bool saveBeforeClosing();
    enum class Replacing { Yes, No, Cancel };
    // Whether saving may replace the file: asks when its strings were not
    // read, or another program changed it since.
    Replacing askBeforeReplacing();
    void fitSixLinesAboveRedLine();
    void createFileChangedBar();
    void showFileChanged();
    void hideFileChanged();
    // Puts the bar below the text area, which then ends above it, or gives
    // the text area its whole height back when the bar is hidden.
    void placeFileChanged();
    void scrollToOccurrence();
    // Where the find string's occurrence at hitByte_ ends.
    std::uint64_t findStringEnd();
    // Selects the occurrence at hitByte_ up to byte `end`.
    void selectOccurrence(std::uint64_t end);
    // The search of Find and Find Next: Module1.P for Module1.W in Module1.V
    // from Module1.Q.
    qint64 searchFromQ();
    // The search of Find Previous: the last occurrence of Module1.W in
    // Module1.V that begins before the one shown, at Module1.Q - 1.
    qint64 searchBeforeQ();
    // What Find Next and Find Previous do with the occurrence Module1.P
    // found: it is shown as occurrence number `n`.
    void showFoundOccurrence(qint64 n);
    // Find Next (`search` searchFromQ, `step` 1) and Find Previous
    // (searchBeforeQ, -1).
    void stepToOccurrence(qint64 (Window1::*search)(), int step);

    // A file's text arrives: it replaces the text behind the five line breaks.
    void imported(const platform::LoadedFile& file);
    void importEnded();
    // Shows how far the load has come, with Cancel; modal while a command
    // waits for the text.
    void showImportProgress(Qt::WindowModality modality);
    // Lets a command that needs the text wait, with progress and Cancel,
    // for a file being loaded and a paste being made ready; false when either
    // did not end with its text in (cancelled or failed): the command then
    // does nothing.
    bool waitForText();

    QWidget* content_ = nullptr;
    platform::DefaultButtonKeys* defaultButtonKeys_ = nullptr;
    std::vector<std::pair<int, QWidget*>> tabIndex_;
    bool opened_ = false;
    orelode::Utf8Buffer pattern_;
    platform::TextLoading* loading_ = nullptr;
    std::string importPrefix_;
    orelode::TextEncoding previewEncoding_ = orelode::TextEncoding::Utf8;
    bool importLoaded_ = false;
    QProgressDialog* importProgress_ = nullptr;
    QTimer* importProgressDelay_ = nullptr;
    // The file being loaded, and what it was just before it was read.
    QString importPath_;
    platform::FileIdentity importIdentity_;
    // The file the text was loaded from, watched for other programs' changes.
    platform::FileWatch* fileWatch_ = nullptr;
    std::uint64_t hitByte_ = 0; // where the occurrence Module1.P begins
    // The search strings' file as loaded: a field whose text is still the
    // one shown then is saved as the line it came from, byte for byte.
    QList<orelode::SearchStringStore::Line> storeLines_;
    QStringList storeShown_;
    // Its first lines as last read or written, to tell whether another
    // program changed it; none when it was never read.
    std::optional<QByteArray> storeHead_;
    // Why it could not be read at opening; empty when it was.
    QString storeUnread_;
    bool closing_ = false;
    bool closed_ = false; // saved and quitting: no file is loaded any more
    // The loop in which a command waits for a file, while it runs; a close
    // asked for meanwhile ends it and comes after.
    QEventLoop* textWait_ = nullptr;
    bool closeAfterWait_ = false;
};
