// The virtual printer's page: polls the JSON API and shows every job and label it returns.
// Everything that came from a job goes into the page as text (textContent), never as markup.
"use strict";

const POLL_MS = 500;
const jobsBox = document.getElementById("jobs");
const emptyNote = document.getElementById("empty");
const zoomSelect = document.getElementById("zoom");
const statusLine = document.getElementById("status");
const cards = new Map();   // job id -> {signature, element}
const images = new Map();  // label id -> img, kept across redraws so nothing reloads
let shownVersion = -1;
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

function zoomImage(img) {
  const zoom = zoomSelect.value;
  const width = Number(img.dataset.width);
  const height = Number(img.dataset.height);
  if (zoom === "print") {
    img.style.width = (width * 25.4 / dpi).toFixed(2) + "mm";
    img.style.height = (height * 25.4 / dpi).toFixed(2) + "mm";
  } else {
    img.style.width = width * Number(zoom) + "px";
    img.style.height = height * Number(zoom) + "px";
  }
}

function labelImage(label) {
  let img = images.get(label.id);
  if (!img) {
    img = el("img", {src: label.png, alt: "label " + label.id, class: "label-image",
                     "data-width": label.width, "data-height": label.height});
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
            el("a", {href: label.png, download: label.id + ".png"}, "PNG"))));
  const dropped = job.labels_printed - figures.length;

  const parts = [header, el("div", {class: "labels"}, ...figures)];
  if (dropped > 0) {
    parts.push(el("p", {class: "meta"}, dropped + " older label(s) of this job no longer kept"));
  }
  if (job.actions.length > 0) {
    const more = job.actions_not_kept > 0 ? " and " + job.actions_not_kept + " more" : "";
    parts.push(el("details", {class: "actions"},
        el("summary", null, "Printer actions (" + job.actions.length + more + ")"),
        table(["line", "label", "command", "what it did"], job.actions.map((action) =>
            [action.line, orDash(action.label), action.command, action.text]))));
  }
  if (job.diagnostics.length > 0) {
    const more = job.diagnostics_not_kept > 0 ? " and " + job.diagnostics_not_kept + " more" : "";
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

function fillList(list, names) {
  clearNode(list);
  for (const name of names) list.append(el("li", null, name));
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
               state.max_labels],
  ];
  for (const [term, value] of rows) dl.append(el("dt", null, term), el("dd", null, value));
  fillList(document.getElementById("graphics"), printer.graphics);
  fillList(document.getElementById("forms"), printer.forms);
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
  statusLine.textContent = "printer on " + (about.listen || "?") + " · " +
                           state.labels_kept + " label(s) shown";
  statusLine.classList.remove("down");
}

async function getJson(path) {
  const response = await fetch(path, {cache: "no-store"});
  if (!response.ok) throw new Error(path + ": " + response.status);
  return response.json();
}

async function poll() {
  try {
    const state = await getJson("/api/state");
    if (state.version !== shownVersion) {
      const [jobs, labels] = await Promise.all([getJson("/api/jobs"), getJson("/api/labels")]);
      showState(state);
      showJobs(jobs, labels);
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

document.getElementById("clear").addEventListener("click", async () => {
  await fetch("/api/clear", {method: "POST"});
  shownVersion = -1;
});

poll();
