/*
 * Parameter captions come from the parameter table and are translated in the "Parameters" context
 * at run time. The array here is never read: it only marks the captions as source texts, so
 * lupdate puts them into the translation files.
 */
#include "ParameterTexts.h"

#include "module/Parameters.h"

#include <QCoreApplication>

namespace {

// The captions of module/Parameters.h, for lupdate to find: the translation file's
// "Parameters" context. A test holds every caption of the table to a translation.
[[maybe_unused]] const char* const kCaptionsToTranslate[] = {
    QT_TRANSLATE_NOOP("Parameters", "站地址设置"),
    QT_TRANSLATE_NOOP("Parameters", "波特率"),
    QT_TRANSLATE_NOOP("Parameters", "校验"),
    QT_TRANSLATE_NOOP("Parameters", "停止位"),
    QT_TRANSLATE_NOOP("Parameters", "传感器类型"),
    QT_TRANSLATE_NOOP("Parameters", "速率设置"),
    QT_TRANSLATE_NOOP("Parameters", "偏移值设置(-12.8-12.7)"),
    QT_TRANSLATE_NOOP("Parameters", "物理量设置 上限"),
    QT_TRANSLATE_NOOP("Parameters", "物理量设置 下限"),
    QT_TRANSLATE_NOOP("Parameters", "实时温度(0.1)"),
    QT_TRANSLATE_NOOP("Parameters", "实时温度(0.01)"),
    QT_TRANSLATE_NOOP("Parameters", "模块温度"),
    QT_TRANSLATE_NOOP("Parameters", "ID"),
    QT_TRANSLATE_NOOP("Parameters", "实时AD值(0.1) CH1"),
    QT_TRANSLATE_NOOP("Parameters", "实时AD值（16Bit)协议1"),
    QT_TRANSLATE_NOOP("Parameters", "实时AD值（16Bit)协议2"),
    QT_TRANSLATE_NOOP("Parameters", "自动发送功能"),
    QT_TRANSLATE_NOOP("Parameters", "自动发送时间间隔（0.1S）"),
    QT_TRANSLATE_NOOP("Parameters", "自动发送协议"),
    QT_TRANSLATE_NOOP("Parameters", "重启模块"),
    QT_TRANSLATE_NOOP("Parameters", "复位通信参数"),
};

} // namespace

QString ParameterCaption(std::string_view name)
{
    const Parameter* parameter = FindParameter(name);
    // An unknown name is returned as it was given, untranslated.
    if (!parameter)
        return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    // The caption is copied into a std::string so that translate receives a null-terminated text.
    const std::string caption(parameter->caption);
    // A caption with no translation in the installed files comes back as its source text.
    return QCoreApplication::translate("Parameters", caption.c_str());
}
