// The page in a real browser: headless Chromium opens it while labels are printed, every
// label's picture loads at its size, a label printed later shows up without a reload, and
// nothing a job carries becomes markup. A screenshot of the page is left in the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "devtools_browser.h"
#include "printer_process.h"
#include "support/port_fixture.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using nlohmann::json;

// The browser: VELNOR_CHROMIUM when set, else chromium on PATH, else Debian's.
std::string chromium_program() {
  if (const char* given = std::getenv("VELNOR_CHROMIUM"); given != nullptr && *given != '\0') {
    return given;
  }
  if (const char* path = std::getenv("PATH")) {
    std::istringstream directories(path);
    for (std::string directory; std::getline(directories, directory, ':');) {
      const std::string candidate = (directory.empty() ? "." : directory) + "/chromium";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return VELNOR_CHROMIUM;
}

// Resolves, within 20 s, to the page's label pictures once at least count have loaded
// (null when they did not).
std::string loaded_pictures(int count) {
  return R"((() => new Promise((resolve) => {
    const deadline = Date.now() + 20000;
    const look = () => {
      const images = [...document.querySelectorAll("img.label-image")];
      if (images.length >= )" +
         std::to_string(count) + R"( && images.every((i) => i.complete && i.naturalWidth > 0)) {
        resolve(images.map((i) => ({id: i.closest("figure").dataset.label,
                                    width: i.naturalWidth, height: i.naturalHeight})));
      } else if (Date.now() > deadline) {
        resolve(null);
      } else {
        setTimeout(look, 50);
      }
    };
    look();
  }))())";
}

// The label sizes the API lists, newest first, as the page lists its pictures.
json api_pictures(const PrinterProcess& printer) {
  json pictures = json::array();
  for (const json& label : printer.get_json("/api/labels")) {
    pictures.push_back(
        {{"id", label["id"]}, {"width", label["width"]}, {"height", label["height"]}});
  }
  return pictures;
}

class BrowserTest : public RealPortTest {};

TEST_F(BrowserTest, PageShowsEveryLabelAndOnePrintedLaterWithoutAReload) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_EQ(OpenPort(printer.socket_uri().c_str()), 0);
  // Markup in a job is shown as the text it is.
  const std::string hostile = "<img src=x onerror=\"window.pwned=1\">";
  ASSERT_EQ(print_label("q400\r\nQ120,24\r\nT10,10,0,3,1,1,N,\"first label\"\r\n" + hostile +
                        "\r\nW1,1\r\n"),
            0);
  ASSERT_EQ(print_label("q300\r\nQ200,24\r\nX10,10,4,290,190\r\nT30,80,0,4,1,1,R,\"SECOND\"\r\n"
                        "W1,1\r\n"),
            0);
  ASSERT_TRUE(printer.wait_for_jobs(2));

  DevToolsBrowser browser(chromium_program(), dir_.file("profile"));
  if (!browser.started()) GTEST_SKIP() << "Chromium cannot start here: " << browser.why_not();
  ASSERT_TRUE(browser.navigate(printer.page_url()));
  EXPECT_EQ(browser.evaluate(loaded_pictures(2)), api_pictures(printer));

  // A label printed now shows up in the page as it stands.
  ASSERT_EQ(browser.evaluate("window.velnorStillHere = 'yes'"), "yes");
  ASSERT_EQ(print_label("q500\r\nQ80,24\r\nLO0,0,500,20\r\nT10,40,0,2,1,1,N,\"third\"\r\nW1,1\r\n"),
            0);
  ClosePort();
  ASSERT_TRUE(printer.wait_for_jobs(3));
  const json pictures = browser.evaluate(loaded_pictures(3));
  EXPECT_EQ(pictures, api_pictures(printer));
  EXPECT_EQ(browser.evaluate("window.velnorStillHere"), "yes");

  EXPECT_EQ(browser.evaluate("document.querySelectorAll('#jobs img:not(.label-image)').length"), 0);
  EXPECT_EQ(browser.evaluate("window.pwned === undefined"), true);
  const json text = browser.evaluate("document.getElementById('job-1').textContent");
  const std::string shown = text.is_string() ? text.get<std::string>() : "";
  EXPECT_NE(shown.find(hostile), std::string::npos) << shown;

  const std::string png = browser.screenshot();
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  write_file(VELNOR_ARTIFACT_DIR "/virtual_printer_page.png", png);
  EXPECT_EQ(printer.stop(), 0);
}

// Resolves to the value of expression once it is truthy, within 20 s (null when it never is).
std::string once(const std::string& expression) {
  return "(() => new Promise((resolve) => {"
         "  const deadline = Date.now() + 20000;"
         "  const look = () => {"
         "    const value = (" + expression + ");"
         "    if (value) resolve(value);"
         "    else if (Date.now() > deadline) resolve(null);"
         "    else setTimeout(look, 50);"
         "  };"
         "  look();"
         "}))()";
}

// The page shows a page of jobs at a time, and a label too large to show whole scaled down to
// its card, with its full picture a link away.
TEST_F(BrowserTest, PagePagesItsJobsAndScalesAHugeLabelToItsCard) {
  PrinterProcess printer;
  ASSERT_TRUE(printer.running());
  ASSERT_TRUE(send_job(printer.tcp_port(), "N\r\nq8000\r\nQ6000,0\r\nX0,0,40,7999,5999\r\nW1\r\n"));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(send_job(printer.tcp_port(), "N\r\nq200\r\nQ40,0\r\nLO0,0,50,20\r\nW1\r\n"));
  }
  ASSERT_TRUE(printer.wait_for_jobs(21));

  DevToolsBrowser browser(chromium_program(), dir_.file("profile"));
  if (!browser.started()) GTEST_SKIP() << "Chromium cannot start here: " << browser.why_not();
  ASSERT_TRUE(browser.navigate(printer.page_url()));
  EXPECT_EQ(browser.evaluate(once("document.querySelectorAll('article.job').length === 20 && "
                                  "!document.getElementById('older').hidden && 'shown'")),
            "shown");
  EXPECT_EQ(browser.evaluate("document.getElementById('job-1') === null"), true);
  EXPECT_EQ(browser.evaluate("document.getElementById('newer').hidden"), true);

  ASSERT_EQ(browser.evaluate("document.getElementById('older').click(), 'clicked'"), "clicked");
  const json huge = browser.evaluate(once(
      "(() => { const img = document.querySelector('#job-1 img.label-image');"
      "  if (!img || !img.complete || img.naturalWidth === 0) return null;"
      "  const figure = img.closest('figure');"
      "  return {src: img.getAttribute('src'), natural: img.naturalWidth,"
      "          fits: img.getBoundingClientRect().width <= figure.clientWidth + 1,"
      "          link: figure.querySelector('a').getAttribute('href'),"
      "          jobs: document.querySelectorAll('article.job').length}; })()"));
  ASSERT_TRUE(huge.is_object()) << huge.dump();
  EXPECT_EQ(huge["src"], "/labels/1-1.preview.png");
  EXPECT_EQ(huge["natural"], 1000);
  EXPECT_EQ(huge["fits"], true);
  EXPECT_EQ(huge["link"], "/labels/1-1.png");
  EXPECT_EQ(huge["jobs"], 1);
  EXPECT_EQ(browser.evaluate("document.getElementById('newer').hidden"), false);
  write_file(VELNOR_ARTIFACT_DIR "/virtual_printer_page_older.png", browser.screenshot());
  EXPECT_EQ(printer.stop(), 0);
}

}  // namespace
}  // namespace velnor::testing
