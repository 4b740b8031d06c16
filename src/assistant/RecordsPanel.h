#pragma once
// "Records": a record file opened, its runs in a table (date, module, kind, result,
// corrections), the selected run's page as the report prints it, and its
// certificate or commissioning record saved as the report's PDF and opened with the
// system's viewer. Lines that are not records, and files that cannot be read, are
// said, never dropped without a word.

#include "RecordsModel.h"
#include "WorkEnv.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

class RecordsPanel : public QWidget {
    Q_OBJECT
public:
    // Opens a saved PDF; the system's viewer unless a test gives its own.
    using Opener = std::function<void(const QUrl&)>;
    // Asks where to save the run's PDF, from a proposed path; empty: not saved.
    using SaveChooser = std::function<QString(const QString& proposed)>;

    explicit RecordsPanel(WorkEnv env, QWidget* parent = nullptr);

    void setOpener(Opener opener) { opener_ = std::move(opener); }
    void setSaveChooser(SaveChooser chooser) { chooseSave_ = std::move(chooser); }

    // Reads the file and lists its runs; false when it cannot be read (the status says why).
    bool openFile(const QString& path);
    // Selects the run in row `row` and shows its details.
    void selectRun(int row);
    // Writes the selected run's page as the report's PDF to `path` and opens it; false
    // without a run selected or when it cannot be written (the status says why).
    bool savePdf(const QString& path);

    QPushButton* openButton() const { return open_; }
    QPushButton* saveButton() const { return save_; }
    QTableView* table() const { return table_; }
    QPlainTextEdit* details() const { return details_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* notesLabel() const { return notes_; }
    RecordsModel& runs() { return model_; }

private:
    void showRun(int row);

    WorkEnv env_;
    RecordsModel model_;
    QString path_; // the record file opened
    int selected_ = -1;
    Opener opener_;
    SaveChooser chooseSave_;

    QPushButton* open_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* notes_ = nullptr;
    QTableView* table_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
};
