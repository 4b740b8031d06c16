#include "ComRegistration.h"

#include "console/UiTexts.h"

namespace sim {

ComRegistration::ComRegistration(SettingsStore& store, int comNumber, const QString& devicePath)
    : store_(store), key_(QStringLiteral("COM%1").arg(comNumber)), devicePath_(devicePath)
{
    store_.SaveSetting(ui_text::kAppName, ui_text::kSectionPorts, key_, devicePath_);
}

ComRegistration::~ComRegistration()
{
    // Another simulator may have taken the number since; its entry stays.
    if (store_.GetSetting(ui_text::kAppName, ui_text::kSectionPorts, key_, QString()) == devicePath_)
        store_.DeleteSetting(ui_text::kAppName, ui_text::kSectionPorts, key_);
}

} // namespace sim
