#pragma once
// "Calibrate": a wizard over check and calibrate. Setup (the points, the tolerance,
// the reference and its details, the technician, the record), checked before
// anything is sent; then each point: "set the reference to X" and Next, a live chart
// of the reading with its settling band, and the point's result; then as found, the
// trim, as left and the result in words; and the certificate, the PDF `report` makes
// of the run, saved and opened. The run is the workflow's, on the worker's thread; the
// wizard shows and asks.

#include "CalibrationSetup.h"
#include "ReferencePrompt.h"
#include "WorkEnv.h"

#include "session/Bus.h"
#include "workflow/CheckAndCalibrate.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class TrendChart;
class Worker;

// What a run tells, from the worker's thread, as queued signals to the window's; and
// its prompts, answered through the ReferencePrompt.
class CalibrationRelay : public QObject, public CalibrationEvents {
    Q_OBJECT
public:
    explicit CalibrationRelay(ReferencePrompt& prompt, QObject* parent = nullptr) : QObject(parent), prompt_(prompt) {}

    bool referenceSet(const char* stage, const PlannedPoint& point, const std::string& unit) override;
    void reading(const char* stage, const PlannedPoint& point, const std::string& unit,
                 const SettlingDetector& detector) override;
    void pointMeasured(const char* stage, const PlannedPoint& point, const std::string& unit,
                       const PointMeasurement& measurement, Decision decision) override;
    void warning(const std::string& text) override;
    void trimVerified(const std::string& offset) override;

    // The band the settling window must fit: as wide as the band, centred on the
    // newest `settleSeconds` of readings.
    void setBand(double band, double settleSeconds)
    {
        band_ = band;
        settleSeconds_ = settleSeconds;
    }

signals:
    // direction: Direction's value; percent: NaN when the point is in the reading's unit.
    void prompted(bool asLeft, double reference, double percent, int direction, const QString& unit);
    void read(double seconds, double value, double bandLowest, double bandHighest, double secondsToSettle);
    void measured(bool asLeft, double reference, const QString& unit, bool settled, double mean, double error,
                  int decision);
    void warned(const QString& text);
    void trimWasVerified(const QString& offset);

private:
    ReferencePrompt& prompt_;
    double band_ = 0;
    double settleSeconds_ = 0;
};

class CalibrationWizard : public QWidget {
    Q_OBJECT
public:
    enum class Step { Setup, Point, Result };

    CalibrationWizard(WorkEnv env, Worker& worker, std::function<BusOptions()> options, QWidget* parent = nullptr);
    ~CalibrationWizard() override;

    Step step() const;
    // Checks the setup and starts the run; false with the problem shown, nothing sent.
    bool start();
    // The operator's Next at a point's prompt.
    void next();
    // Stops the run after the exchange in progress, or at the prompt.
    void cancel();
    // The setup again, for the next run.
    void restart();
    // Writes the run's certificate to `path` and opens it; false with why shown.
    bool saveCertificate(const QString& path);
    // Where "Save certificate" is asked for a file (a dialog), and what opens the PDF
    // saved (the system's viewer): a test gives its own, so that nothing blocks.
    void setCertificatePathChooser(std::function<QString()> chooser) { choosePath_ = std::move(chooser); }
    void setOpener(std::function<void(const QUrl&)> opener) { open_ = std::move(opener); }

    // The field the setup's problem is in, while it is shown.
    std::optional<FormField> problemField() const { return problemField_; }
    // The reference the operator is asked to set now, in the reading's unit.
    double promptedReference() const { return promptedReference_; }
    // The run shown on the result page, once it has ended.
    const CalibrationOutcome* outcome() const;

