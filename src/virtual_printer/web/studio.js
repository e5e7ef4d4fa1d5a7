// The studio: the job in an editor, drawn by the virtual printer's renderer while one types
// (POST /api/preview), each dot of a picture tied back to the line that drew it; a table of
// rows dropped on the page fills the job's form (POST /api/studio/rows) and prints as a batch
// (POST /api/studio/print). Nothing a job holds is ever made into markup: text goes in as text.
"use strict";

const PAUSE_MS = 150;
const ROWS_PER_PAGE = 10;
const EXAMPLE =
  "N\r\nq812\r\nQ400,24\r\nT30,30,0,3,1,1,N,\"SHIP TO: J. Smith\"\r\n" +
  "B30,80,0,1,2,4,100,B,\"SHP0042\"\r\nLO30,230,400,4\r\nW1,1\r\n";

const $ = (id) => document.getElementById(id);
const el = (tag, props = {}, children = []) => {
  const node = document.createElement(tag);
  Object.assign(node, props);
  for (const child of children) node.append(child);
  return node;
};

// The job as the printer reads it: every character up to U+00FF is that byte (so that a job
// opened from a file, binary data and all, goes back unchanged); any other as its UTF-8 bytes.
// starts[i] is the byte offset of character i, so that a byte offset finds its place again.
function encode(text) {
  const bytes = [];
  const starts = new Array(text.length + 1);
  for (let i = 0; i < text.length; i++) {
    starts[i] = bytes.length;
    const code = text.charCodeAt(i);
    if (code <= 0xff) {
      bytes.push(code);
    } else {
      let point = text.codePointAt(i);
      const utf8 = unescape(encodeURIComponent(String.fromCodePoint(point)));
      for (let k = 0; k < utf8.length; k++) bytes.push(utf8.charCodeAt(k));
      if (point > 0xffff) starts[++i] = bytes.length;
    }
  }
  starts[text.length] = bytes.length;
  return {bytes: new Uint8Array(bytes), starts};
}

// The character at a byte offset: the last one starting at or before it.
function charAt(starts, byte) {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= byte) low = middle; else high = middle - 1;
  }
  return low;
}

function decodeLatin1(buffer) {
  const bytes = new Uint8Array(buffer);
  let text = "";
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return text;
}

function base64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 8192) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  return btoa(binary);
}

function millimetres(dots, dpi) { return Math.round(dots * 254 / dpi) / 10; }

