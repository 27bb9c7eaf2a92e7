#pragma once

#include "core/concordance.h"
#include "mining/occurrence_source.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class OccurrenceRows;
class QTimer;

// The rows of a Concordance for a view, made as the view asks for them: a
// list of ten million occurrences costs its 4 to 12 bytes each, and only
// the rows on screen are ever read from the text.
class OccurrencesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Row, Character, Left, String, Right, ColumnCount };

    // `rowOf` gives the text area's row (from 0) of a byte offset.
    OccurrencesModel(std::function<std::uint64_t(std::uint64_t)> rowOf, QObject* parent = nullptr);

    // Shows `list`; none shows no rows.
    void setList(std::unique_ptr<orelode::Concordance> list);
    orelode::Concordance* list() const { return list_.get(); }
    void sort(orelode::Concordance::Order order);
    void setFilter(const std::string& needle);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Cells {
        QString left;
        QString right;
        qulonglong character = 0;
        qulonglong row = 0;
    };
    const Cells& cells(int row) const;
    void reset(const std::function<void()>& change);

    std::function<std::uint64_t(std::uint64_t)> rowOf_;
    std::unique_ptr<orelode::Concordance> list_;
    QString string_;
    mutable std::unordered_map<int, Cells> cache_;
};

// The occurrences of one slot's string, one row each, with their context on
// both sides and the string aligned in one column (keyword in context):
// sorted by position or by either context, narrowed by a filter, each shown
// in the main window as Find shows one by a double-click or Return, copied
// or exported as CSV or TSV.
class OccurrencesWindow : public QWidget {
    Q_OBJECT
public:
    OccurrencesWindow(OccurrenceSource source, int slot, std::string pattern, QWidget* parent = nullptr);
    ~OccurrencesWindow() override;

    // Controls, named as their Qt object names.
    QLabel* Summary = nullptr;
    QComboBox* Sort = nullptr;
    QLineEdit* Filter = nullptr;
    QWidget* Changed = nullptr;  // says the text changed, with Refresh
    QPushButton* Refresh = nullptr;
    OccurrenceRows* Rows = nullptr;
    QPushButton* Copy = nullptr;
    QPushButton* Export = nullptr;
    OccurrencesModel* model() const { return model_; }

    // Shows the occurrence of row `row` (from 0, as shown) in the main window.
    void showRow(int row);
    // The selected rows as TSV on the clipboard (Copy, Ctrl+C).
    void copyRows();
    // All rows as shown, as CSV or TSV in a file chosen in a save dialog.
    void exportRows();
    // Narrows the rows to the filter's text; typing does it a moment after
    // the last key, Return at once.
    void applyFilter();

private:
    void list(const orelode::TextPieces& text);
    void textChanged();
    void refresh();
    void showCounts();

    OccurrenceSource source_;
    int slot_ = 0;
    std::string pattern_;
    OccurrencesModel* model_ = nullptr;
    QTimer* filterDelay_ = nullptr;
    bool stale_ = false;
};
