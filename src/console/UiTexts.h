#pragma once
// The tool's own interface texts, written once. UTF-8.

#include "platform/SettingsStore.h"

namespace ui_text {

// Application
inline constexpr const char* kMakerUrl = "https://www.veltronic-instruments.example";
inline constexpr const char* kMakerName = "Veltronic Instruments Co., Ltd.";
inline constexpr const char* kMainCaptionStart = "VELT4410 调试软件";
inline constexpr const char* kVersion = "V1.0";
inline constexpr const char* kTitleLabel = "VELT4410调试软件";

// Main window
inline constexpr const char* kProtocolPrompt = "请选择";  // the auto-send protocol list's text before a choice

// Splash screen
inline constexpr const char* kSplashFrameCaption = "版权信息";
inline constexpr const char* kSplashTitleStart = "VELT3170 变送模块调试软件";   // then the maker and the version
inline constexpr const char* kSplashTagline = "温度与模拟信号变送模块";            // drawn in the splash picture

// Settings store
inline constexpr const char* kSectionConfig = settings_keys::kSectionConfig;
inline constexpr const char* kKeyComPort = settings_keys::kKeyComPort;
inline constexpr const char* kKeyBaudrate = settings_keys::kKeyBaudrate;

// Messages
inline constexpr const char* kNoPortFound = "未发现串口!";
inline constexpr const char* kWarningTitle = "警告";
inline constexpr const char* kPortNotOpen = "串口未打开!";
inline constexpr const char* kOpenFailed = "串口打开失败!";
inline constexpr const char* kPortGone = "串口已断开!";
inline constexpr const char* kBaudNotSupported = "不支持该波特率!";

// Monitor
inline constexpr const char* kMonitorIntro1 = "本软件不支持43000波特率";
inline constexpr const char* kMonitorIntro2 = "自动查找功能只能接一个设备";
inline constexpr const char* kSentHeading = "发送: ";
// Logged once per opened port whose adapter hands back what it sends.
inline constexpr const char* kPortEchoes = "本端口有回显";
inline constexpr const char* kReceivedHeading = "接收: ";
inline constexpr const char* kDetectStart = "开始检测: COM-";
inline constexpr const char* kDetectEnd = "完成检测: COM-";
inline constexpr const char* kDetectBaud = ", 波特率 = ";
inline constexpr const char* kDetectOk = "通讯正常";
inline constexpr const char* kDetectTimeout = "通讯超时";
inline constexpr const char* kDetectReceived = "收到: ";
inline constexpr const char* kDetectDone = "检测完成!";

} // namespace ui_text
