#pragma once
// The report's pages as a PDF, drawn with Qt's PDF writer and painter in the font
// the window uses, so that Chinese captions print. Needs a QGuiApplication (the
// offscreen platform will do: no display).

#include "records/ReportPages.h"

class PdfReportWriter : public ReportWriter {
public:
    // `creator` names the program in the PDF's properties: "velt4410-cli 1.1.0".
    explicit PdfReportWriter(std::string creator);
    std::optional<std::string> write(const std::string& path, const std::vector<ReportPage>& pages) override;
    std::optional<std::string> writeText(const std::string& path, const std::string& text) override;

private:
    std::string creator_;
};
