// The studio as its users use it, in Debian's Chromium driven by playwright-core: typing
// redraws the picture, a faulty line gets its marker, a click on the barcode selects its line,
// a table of 20 rows gives 20 pictures and prints 20 labels on the virtual printer, each equal
// to its picture and its barcode read back by zxing; a page of another site cannot post.
//   node studio_test.mjs   with VELNOR_PREVIEW_PROGRAM, VELNOR_MERGE_DATA, VELNOR_ARTIFACT_DIR
//   and, for the screenshots kept for review, VELNOR_SHOTS_DIR.
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const program = process.env.VELNOR_PREVIEW_PROGRAM;
const data = process.env.VELNOR_MERGE_DATA;
const artifacts = process.env.VELNOR_ARTIFACT_DIR || ".";
const shots = process.env.VELNOR_SHOTS_DIR || artifacts;
const chromiumPath = process.env.VELNOR_CHROMIUM || "/usr/bin/chromium";
mkdirSync(shots, {recursive: true});

// Every wait is bounded; the whole run too.
const WAIT = 15000;
const overall = setTimeout(() => {
  console.error("the studio test ran out of time");
  process.exit(2);
}, 180000);

// The virtual printer on ports of the system's choosing.
function startPrinter() {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ["--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"],
                        {stdio: ["ignore", "pipe", "inherit"]});
    let output = "";
    const timer = setTimeout(() => reject(new Error("velnor-preview did not start: " + output)),
                             WAIT);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const page = output.match(/page on http:\/\/127\.0\.0\.1:(\d+)\//);
      if (page) {
        clearTimeout(timer);
        resolve({child, url: "http://127.0.0.1:" + page[1]});
      }
    });
    child.on("exit", (code) => reject(new Error("velnor-preview exited " + code + ": " + output)));
  });
}

