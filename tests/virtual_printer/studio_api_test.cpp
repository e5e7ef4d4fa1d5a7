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

}  // namespace
}  // namespace velnor::testing