// The language's highlighting: the command letters at a line's start, numbers, quoted text,
// variable and counter references outside quotes.
CodeMirror.defineSimpleMode("label-commands", {
  start: [
    {regex: /"(?:[^"]*)"?/, token: "string"},
    {regex: /[A-Za-z^@?][A-Za-z]?(?=[-\d,"]|\s*$|[A-Z])/, sol: true, token: "keyword"},
    {regex: /V\d\d|C\d/, token: "variable-2"},
    {regex: /-?\d+/, token: "number"},
    {regex: /[,]/, token: null},
  ],
});

const editor = CodeMirror.fromTextArea($("job"), {
  mode: "label-commands",
  lineNumbers: true,
  lineSeparator: "\n",  // a CR stays in its line, so the job's bytes go back as they came
  gutters: ["diag-gutter", "CodeMirror-linenumbers"],
  // Control bytes are shown as a dot, but not the CR that ends every line.
  specialChars: /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f\u00ad\u200b-\u200f\u2028\u2029\ufeff]/,
  extraKeys: {Enter: (cm) => cm.replaceSelection("\r\n", "end", "+input")},
});
// What is typed at a line's end goes before the CR that ends it, never after.
editor.on("beforeChange", (cm, change) => {
  if (change.origin !== "+input" && change.origin !== "paste") return;
  const line = cm.getLine(change.from.line);
  if (CodeMirror.cmpPos(change.from, change.to) === 0 && line.endsWith("\r") &&
      change.from.ch === line.length) {
    const before = {line: change.from.line, ch: line.length - 1};
    change.update(before, before, change.text);
  }
});
editor.setOption("specialCharPlaceholder", (ch) => {
  const node = el("span", {className: "cm-invalidchar", title: "\\u" +
    ch.charCodeAt(0).toString(16).padStart(4, "0")});
  node.textContent = "\u2022";
  return node;
});

const state = {
  last: null,        // the last answer drawn
  encoded: null,     // the job it was drawn from
  inFlight: false,
  again: false,
  timer: 0,
  diagnosticLines: [],
  dataMarks: [],
  selected: null,    // the element clicked
  rows: null,        // {text, from, answer}
  printers: [],
};
window.studio = {editor, state};  // for the tests and the curious

function setStatus(text, bad = false) {
  $("status").textContent = text;
  $("status").classList.toggle("down", bad);
}

function query() {
  return "dpi=" + $("dpi").value + "&width=" + (Number($("width").value) || 0) +
    "&state=" + $("state").value;
}

// Binary data after a graphic's line or a bitmap's header is shown as its size.
function markData(text) {
  for (const mark of state.dataMarks) mark.clear();
  state.dataMarks = [];
  const pattern = /(^|\n)(GM"[^"\r\n]*"(\d+)\r?\n|GW-?\d+,-?\d+,(\d+),(\d+))/g;
  let match;
  while ((match = pattern.exec(text)) !== null) {
    const size = match[3] !== undefined ? Number(match[3]) : Number(match[4]) * Number(match[5]);
    const from = match.index + match[1].length + match[2].length;
    const to = Math.min(text.length, from + size);
    if (size <= 0 || to <= from) continue;
    const widget = el("span", {className: "data-block",
                               textContent: size + " bytes of data"});
    state.dataMarks.push(editor.markText(editor.posFromIndex(from), editor.posFromIndex(to),
                                         {replacedWith: widget, atomic: true}));
    pattern.lastIndex = to;
  }
}

function schedule() {
  clearTimeout(state.timer);
  state.timer = setTimeout(redraw, PAUSE_MS);
}

async function redraw() {
  if (state.inFlight) {
    state.again = true;  // one request at a time: the newest text is drawn when it returns
    return;
  }
  state.inFlight = true;
  const text = editor.getValue();
  const encoded = encode(text);
  try {
    const answer = await fetch("/api/preview?" + query(), {
      method: "POST", body: encoded.bytes, headers: {"Content-Type": "application/octet-stream"},
    });
    const body = await answer.json();
    if (!answer.ok) {
      setStatus(body.error || ("the printer answered " + answer.status), true);
    } else {
      state.last = body;
      state.encoded = encoded;
      show(body);
      const labels = body.labels.length + body.labels_not_shown;
      setStatus(labels + (labels === 1 ? " label, " : " labels, ") + body.diagnostics.length +
        (body.diagnostics.length === 1 ? " diagnostic" : " diagnostics"));
    }
  } catch (error) {
    setStatus("the printer cannot be reached: " + error.message, true);
  }
  state.inFlight = false;
  if (state.again) {
    state.again = false;
    redraw();
  }
}

function lineOfByte(byte) {
  if (!state.encoded) return 0;
  return editor.posFromIndex(charAt(state.encoded.starts, byte)).line;
}

// The byte range of an editor line: from its first byte to the next line's.
function bytesOfLine(line) {
  const starts = state.encoded.starts;
  const from = editor.indexFromPos({line, ch: 0});
  const to = line + 1 < editor.lineCount() ? editor.indexFromPos({line: line + 1, ch: 0})
                                             : starts.length - 1;
  return [starts[from], starts[to]];
}

function drawRuler(canvas, length, zoom, dpi, across) {
  const size = Math.ceil(length * zoom);
  canvas.width = across ? 28 : size;
  canvas.height = across ? size : 28;
  const g = canvas.getContext("2d");
  g.fillStyle = "#f4f5f7";
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.fillStyle = "#5b6575";
  g.font = "9px sans-serif";
  const tick = (at, long, text, mm) => {
    const p = Math.round(at * zoom) + 0.5;
    // Dots on the outer half, millimetres on the inner half.
    const from = mm ? 28 - long : 0;
    if (across) g.fillRect(from, p, long, 1); else g.fillRect(p, from, 1, long);
    if (text !== null) {
      if (across) {
        g.save();
        g.translate(mm ? 14 : 9, p + 2);
        g.rotate(-Math.PI / 2);
        g.fillText(text, 0, 0);
        g.restore();
      } else {
        g.fillText(text, p + 2, mm ? 19 : 9);
      }
    }
  };
  // Fewer figures where they stand turned, or small.
  const step = zoom < 1 || across ? 100 : 50;
  for (let d = 0; d <= length; d += 10) tick(d, d % step === 0 ? 10 : 4, d % step === 0 ? String(d) : null, false);
  const perMm = dpi / 25.4;
  const mmStep = zoom < 1 || across ? 20 : 10;
  for (let m = 0; m * perMm <= length; m++) {
    const labelled = m % mmStep === 0;
    tick(m * perMm, labelled ? 10 : m % 5 === 0 ? 6 : 3, labelled && m > 0 ? m + " mm" : null, true);
  }
}

function show(answer) {
  const zoom = Number($("zoom").value);
  const labels = $("labels");
  labels.replaceChildren();
  const dpi = answer.dpi;
  answer.labels.forEach((label) => {
    const img = el("img", {className: "label-picture", src: label.png,
                           alt: "label " + label.number});
    img.width = label.width * zoom;
    img.height = label.height * zoom;
    img.dataset.label = label.number;
    img.addEventListener("click", (event) => pick(label, img, event));
    const paper = el("div", {className: "paper"}, [img]);
    paper.dataset.label = label.number;
    const top = el("canvas");
    const left = el("canvas");
    drawRuler(top, label.width, zoom, dpi, false);
    drawRuler(left, label.height, zoom, dpi, true);
    const corner = el("div", {className: "corner", textContent: "dots mm"});
    const download = el("a", {href: label.png, download: "label-" + label.number + ".png",
                              textContent: "PNG"});
    const caption = el("figcaption", {}, [
      "Label " + label.number + ": " + label.width + " × " + label.height + " dots, " +
      label.width_mm + " × " + label.height_mm + " mm at " + dpi + " dpi" +
      (label.copies > 1 ? ", " + label.copies + " copies" : ""), download]);
    labels.append(el("figure", {className: "label-figure"},
                     [caption, el("div", {className: "stage"}, [corner, top, left, paper])]));
  });
  if (answer.labels_not_shown > 0) {
    labels.append(el("p", {textContent: answer.labels_not_shown + " more labels not shown"}));
  }
  if (answer.labels.length === 0) {
    labels.append(el("p", {className: "empty",
                           textContent: "The job prints no label (a label prints at W)."}));
  }
  showDiagnostics(answer.diagnostics);
  outlineCursorLine();
}

function showDiagnostics(diagnostics) {
  for (const line of state.diagnosticLines) {
    editor.removeLineClass(line, "background", "diag-line");
  }
  editor.clearGutter("diag-gutter");
  state.diagnosticLines = [];
  const list = $("diagnostics");
  list.replaceChildren();
  if (diagnostics.length === 0) list.append(el("li", {className: "none", textContent: "none"}));
  for (const d of diagnostics) {
    const line = d.line === null ? null : lineOfByte(d.byte);
    const where = line === null ? "the job" : "line " + (line + 1);
    const item = el("li", {textContent: where + (d.label ? ", label " + d.label : "") + ": " +
                                        d.message});
    list.append(item);
    if (line === null) continue;
    item.addEventListener("click", () => {
      editor.setCursor({line, ch: 0});
      editor.scrollIntoView({line, ch: 0}, 60);
      editor.focus();
    });
    const marker = el("span", {className: "diag-marker", textContent: "!", title: d.message});
    editor.setGutterMarker(line, "diag-gutter", marker);
    editor.addLineClass(line, "background", "diag-line");
    state.diagnosticLines.push(line);
  }
}

function outline(paper, element, selected) {
  const zoom = Number($("zoom").value);
  const box = el("div", {className: "outline" + (selected ? " selected" : "")});
  box.style.left = element.x * zoom + "px";
  box.style.top = element.y * zoom + "px";
  box.style.width = Math.max(2, element.width * zoom) + "px";
  box.style.height = Math.max(2, element.height * zoom) + "px";
  box.dataset.line = element.line;
  paper.append(box);
}

// What the line under the cursor drew, outlined on every label.
function outlineCursorLine() {
  for (const box of document.querySelectorAll(".outline")) box.remove();
  if (!state.last || !state.encoded) return;
  const [from, to] = bytesOfLine(editor.getCursor().line);
  for (const element of state.last.elements) {
    const paper = document.querySelector('.paper[data-label="' + element.label + '"]');
    if (!paper) continue;
    const selected = state.selected === element;
    if ((element.byte >= from && element.byte < to) || selected) {
      outline(paper, element, selected);
    }
  }
}

// A click on a dot selects the line whose element covers it, the smallest when several do.
function pick(label, img, event) {
  if (!state.last) return;
  const zoom = img.width / label.width;
  const rect = img.getBoundingClientRect();
  const x = Math.floor((event.clientX - rect.left) / zoom);
  const y = Math.floor((event.clientY - rect.top) / zoom);
  let best = null;
  for (const element of state.last.elements) {
    if (element.label !== label.number) continue;
    if (x < element.x || y < element.y || x >= element.x + element.width ||
        y >= element.y + element.height) continue;
    if (!best || element.width * element.height < best.width * best.height) best = element;
  }
  state.selected = best;
  if (!best) {
    setStatus("nothing drawn at " + x + ", " + y);
    outlineCursorLine();
    return;
  }
  const line = lineOfByte(best.byte);
  editor.setSelection({line, ch: 0}, {line, ch: editor.getLine(line).length});
  editor.scrollIntoView({line, ch: 0}, 60);
  setStatus(best.kind + " at " + best.x + ", " + best.y + " (" + best.width + " × " +
            best.height + " dots), drawn by line " + (line + 1));
  outlineCursorLine();
}

editor.on("changes", () => {
  state.selected = null;
  schedule();
});
editor.on("cursorActivity", () => {
  // A dot's element stays chosen while the cursor stays on the line that drew it.
  if (state.selected && lineOfByte(state.selected.byte) !== editor.getCursor().line) {
    state.selected = null;
  }
  outlineCursorLine();
});
for (const id of ["dpi", "width", "state"]) $(id).addEventListener("change", () => {
  redraw();
  if (state.rows) drawRows();
});
$("zoom").addEventListener("change", () => state.last && show(state.last));

function download(name, blob) {
  const link = el("a", {href: URL.createObjectURL(blob), download: name});
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

$("download-job").addEventListener("click", () => {
  download("label.prn", new Blob([encode(editor.getValue()).bytes],
                                 {type: "application/octet-stream"}));
});

$("open-job").addEventListener("change", async (event) => {
  const file = event.target.files[0];
  if (!file) return;
  editor.setValue(decodeLatin1(await file.arrayBuffer()));
  markData(editor.getValue());
});

// ---- Rows: a form filled from a table ----------------------------------------------------

function rowsBody() {
  return JSON.stringify({form: base64(encode(editor.getValue()).bytes), rows: state.rows.text});
}

async function drawRows() {
  const rows = state.rows;
  const name = $("name-column").value;
  const answer = await fetch("/api/studio/rows?" + query() + "&from=" + rows.from + "&count=" +
                             ROWS_PER_PAGE + (name ? "&name=" + encodeURIComponent(name) : ""),
                             {method: "POST", body: rowsBody(),
                              headers: {"Content-Type": "application/json"}});
  const body = await answer.json();
  $("rows-result").hidden = false;
  const pictures = $("row-pictures");
  pictures.replaceChildren();
  $("problems").replaceChildren();
  $("mapping").replaceChildren();
  if (!answer.ok) {
    $("rows-summary").textContent = body.error || ("the printer answered " + answer.status);
    rows.answer = null;
    return;
  }
  rows.answer = body;
  $("rows-summary").textContent = "Form \"" + body.form + "\", " + body.rows_total +
    (body.rows_total === 1 ? " row" : " rows") + ". Each field takes a column:";
  $("mapping").append(el("tr", {}, ["Field", "Prompt", "Size", "Column"].map(
    (text) => el("th", {textContent: text}))));
  for (const field of body.mapping) {
    $("mapping").append(el("tr", {}, [field.field, field.prompt,
      field.length + (field.counter ? " digits" : " bytes"), field.column].map(
      (text) => el("td", {textContent: text}))));
  }
  const select = $("name-column");
  if (select.options.length === 0) {
    select.append(el("option", {value: "", textContent: "the row number only"}));
    for (const column of body.columns) select.append(el("option", {value: column, textContent: column}));
  }
  for (const problem of body.problems) {
    $("problems").append(el("li", {textContent: problem.message}));
  }
  for (const row of body.rows) {
    for (const label of row.labels) {
      const img = el("img", {className: "row-picture", src: label.png,
                             alt: "row " + row.row});
      img.dataset.row = row.row;
      pictures.append(el("figure", {className: "row-figure"}, [img,
        el("figcaption", {textContent: "Row " + row.row + (row.name ? ": " + row.name : "") +
          (row.diagnostics.length ? " (" + row.diagnostics.join("; ") + ")" : "")})]));
    }
  }
  if (body.rows_not_drawn > 0) {
    pictures.append(el("p", {textContent: body.rows_not_drawn +
      " rows of this page not drawn: together they take longer than one job may"}));
  }
  const last = Math.min(body.rows_total, rows.from + ROWS_PER_PAGE);
  $("rows-page").textContent = "rows " + (rows.from + 1) + "–" + last + " of " + body.rows_total;
  $("rows-prev").disabled = rows.from === 0;
  $("rows-next").disabled = last >= body.rows_total;
  $("print").disabled = body.problems.length > 0;
}

async function takeRows(file) {
  state.rows = {text: await file.text(), from: 0, answer: null};
  $("name-column").replaceChildren();
  $("print-status").textContent = "";
  await drawRows();
}

const drop = $("drop");
for (const target of [drop, document.body]) {
  target.addEventListener("dragover", (event) => {
    event.preventDefault();
    drop.classList.add("over");
  });
}
document.body.addEventListener("dragleave", () => drop.classList.remove("over"));
document.body.addEventListener("drop", (event) => {
  event.preventDefault();
  drop.classList.remove("over");
  const file = event.dataTransfer.files[0];
  if (file) takeRows(file);
});
$("open-rows").addEventListener("change", (event) => {
  if (event.target.files[0]) takeRows(event.target.files[0]);
});
$("name-column").addEventListener("change", drawRows);
$("rows-prev").addEventListener("click", () => {
  state.rows.from = Math.max(0, state.rows.from - ROWS_PER_PAGE);
  drawRows();
});
$("rows-next").addEventListener("click", () => {
  state.rows.from += ROWS_PER_PAGE;
  drawRows();
});
$("print").addEventListener("click", async () => {
  const index = $("printer").value;
  $("print-status").textContent = "printing…";
  const answer = await fetch("/api/studio/print?printer=" + index, {
    method: "POST", body: rowsBody(), headers: {"Content-Type": "application/json"}});
  const body = await answer.json();
  $("print-status").textContent = answer.ok
    ? body.rows + " labels (" + body.bytes + " bytes) sent to " + body.printer +
      (body.job ? " as job " + body.job : "")
    : (body.error || "refused") +
      (body.problems ? ": " + body.problems.map((p) => p.message).join("; ") : "");
});

async function start() {
  try {
    const info = await (await fetch("/api/studio")).json();
    $("dpi").value = String(info.dpi);
    $("width").value = String(info.width);
    state.printers = info.printers;
    $("printer").append(el("option", {value: "0", textContent: "this virtual printer"}));
    info.printers.forEach((name, i) => {
      $("printer").append(el("option", {value: String(i + 1), textContent: name}));
    });
  } catch (error) {
    setStatus("the printer cannot be reached: " + error.message, true);
  }
  editor.setValue(EXAMPLE);
  markData(EXAMPLE);
}
start();