    QComboBox* kindBox() const { return kind_; }
    QComboBox* presetBox() const { return preset_; }
    QLineEdit* onePointBox() const { return onePoint_; }
    QLineEdit* pointsBox() const { return points_; }
    QLineEdit* toleranceBox() const { return tolerance_; }
    QLineEdit* referenceBox() const { return reference_; }
    QLineEdit* referenceSerialBox() const { return referenceSerial_; }
    QLineEdit* referenceCertBox() const { return referenceCert_; }
    QLineEdit* referenceDueBox() const { return referenceDue_; }
    QLineEdit* uncertaintyBox() const { return uncertainty_; }
    QLineEdit* byBox() const { return by_; }
    QLineEdit* roleBox() const { return role_; }
    QLineEdit* tagBox() const { return tag_; }
    QLineEdit* locationBox() const { return location_; }
    QLineEdit* customerBox() const { return customer_; }
    QLineEdit* recordBox() const { return record_; }
    QSpinBox* addressBox() const { return address_; }
    QPushButton* startButton() const { return start_; }
    QLabel* problemLabel() const { return problem_; }
    QLabel* promptLabel() const { return prompt_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* cancelButton() const { return cancel_; }
    TrendChart* chart() const { return chart_; }
    QLabel* pointResultLabel() const { return pointResult_; }
    QTableWidget* asFoundTable() const { return asFound_; }
    QLabel* trimLabel() const { return trim_; }
    QTableWidget* asLeftTable() const { return asLeft_; }
    QLabel* resultLabel() const { return result_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* restartButton() const { return restart_; }

signals:
    void prompted();      // a point waits for Next
    void pointMeasured(); // a point settled, or was given up
    void finished();      // the run ended; the result page shows it
    void certificateSaved(const QString& path);

private:
    struct Run {
        CalibrationSettings settings;
        bool calibrate = false;
        std::string recordPath;
        std::unique_ptr<RecordFile> record;
        std::optional<Failure> openFailure;
        CalibrationOutcome outcome;
        bool trimVerified = false;
    };

    void buildSetup(QWidget* page);
    void buildPoint(QWidget* page);
    void buildResult(QWidget* page);
    CalibrationForm form() const;
    void showProblem(const FormProblem& problem);
    QLineEdit* fieldBox(FormField field) const;
    void onPrompted(bool asLeft, double reference, double percent, int direction, const QString& unit);
    void onMeasured(bool asLeft, double reference, const QString& unit, bool settled, double mean, double error,
                    int decision);
    void onFinished();
    void showResult(const Run& run);
    QString overallText(const Run& run) const;
    QString trimText(const Run& run) const;

    WorkEnv env_;
    Worker& worker_;
    std::function<BusOptions()> options_;
    ReferencePrompt referencePrompt_;
    CalibrationRelay relay_{referencePrompt_};
    std::shared_ptr<Run> running_;
    std::shared_ptr<Run> shown_; // the run on the result page
    std::optional<FormField> problemField_;
    double promptedReference_ = 0;
    std::function<QString()> choosePath_;
    std::function<void(const QUrl&)> open_;

    QStackedWidget* steps_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* preset_ = nullptr;
    QLineEdit* onePoint_ = nullptr;
    QLineEdit* points_ = nullptr;
    QLineEdit* tolerance_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QLineEdit* referenceSerial_ = nullptr;
    QLineEdit* referenceCert_ = nullptr;
    QLineEdit* referenceDue_ = nullptr;
    QLineEdit* uncertainty_ = nullptr;
    QLineEdit* by_ = nullptr;
    QLineEdit* role_ = nullptr;
    QLineEdit* tag_ = nullptr;
    QLineEdit* location_ = nullptr;
    QLineEdit* customer_ = nullptr;
    QLineEdit* record_ = nullptr;
    QSpinBox* address_ = nullptr;
    QPushButton* start_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* prompt_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
    TrendChart* chart_ = nullptr;
    QLabel* settling_ = nullptr;
    QLabel* pointResult_ = nullptr;
    QTableWidget* asFound_ = nullptr;
    QLabel* trim_ = nullptr;
    QTableWidget* asLeft_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* restart_ = nullptr;
};
