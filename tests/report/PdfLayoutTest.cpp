// The sheets the PDF writer lays the pages out on: a certificate takes as many as it
// needs, each numbered within it, and nothing is drawn beyond a sheet's printable
// area, over its footer, or cut short.

#include "records/Records.h"
#include "records/ReportPages.h"
#include "report/PdfReport.h"

#include "CertificateRecords.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// A fixed issue time, given in seconds since the epoch, keeps every page's text, and so the way it
// lays out, the same from run to run.
const auto kIssued = std::chrono::system_clock::time_point(std::chrono::seconds(1773655200));

// 10 points up and down, as found and as left, each with its settling chart, and
// texts long enough to wrap: one word longer than a column.
Json ManyPoints()
{
    // Starts from the sample certificate's main entry, so every field not replaced below keeps the
    // sample's value. Only the points, reference, customer and warnings are overwritten.
    Json record = ReadRecords(kCertificateRecords).records.at(0).main();
    record["points"] = Json::array();
    for (int i = 0; i < 10; ++i) {
        // For i 0..4 the reference climbs 0, 25, 50, 75 and 100 going up. For i 5..9, 9 - i runs
        // 4..0, so it falls back 100, 75, 50, 25 and 0 going down.
        const double reference = i < 5 ? 25.0 * i : 25.0 * (9 - i);
        // Each stage has three readings closing on its mean. The same stage serves as found and as
        // left, so 10 points give the 20 rows the final check relies on.
        Json stage = {{"settled", true}, {"mean", reference + 0.31}, {"spread", 0.02}, {"count", 8},
                      {"settle-seconds", 6.0}, {"readings", {reference + 0.9, reference + 0.4, reference + 0.31}},
                      {"error", 0.31}, {"decision", "fail, within uncertainty"}, {"uncertainty", 0.08}};
        record["points"].push_back({{"reference", reference}, {"percent", reference},
                                    {"direction", i < 5 ? "up" : "down"}, {"as-found", stage}, {"as-left", stage}});
    }
    // The 90 sevens have no space in them: a single word wider than a column, so wrapping has to
    // break inside a word.
    record["reference"] = "Dry-block calibrator model 9170 with its external reference thermometer SPRT 5628 on readout "
                          "1594A, serial " + std::string(90, '7');
    record["customer"] = "Northfield Water Services, East Works treatment plant, boiler house and the pump gallery";
    // Added after whatever warnings the sample record already holds, to make one more wrapped
    // paragraph.
    record["warnings"].push_back("the reference's certificate is due within 30 days of this calibration, and the "
                                 "tolerance is close to the reference's uncertainty");
    return record;
}

// Attached to every failed expectation so the offending sheet can be identified. The sheet is
// printed 1-based, while the field counts from 0.
std::string Describe(const SheetLayout& s)
{
    std::ostringstream text;
    text << "page " << s.page << ", sheet " << s.sheet + 1 << " of " << s.sheets << ": drawn " << s.left << ".."
         << s.right << " x " << s.top << ".." << s.bottom << " mm, footer " << s.footerTop << ".." << s.footerBottom
         << ", area " << s.width << " x " << s.height;
    return text.str();
}

TEST(PdfLayout, EverySheetKeepsItsDrawingInItsAreaAndCountsTheCertificatesSheets)
{
    StoredRecord commissioning;
    commissioning.line = Json::parse(R"({"kind":"commissioning","entry":"result","run":"A","id":1,"result":"verified",
        "before":{"upper":"50.0"},"after":{"upper":"100.0"},"written":["upper"]})");
    // Pages run from the crowded certificate, through the plain sample and a calibration with
    // nothing but its kind, to the commissioning entry. The checks at the end refer to indexes 0
    // and 3.
    const std::vector<ReportPage> pages{CalibrationPage(ManyPoints(), kIssued),
                                        CalibrationPage(ReadRecords(kCertificateRecords).records.at(0).main(), kIssued),
                                        CalibrationPage(Json::parse(R"({"kind":"calibration"})"), kIssued),
                                        CommissioningPage(commissioning)};
    PdfReportWriter writer("test");
    const std::vector<SheetLayout> sheets = writer.layout(pages);

    // operator[] starts an unseen page at 0, so each page's sheets must arrive together and in
    // order: 0, 1, 2 and so on.
    std::map<std::size_t, std::size_t> sheetsOf; // page -> sheets seen
    constexpr double kSlack = 0.01; // mm
    for (const SheetLayout& s : sheets) {
        EXPECT_EQ(s.sheet, sheetsOf[s.page]++) << Describe(s);
        EXPECT_GE(s.left, -kSlack) << Describe(s);
        EXPECT_GE(s.top, -kSlack) << Describe(s);
        EXPECT_LE(s.right, s.width + kSlack) << Describe(s);
        EXPECT_LE(s.bottom, s.footerTop + kSlack) << Describe(s);
        EXPECT_LE(s.footerBottom, s.height + kSlack) << Describe(s);
        EXPECT_EQ(s.cutShort, 0u) << Describe(s);
    }
    // A page that produced no sheet would never enter the map and would fail here.
    ASSERT_EQ(sheetsOf.size(), pages.size());
    // A second pass is needed because a page's sheet total is known only once all its sheets have
    // been counted.
    for (const SheetLayout& s : sheets)
        EXPECT_EQ(s.sheets, sheetsOf[s.page]) << Describe(s);
    EXPECT_GT(sheetsOf[0], 1u) << "20 rows and 10 charts do not fit one sheet";
    EXPECT_EQ(sheetsOf[3], 1u);
}

} // namespace
