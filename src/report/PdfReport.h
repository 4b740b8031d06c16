#pragma once
// The report's pages as a PDF, drawn with Qt's PDF writer and painter in the font
// the window uses, so that Chinese captions print. Needs a QGuiApplication (the
// offscreen platform will do: no display).

#include "records/ReportPages.h"

#include <cstddef>

// One sheet of paper as the writer lays it out, in millimetres from the printable
// area's top left corner: what it holds and where its drawing reached.
struct SheetLayout {
    std::size_t page = 0;   // which of the pages it belongs to
    std::size_t sheet = 0;  // which of that page's sheets, from 0
    std::size_t sheets = 0; // how many sheets that page takes ("page 1 of 3")
    // What the sheet's blocks (all but its footer) reached.
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double footerTop = 0; // where the footer begins
    double footerBottom = 0;
    double width = 0; // the printable area
    double height = 0;
    std::size_t cutShort = 0; // texts shortened with "…" to fit their box
};

class PdfReportWriter : public ReportWriter {
public:
    // `creator` names the program in the PDF's properties: "velt4410-cli 1.1.0".
    explicit PdfReportWriter(std::string creator);
    std::optional<std::string> write(const std::string& path, const std::vector<ReportPage>& pages) override;
    std::optional<std::string> writeText(const std::string& path, const std::string& text) override;

    // The sheets write() lays the pages out on, in order.
    std::vector<SheetLayout> layout(const std::vector<ReportPage>& pages);

private:
    std::string creator_;
};
