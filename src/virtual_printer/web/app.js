// The virtual printer's page: polls the JSON API and shows every job and label it returns.
// Everything that came from a job goes into the page as text (textContent), never as markup.
"use strict";

const POLL_MS = 500;
// Jobs on one page of the page; older ones are a click away.
const JOBS_PER_PAGE = 20;
const jobsBox = document.getElementById("jobs");
const emptyNote = document.getElementById("empty");
const zoomSelect = document.getElementById("zoom");
const statusLine = document.getElementById("status");
const cards = new Map();   // job id -> {signature, element}
const images = new Map();  // label id -> img, kept across redraws so nothing reloads
let shownVersion = -1;
// The pages looked at before this one: each the "after" it was asked with ("" for the newest).
const pagesBefore = [];
let pageAfter = "";
let olderAfter = null;  // the next page's "after", null when none
let dpi = 203;

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (value !== null && value !== undefined) node.setAttribute(name, String(value));
  }
  for (const child of children) {
    if (child === null || child === undefined) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

function clearNode(node) {
  while (node.firstChild) node.removeChild(node.firstChild);
}

function localTime(iso) {
  const date = new Date(iso);
  return isNaN(date) ? iso : date.toLocaleString();
}

// The width follows the zoom; the height follows the picture, and a card never grows beyond
// the page (a huge label shows scaled down, its full PNG a link away).
function zoomImage(img) {
  const zoom = zoomSelect.value;
  const width = Number(img.dataset.width);
  img.style.width = zoom === "print" ? (width * 25.4 / dpi).toFixed(2) + "mm"
                                     : width * Number(zoom) + "px";
  img.style.aspectRatio = img.dataset.width + " / " + img.dataset.height;
}

function labelImage(label) {
  let img = images.get(label.id);
  if (!img) {
    img = el("img", {src: label.preview || label.png, alt: "label " + label.id,
                     class: "label-image", "data-width": label.width,
                     "data-height": label.height});
    images.set(label.id, img);
  }
  zoomImage(img);
  return img;
}

function table(headings, rows) {
  const head = el("tr", null, ...headings.map((text) => el("th", {scope: "col"}, text)));
  const body = rows.map((cells) => el("tr", null, ...cells.map((cell, i) =>
      el("td", i === cells.length - 1 ? {class: "message"} : null, cell))));
  return el("table", null, el("thead", null, head), el("tbody", null, ...body));
}

function orDash(value) {
  return value === null || value === undefined ? "–" : value;
}

function jobCard(job, labelsById) {
  const labelCount = job.labels_printed === 1 ? "1 label" : job.labels_printed + " labels";
  const header = el("header", null,
      el("h2", null, "Job " + job.id),
      el("span", {class: "meta"},
         localTime(job.time) + " · from " + job.source + " · " + job.size + " bytes · " +
         labelCount),
      job.done ? null : el("span", {class: "receiving"}, "receiving…"),
      job.raw ? el("a", {href: job.raw, download: job.id + ".prn"}, "job bytes") : null);

  const figures = job.labels.map((id) => labelsById.get(id)).filter(Boolean).map((label) =>
      el("figure", {class: "label", "data-label": label.id},
         labelImage(label),
         el("figcaption", null,
            "label " + label.number + " · " + label.width + " × " + label.height + " dots · " +
            label.width_mm + " × " + label.height_mm + " mm" +
            (label.copies > 1 ? " · " + label.copies + " copies" : "") + " · ",
            el("a", {href: label.png, download: label.id + ".png"},
               label.preview && label.preview !== label.png ? "full-size PNG" : "PNG"))));
  const dropped = job.labels_printed - figures.length;

  const parts = [header, el("div", {class: "labels"}, ...figures)];
  if (dropped > 0) {
    parts.push(el("p", {class: "meta"}, dropped + " older label(s) of this job no longer kept"));
  }
  if (job.actions.length > 0) {
    const left = job.actions_not_kept + (job.actions_not_shown || 0);
    const more = left > 0 ? " and " + left + " more" : "";
    parts.push(el("details", {class: "actions"},
        el("summary", null, "Printer actions (" + job.actions.length + more + ")"),
        table(["line", "label", "command", "what it did"], job.actions.map((action) =>
            [action.line, orDash(action.label), action.command, action.text]))));
  }
  if (job.diagnostics.length > 0) {
    const left = job.diagnostics_not_kept + (job.diagnostics_not_shown || 0);
    const more = left > 0 ? " and " + left + " more" : "";
    parts.push(el("details", {class: "diagnostics", open: ""},
        el("summary", null, "Diagnostics (" + job.diagnostics.length + more + ")"),
        table(["line", "byte", "label", "message"], job.diagnostics.map((diagnostic) =>
            [orDash(diagnostic.line), diagnostic.offset, orDash(diagnostic.label),
             diagnostic.message]))));
  }
  return el("article", {class: "job", id: "job-" + job.id}, ...parts);
}

function showJobs(jobs, labels) {
  const labelsById = new Map(labels.map((label) => [label.id, label]));
  const seen = new Set();
  let previous = null;
  for (const job of jobs) {
    seen.add(job.id);
    const signature = JSON.stringify([job.done, job.size, job.labels, job.actions.length,
                                      job.diagnostics.length, job.raw]);
    let card = cards.get(job.id);
    if (!card || card.signature !== signature) {
      const element = jobCard(job, labelsById);
      if (card) card.element.replaceWith(element);
      card = {signature, element};
      cards.set(job.id, card);
    }
    // Newest first: each card goes right after the one before it.
    const wanted = previous ? previous.nextSibling : jobsBox.firstChild;
    if (wanted !== card.element) jobsBox.insertBefore(card.element, wanted);
    previous = card.element;
  }
  for (const [id, card] of cards) {
    if (!seen.has(id)) {
      card.element.remove();
      cards.delete(id);
    }
  }
  for (const id of images.keys()) {
    if (!labelsById.has(id)) images.delete(id);
  }
  emptyNote.hidden = jobs.length > 0;
  if (emptyNote.parentNode !== jobsBox || emptyNote.nextSibling) jobsBox.append(emptyNote);
}

function fillList(list, names, count) {
  clearNode(list);
  for (const name of names) list.append(el("li", null, name));
  if (count > names.length) list.append(el("li", {class: "meta"}, "and " + (count - names.length) + " more"));
}

function showState(state) {
  const printer = state.printer;
  dpi = printer.dpi;
  const about = state.about || {};
  const dl = document.getElementById("printer");
  clearNode(dl);
  const rows = [
    ["Listening", about.listen ? "raw TCP " + about.listen : "–"],
    ["Resolution", printer.dpi + " dpi"],
    ["Label", printer.width + " × " + printer.height + " dots (" + printer.width_mm + " × " +
              printer.height_mm + " mm)"],
    ["Jobs", state.jobs_received + " received, " + state.jobs_kept + " kept"],
    ["Labels", state.labels_printed + " printed, " + state.labels_kept + " kept of " +
               about.max_labels],
  ];
  for (const [term, value] of rows) dl.append(el("dt", null, term), el("dd", null, value));
  fillList(document.getElementById("graphics"), printer.graphics, printer.graphics_count);
  fillList(document.getElementById("forms"), printer.forms, printer.forms_count);
  const events = document.getElementById("events");
  clearNode(events);
  for (const event of state.events.slice().reverse()) {
    events.append(el("li", null, el("time", {datetime: event.time}, localTime(event.time)),
                     event.message));
  }
  if (about.listen) {
    document.getElementById("example").textContent =
        "bash scripts/print-label.sh socket://" + about.listen;
  }
  // Served by --studio alone, the printer takes jobs from the studio only.
  statusLine.textContent = (about.listen ? "printer on " + about.listen
                                         : "printer of the studio (no raw TCP port)") + " · " +
                           state.labels_kept + " label(s) shown";
  statusLine.classList.remove("down");
}

async function getJson(path, withResponse) {
  const response = await fetch(path, {cache: "no-store"});
  if (!response.ok) throw new Error(path + ": " + response.status);
  const body = await response.json();
  return withResponse ? [body, response] : body;
}

// The "after" of the next page from a Link header, null when there is none.
function nextAfter(response) {
  const match = /after=([0-9-]+)/.exec(response.headers.get("Link") || "");
  return match ? match[1] : null;
}

// One page of jobs, and the labels of just those jobs.
async function loadPage() {
  const query = "?limit=" + JOBS_PER_PAGE + (pageAfter ? "&after=" + pageAfter : "");
  const [jobs, response] = await getJson("/api/jobs" + query, true);
  olderAfter = nextAfter(response);
  const count = Math.min(500, jobs.reduce((sum, job) => sum + job.labels.length, 0));
  let labels = [];
  if (count > 0) {
    // The newest label of the first job shown, and those after it.
    labels = await getJson("/api/labels?limit=" + count + "&after=" + (jobs[0].id + 1) + "-0");
  }
  return [jobs, labels];
}

function showPager() {
  document.getElementById("newer").hidden = pagesBefore.length === 0;
  document.getElementById("older").hidden = olderAfter === null;
}

async function poll() {
  try {
    const state = await getJson("/api/state");
    if (state.version !== shownVersion) {
      const [jobs, labels] = await loadPage();
      showState(state);
      showJobs(jobs, labels);
      showPager();
      shownVersion = state.version;
    }
  } catch (error) {
    statusLine.textContent = "the printer does not answer (" + error.message + ")";
    statusLine.classList.add("down");
  }
  setTimeout(poll, POLL_MS);
}

zoomSelect.value = localStorage.getItem("velnor-zoom") || zoomSelect.value;
zoomSelect.addEventListener("change", () => {
  localStorage.setItem("velnor-zoom", zoomSelect.value);
  for (const img of images.values()) zoomImage(img);
});

document.getElementById("older").addEventListener("click", () => {
  if (olderAfter === null) return;
  pagesBefore.push(pageAfter);
  pageAfter = olderAfter;
  shownVersion = -1;
});
document.getElementById("newer").addEventListener("click", () => {
  pageAfter = pagesBefore.pop() || "";
  shownVersion = -1;
});

document.getElementById("clear").addEventListener("click", async () => {
  await fetch("/api/clear", {method: "POST"});
  shownVersion = -1;
});

poll();
