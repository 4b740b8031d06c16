// The read and set buttons. Each button runs its row of the command table; the row
// and PlanCommand decide, this file only reads and writes the widgets.

#include "frmMain.h"

#include "console/UiTexts.h"
#include "module/ModuleTexts.h"
#include "console/rules/CommandTable.h"
#include "ui_frmMain.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Passes data and size explicitly, because the table's string_views are not guaranteed to end in a
// null character.
QString nameOf(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}
} // namespace

void frmMain::connectCommands()
{
    // Rows live in a function-static vector, so capturing row by reference stays valid for the
    // window's life. A row whose button the window lacks gets no handler.
    for (const CommandRow& row : CommandTable()) {
        auto* button = findChild<QPushButton*>(nameOf(row.button));
        if (button)
            connect(button, &QPushButton::clicked, this, [this, &row] { RunCommand(row); });
    }
}

void frmMain::RunCommand(const CommandRow& row)
{
    CommandInputs inputs;
    inputs.slaveaddr = ui->Slaveaddr->text().toStdString();
    inputs.adHigh = ui->AD_High->isChecked();
    // If the named control is missing, valueText stays empty or selectedPosition stays -1, and
    // PlanCommand then decides on those defaults.
    switch (ValueControlKindOf(row.operation.encoding)) {
    case ValueControlKind::TextBox:
        if (auto* box = findChild<QLineEdit*>(nameOf(row.valueControl)))
            inputs.valueText = box->text().toStdString();
        break;
    case ValueControlKind::List:
        if (auto* list = findChild<QComboBox*>(nameOf(row.valueControl)))
            inputs.selectedPosition = list->currentIndex();
        break;
    case ValueControlKind::None:
        break;
    }

    const CommandPlan plan = PlanCommand(row, inputs);
    // On either refusal the function returns before PendingCmd or any control changes, so the
    // window is left exactly as it was.
    switch (plan.outcome) {
    case PlanOutcome::NeedsSelection:
        platform_.messages.show(QString::fromStdString(plan.message), MessageIcon::None);
        return;
    case PlanOutcome::InvalidNumber:
        platform_.messages.show(QString::fromStdString(plan.message), MessageIcon::Information);
        return;
    case PlanOutcome::Send:
        break;
    }

    // PendingCmd is set before sending, so oComm_OnComm already restarts Timer1 on the first bytes
    // of the reply.
    PendingCmd = plan.code;
    // Clears run in the row's order. A control of the wrong type or a missing one is passed over.
    for (const ClearAction& clear : plan.clears) {
        const QString name = nameOf(clear.control);
        switch (clear.kind) {
        case ClearKind::EmptyText:
            if (auto* box = findChild<QLineEdit*>(name))
                box->clear();
            break;
        case ClearKind::NoSelection:
            if (auto* list = findChild<QComboBox*>(name))
                list->setCurrentIndex(-1);
            break;
        case ClearKind::NoReading:
            if (auto* label = findChild<QLabel*>(name))
                label->setText(QString::fromUtf8(module_text::kNoReading));
            break;
        }
    }
    SendCommand(plan.request);
}