// Polls fn in the page until it gives a true value (page.waitForFunction evaluates a string,
// which the page's Content-Security-Policy rightly refuses).
async function until(page, fn, arg) {
  for (const deadline = Date.now() + WAIT; Date.now() < deadline;) {
    if (await page.evaluate(fn, arg)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("waited in vain for " + fn.toString().slice(0, 120));
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push("ok   " + name);
  } catch (error) {
    results.push("FAIL " + name + "\n     " + String(error.stack || error).split("\n").join("\n     "));
  }
}

function pngOfDataUrl(url) { return Buffer.from(url.slice(url.indexOf(",") + 1), "base64"); }

// zxing's reading of the Code 128 symbols in PNG files, through Debian's python3-zxing-cpp.
function decodeCode128(paths) {
  const script = "import sys, zxingcpp\nfrom PIL import Image\n" +
    "for p in sys.argv[1:]:\n" +
    "    r = zxingcpp.read_barcode(Image.open(p).convert('L'), formats=zxingcpp.BarcodeFormat.Code128)\n" +
    "    print(r.text if r else '')\n";
  return execFileSync("/usr/bin/python3", ["-c", script, ...paths], {encoding: "utf8"})
    .trimEnd().split("\n");
}

const printer = await startPrinter();
const browser = await chromium.launch({executablePath: chromiumPath,
                                       args: ["--no-sandbox", "--disable-gpu"]});
try {
  const page = await browser.newPage({viewport: {width: 1500, height: 1100}});
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(printer.url + "/studio");
  await page.waitForSelector("img.label-picture", {timeout: WAIT});
  const picture = () => page.$eval("img.label-picture", (img) => img.src);
  const editorText = () => page.evaluate(() => window.studio.editor.getValue());

  await check("typing a line changes the picture", async () => {
    const before = await picture();
    // At the end of line 6 (the bar), a new line: a box.
    await page.click(".CodeMirror-line >> nth=5");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("X500,40,4,780,360", {delay: 20});
    await until(page, (old) => {
      const img = document.querySelector("img.label-picture");
      return img && img.src !== old && window.studio.state.last.elements.some((e) => e.kind === "box");
    }, before);
    assert.match(await editorText(), /LO30,230,400,4\r\nX500,40,4,780,360\r\nW1,1/);
    const box = await page.evaluate(() =>
      window.studio.state.last.elements.find((e) => e.kind === "box"));
    assert.deepEqual([box.x, box.y, box.width, box.height], [500, 40, 280, 320]);
  });

  await check("a faulty line gets its marker and a diagnostic that goes to it", async () => {
    await page.keyboard.press("Enter");
    await page.keyboard.type("T30,300,0,9,1,1,N", {delay: 20});
    await page.waitForSelector(".diag-marker", {timeout: WAIT});
    const marked = await page.evaluate(() => {
      const cm = window.studio.editor;
      const lines = [];
      for (let i = 0; i < cm.lineCount(); i++) {
        if ((cm.lineInfo(i).gutterMarkers || {})["diag-gutter"]) lines.push(i);
      }
      return {lines, text: cm.getLine(lines[0])};
    });
    assert.deepEqual(marked.lines, [7]);
    assert.equal(marked.text, "T30,300,0,9,1,1,N\r");
    const item = await page.textContent("#diagnostics li");
    assert.equal(item, "line 8, label 1: T: expected x,y,rotation,font,h,v,reverse,data: " +
                       "30,300,0,9,1,1,N");
    await page.evaluate(() => window.studio.editor.setCursor({line: 0, ch: 0}));
    await page.click("#diagnostics li");
    assert.equal(await page.evaluate(() => window.studio.editor.getCursor().line), 7);
    await page.screenshot({path: join(shots, "studio-diagnostic.png")});
  });

  await check("a click on the barcode selects the barcode's line and outlines it", async () => {
    const barcode = await page.evaluate(() =>
      window.studio.state.last.elements.find((e) => e.kind === "barcode"));
    const img = await page.$("img.label-picture");
    const box = await img.boundingBox();
    const zoom = await page.$eval("#zoom", (select) => Number(select.value));
    await page.mouse.click(box.x + (barcode.x + barcode.width / 2) * zoom,
                           box.y + (barcode.y + barcode.height / 3) * zoom);
    const chosen = await page.evaluate(() => ({
      selection: window.studio.editor.getSelection(),
      line: window.studio.editor.getCursor("from").line,
    }));
    assert.equal(chosen.line, 4);
    assert.equal(chosen.selection, "B30,80,0,1,2,4,100,B,\"SHP0042\"\r");
    const outline = await page.$eval(".outline.selected", (o) => [o.style.left, o.style.top,
                                                                  o.style.width, o.style.height]);
    assert.deepEqual(outline, [barcode.x * zoom + "px", barcode.y * zoom + "px",
                               barcode.width * zoom + "px", barcode.height * zoom + "px"]);
    await page.screenshot({path: join(shots, "studio-selected.png")});
  });

  await check("the cursor's line has what it drew outlined", async () => {
    await page.click(".CodeMirror-line >> nth=3");  // the text line, SHIP TO
    const text = await page.evaluate(() => window.studio.state.last.elements.find(
      (e) => e.kind === "text" && e.line === 4));
    const outlines = await page.$$eval(".outline", (all) => all.map((o) => [
      o.classList.contains("selected"), o.style.left, o.style.top, o.style.width,
      o.style.height]));
    assert.deepEqual(outlines, [[false, text.x + "px", text.y + "px", text.width + "px",
                                 text.height + "px"]]);
  });

  const rowPictures = [];
  await check("a CSV of 20 rows dropped on the page gives 20 pictures", async () => {
    await page.setInputFiles("#open-job", join(data, "shipping_form.prn"));
    // The form alone prints no label: drawn so once the pause has passed.
    await until(page, () => window.studio.editor.getValue().includes("FS\"SHIP\"") &&
                            window.studio.state.last.labels.length === 0 &&
                            !window.studio.state.inFlight);
    // Dropped as a browser drops a file: a DataTransfer holding it.
    const csv = readFileSync(join(data, "shipping_rows.csv"), "utf8");
    const transfer = await page.evaluateHandle((text) => {
      const dt = new DataTransfer();
      dt.items.add(new File([text], "shipping_rows.csv", {type: "text/csv"}));
      return dt;
    }, csv);
    await page.dispatchEvent("#drop", "drop", {dataTransfer: transfer});
    await until(page, () => document.querySelectorAll("img.row-picture").length === 10,
                               null);
    assert.equal(await page.textContent("#rows-page"), "rows 1–10 of 20");
    await page.screenshot({path: join(shots, "studio-rows.png"), fullPage: true});
    const take = async () => rowPictures.push(...await page.$$eval("img.row-picture",
      (imgs) => imgs.map((i) => ({row: Number(i.dataset.row), src: i.src}))));
    await take();
    await page.click("#rows-next");
    await until(page, () => document.querySelector("img.row-picture")?.dataset.row === "11",
                               null);
    await take();
    assert.deepEqual(rowPictures.map((p) => p.row), Array.from({length: 20}, (_, i) => i + 1));
  });

  await check("printing the batch puts 20 labels on the virtual printer, each its picture", async () => {
    await page.selectOption("#printer", "0");
    await page.click("#print");
    await until(page, () => /sent to this printer/.test(
      document.getElementById("print-status").textContent), null);
    let job;
    for (const deadline = Date.now() + WAIT; Date.now() < deadline;) {
      const jobs = await (await fetch(printer.url + "/api/jobs")).json();
      job = jobs.find((j) => j.source === "studio" && j.done);
      if (job) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(job, "the batch job was printed");
    assert.equal(job.labels.length, 20);
    assert.deepEqual(job.diagnostics, []);
    const paths = [];
    for (let i = 0; i < 20; i++) {
      const printed = Buffer.from(await (await fetch(printer.url + "/labels/" + job.labels[i] +
                                                     ".png")).arrayBuffer());
      // Both come from the same encoder: equal files are equal dots.
      assert.ok(printed.equals(pngOfDataUrl(rowPictures[i].src)), "label " + (i + 1));
      const path = join(artifacts, "studio-batch-" + (i + 1) + ".png");
      writeFileSync(path, printed);
      paths.push(path);
    }
    const parcels = readFileSync(join(data, "shipping_rows.csv"), "utf8").trim().split("\r\n")
      .slice(1).map((line) => line.match(/(SHP\d+)/)[1]);
    assert.deepEqual(decodeCode128(paths), parcels);
  });

  await check("a page of another site cannot post to the printer", async () => {
    const evil = createServer((request, response) => {
      response.setHeader("Content-Type", "text/html");
      response.end(`<!doctype html><form id=f method=post enctype=text/plain
        action="${printer.url}/api/studio/print"><input name=x value=y></form>
        <script>
        fetch("${printer.url}/api/preview", {method: "POST", mode: "no-cors", body: "W1,1\\r\\n"})
          .finally(() => document.getElementById("f").submit());
        </script>`);
    });
    await new Promise((r) => evil.listen(0, "127.0.0.1", r));
    const statuses = [];
    const other = await browser.newPage();
    other.on("response", (response) => {
      if (response.url().startsWith(printer.url)) statuses.push(response.status());
    });
    const before = (await (await fetch(printer.url + "/api/state")).json()).jobs_received;
    await other.goto("http://localhost:" + evil.address().port + "/");
    for (const deadline = Date.now() + WAIT; statuses.length < 2 && Date.now() < deadline;) {
      await new Promise((r) => setTimeout(r, 100));
    }
    evil.close();
    assert.deepEqual(statuses, [403, 403]);
    const after = (await (await fetch(printer.url + "/api/state")).json()).jobs_received;
    assert.equal(after, before);
  });

  await check("the page ran without a script error", async () => assert.deepEqual(errors, []));
} finally {
  await browser.close();
  printer.child.kill("SIGTERM");
  clearTimeout(overall);
}
console.log(results.join("\n"));
process.exit(results.every((r) => r.startsWith("ok")) ? 0 : 1);
