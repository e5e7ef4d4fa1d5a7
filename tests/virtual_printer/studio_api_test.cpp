// The studio's API on a running virtual printer: a job drawn as the renderer draws it, with
// the box each line painted; drawing on the printer's stored state without changing it; bad
// parameters refused; only the printer's own page may post.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "direct_render.h"
#include "golden_jobs.h"
#include "printer_process.h"
#include "support/files.h"
#include "support/posix/loopback_printer.h"

namespace velnor::testing {
namespace {

using nlohmann::json;

std::string unbase64(const std::string& text) {
  std::string out;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t value = digits.find(c);
    if (value == std::string::npos) continue;  // "=" padding
    group = group << 6 | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return out;
}

struct Answer {
  int status = 0;
  json body;
};

Answer post(const PrinterProcess& printer, const std::string& path, const std::string& body,
            const httplib::Headers& headers = {}) {
  httplib::Client client("127.0.0.1", printer.http_port());
  client.set_read_timeout(20, 0);
  const auto result = client.Post(path.c_str(), headers, body, "application/octet-stream");
  if (!result) return {};
  return {result->status, json::parse(result->body, nullptr, false)};
}

std::vector<std::string> pngs_of(const json& answer) {
  std::vector<std::string> pngs;
  for (const json& label : answer["labels"]) {
    const std::string url = label["png"];
    pngs.push_back(unbase64(url.substr(url.find(',') + 1)));
  }
  return pngs;
}

std::vector<std::string> diagnostics_of(const json& answer) {
  std::vector<std::string> out;
  for (const json& d : answer["diagnostics"]) out.push_back(d.dump());
  return out;
}

const std::string kJob =
    "N\r\nq400\r\nQ200,24\r\nT10,10,0,3,1,1,N,\"AB\"\r\nB10,60,0,1,2,4,50,N,\"12\"\r\nZZ\r\n"
    "W1,1\r\n";

TEST(StudioApiTest, JobIsDrawnAsTheRendererDrawsItWithEachLinesBox) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  const std::vector<RenderedJob> direct = render_directly({kJob, golden_jobs().front().job});

  const Answer answer = post(printer, "/api/preview?dpi=203&width=400", kJob);
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(pngs_of(answer.body), direct[0].pngs);
  EXPECT_EQ(answer.body["labels"][0]["width"], 400);
  EXPECT_EQ(answer.body["labels"][0]["height"], 200);
  EXPECT_EQ(diagnostics_of(answer.body),
            std::vector<std::string>{
                R"({"byte":67,"label":1,"line":6,"message":"Z: expected T or B: Z"})"});
  const json elements = answer.body["elements"];
  ASSERT_EQ(elements.size(), 2u) << elements.dump();
  EXPECT_EQ(elements[0].dump(),
            R"({"byte":18,"height":20,"kind":"text","label":1,"line":4,"width":24,"x":10,"y":10})");
  EXPECT_EQ(elements[1]["line"], 5);
  EXPECT_EQ(elements[1]["kind"], "barcode");

  // The sample label, binary graphic and all, at the printer's own resolution and width.
  const Answer sample = post(printer, "/api/preview", golden_jobs().front().job);
  ASSERT_EQ(sample.status, 200);
  EXPECT_EQ(pngs_of(sample.body), direct[1].pngs);
  // Drawing printed nothing on the printer.
  EXPECT_TRUE(printer.get_json("/api/jobs").empty());
}

TEST(StudioApiTest, StoredStateIsDrawnOnAndLeftAsItWas) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_TRUE(
      send_job(printer.tcp_port(), "q400\r\nQ200,24\r\nFS\"BOX\"\r\nLO20,20,60,60\r\nFE\r\n"));
  ASSERT_TRUE(printer.wait_for_jobs(1));
  // Uses the form, deletes it and stores another: on a copy only.
  const std::string job = "N\r\nFR\"BOX\"\r\nFK\"BOX\"\r\nFS\"NEW\"\r\nFE\r\nW1,1\r\n";

  const Answer stored = post(printer, "/api/preview?state=stored", job);
  ASSERT_EQ(stored.status, 200);
  EXPECT_TRUE(stored.body["diagnostics"].empty()) << stored.body["diagnostics"].dump();
  EXPECT_EQ(stored.body["labels"][0]["width"], 400);
  EXPECT_EQ(stored.body["elements"][0].dump(),
            R"({"byte":3,"height":60,"kind":"line","label":1,"line":2,"width":60,"x":20,"y":20})");

  const Answer fresh = post(printer, "/api/preview?state=fresh", job);
  ASSERT_EQ(fresh.status, 200);
  EXPECT_EQ(fresh.body["diagnostics"][0]["message"], "FR: no stored form \"BOX\"");
  EXPECT_EQ(fresh.body["labels"][0]["width"], 812);

  const json state = printer.get_json("/api/state");
  EXPECT_EQ(state["printer"]["forms"], json::array({"BOX"}));
  EXPECT_EQ(state["jobs_printed"], 1);
}

TEST(StudioApiTest, BadRequestsAndOtherSitesAreRefused) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  const std::string own = "http://127.0.0.1:" + std::to_string(printer.http_port());
  struct Case {
    const char* name;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
  } cases[] = {
      {"same origin",
       "/api/preview",
       {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}},
       kJob,
       200},
      {"no browser", "/api/preview", {}, kJob, 200},
      {"another site's page", "/api/preview", {{"Origin", "http://evil.example"}}, kJob, 403},
      {"an origin hidden", "/api/preview", {{"Origin", "null"}}, kJob, 403},
      {"a cross-site fetch", "/api/preview", {{"Sec-Fetch-Site", "cross-site"}}, kJob, 403},
      {"a sibling site", "/api/preview", {{"Sec-Fetch-Site", "same-site"}}, kJob, 403},
      {"a rebound name", "/api/preview", {{"Host", "printer.example"}}, kJob, 403},
      {"a resolution of no printer", "/api/preview?dpi=250", {}, kJob, 400},
      {"a negative width", "/api/preview?width=-1", {}, kJob, 400},
      {"a width beyond a label", "/api/preview?width=40000", {}, kJob, 400},
      {"an unknown state", "/api/preview?state=other", {}, kJob, 400},
      {"a large body where none is read", "/api/clear", {}, std::string(100 * 1024, 'x'), 413},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(post(printer, c.path, c.body, c.headers).status, c.status) << c.name;
  }
  EXPECT_TRUE(printer.get_json("/api/jobs").empty());
}

std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned group = 0;
  int bits = 0;
  for (const char c : bytes) {
    group = group << 8 | static_cast<unsigned char>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kDigits[(group >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(kDigits[(group << (6 - bits)) & 63]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

const std::string kMergeData = VELNOR_MERGE_DATA;

std::string rows_body(const std::string& rows) {
  return json{{"form", base64(read_file(kMergeData + "/shipping_form.prn"))}, {"rows", rows}}
      .dump();
}

TEST(StudioApiTest, RowsAreDrawnAPageAtATimeWithTheMappingAndTheirProblems) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  const std::string rows = read_file(kMergeData + "/shipping_rows.csv");
  const Answer page =
      post(printer, "/api/studio/rows?from=18&count=5&name=Parcel", rows_body(rows));
  ASSERT_EQ(page.status, 200) << page.body.dump();
  EXPECT_EQ(page.body["rows_total"], 20);
  EXPECT_EQ(page.body["mapping"][0].dump(),
            R"({"column":"Name","counter":false,"field":"V00","length":30,"prompt":"Name"})");
  ASSERT_EQ(page.body["rows"].size(), 2u);
  EXPECT_EQ(page.body["rows"][1]["row"], 20);
  EXPECT_EQ(page.body["rows"][1]["name"], "SHP0000042019");
  EXPECT_TRUE(page.body["problems"].empty());

  const Answer bad =
      post(printer, "/api/studio/rows?count=1",
           rows_body(rows + "Q. Longer Than Thirty Bytes Of Name,1 Road,T,SHP1,21\r\n"));
  ASSERT_EQ(bad.status, 200);
  EXPECT_EQ(bad.body["problems"].dump(),
            R"([{"column":"Name","message":"row 21, column \"Name\": the value has 35 bytes, )"
            R"(more than the 30 bytes of V00","row":21}])");
  EXPECT_EQ(post(printer, "/api/studio/rows?count=51", rows_body(rows)).status, 400);
  EXPECT_EQ(post(printer, "/api/studio/rows", "{}").status, 400);
}

TEST(StudioApiTest, BatchPrintsOnlyToThisPrinterOrOnesTheCommandLineNames) {
  LoopbackPrinter named;
  PrinterProcess printer({"--studio-printer", named.uri()});
  ASSERT_TRUE(printer.running());
  const std::string rows = read_file(kMergeData + "/shipping_rows.csv");
  const std::string batch = read_file(kMergeData + "/shipping_batch.prn");

  // A row that cannot be printed: refused whole, nothing anywhere.
  const Answer refused = post(printer, "/api/studio/print?printer=1",
                              rows_body(rows + "A,B,C,SHP12345678901234567,1\r\n"));
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body["problems"][0]["message"],
            "row 21, column \"Parcel\": the value has 20 bytes, more than the 16 bytes of V03");
  // No printer but those named: by number, never by address.
  EXPECT_EQ(post(printer, "/api/studio/print?printer=2", rows_body(rows)).status, 400);
  EXPECT_EQ(post(printer, "/api/studio/print?printer=socket://127.0.0.1:9", rows_body(rows)).status,
            400);
  EXPECT_FALSE(named.wait_for(1, std::chrono::milliseconds(200)));

  const Answer sent = post(printer, "/api/studio/print?printer=1", rows_body(rows));
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  ASSERT_TRUE(named.wait_for(1, std::chrono::seconds(10)));
  EXPECT_EQ(escaped(named.documents().at(0)), escaped(batch));

  const Answer here = post(printer, "/api/studio/print", rows_body(rows));
  ASSERT_EQ(here.status, 200) << here.body.dump();
  EXPECT_EQ(here.body["printer"], "this printer");
  ASSERT_TRUE(printer.wait_for_jobs(1));
  const json jobs = printer.get_json("/api/jobs");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["source"], "studio");
  EXPECT_EQ(jobs[0]["labels"].size(), 20u);
  EXPECT_EQ(escaped(printer.get(jobs[0]["raw"])), escaped(batch));
}

}  // namespace
}  // namespace velnor::testing
