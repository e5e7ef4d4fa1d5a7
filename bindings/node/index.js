// The velnor library for Node.js: the generated declarations of lib/api.js bound with koffi
// (velnor.native), the named codes, VelnorError and the checked, async-friendly LabelPrinter.
"use strict";

const koffi = require("koffi");
const api = require("./lib/api");

function libraryCandidates() {
  if (process.env.VELNOR_LIBRARY) return [process.env.VELNOR_LIBRARY];
  if (process.platform === "win32") return ["velnor.dll"];
  if (process.platform === "darwin") return ["libvelnor.2.dylib", "libvelnor.dylib"];
  return ["libvelnor.so.2", "libvelnor.so"];
}

function loadLibrary() {
  const errors = [];
  for (const candidate of libraryCandidates()) {
    try {
      return koffi.load(candidate);
    } catch (error) {
      errors.push(`${candidate}: ${error.message}`);
    }
  }
  throw new Error(
    "cannot load the velnor library (set VELNOR_LIBRARY to its path): " + errors.join("; "));
}

// Text is 8-bit: a string goes as Latin-1 bytes (a character above U+00FF is refused rather than
// changed), a Buffer as its bytes, null as a null pointer.
function eightBit(value, what) {
  if (value === null || value === undefined || Buffer.isBuffer(value)) {
    return value === undefined ? null : value;
  }
  if (typeof value !== "string") throw new TypeError(`${what}: a string, a Buffer or null`);
  for (let i = 0; i < value.length; i++) {
    if (value.charCodeAt(i) > 0xff) {
      throw new RangeError(`${what}: ${JSON.stringify(value[i])} is not an 8-bit character`);
    }
  }
  return Buffer.from(value + "\0", "latin1");
}

function bind(library) {
  // 32-bit Windows exports every function as __stdcall; elsewhere there is one C convention.
  const convention = process.platform === "win32" && process.arch === "ia32" ? "__stdcall" : "";
  const native = {};
  const calls = {};
  for (const [name, result, args] of api.FUNCTIONS) {
    const types = args.map(([, , type]) => type);
    const returns = result === "none" ? "void" : "int";
    const call = convention
      ? library.func(convention, name, returns, types)
      : library.func(name, returns, types);
    const convert = (values) =>
      args.map(([argument, kind], i) =>
        kind === "string" ? eightBit(values[i], `${name} ${argument}`) : values[i]);
    native[name] = (...values) => call(...convert(values));
    // The same call on a worker thread of libuv's pool, as a promise of its result. The
    // callback holds the converted arguments, so that no Buffer the thread reads is collected.
    calls[name] = (...values) => {
      const converted = convert(values);
      return new Promise((resolve, reject) => {
        call.async(...converted, (error, value) => {
          converted.length = 0;
          if (error) reject(error);
          else resolve(value);
        });
      });
    };
  }
  return { native, calls };
}

let bound = null;
function library() {
  if (!bound) bound = bind(loadLibrary());
  return bound;
}

function row(functionName, code) {
  let any = null;
  for (const entry of api.CODES) {
    if (entry[0] !== code) continue;
    if (entry[3].includes(functionName)) return entry;
    if (!any) any = entry;
  }
  return any;
}

/** The code's name as functionName returns it, or null. */
function codeName(functionName, code) {
  const entry = row(functionName, code);
  return entry ? entry[1] : null;
}

/** The code's one-line message as functionName returns it, or null. */
function codeMessage(functionName, code) {
  const entry = row(functionName, code);
  return entry ? entry[2] : null;
}

/** A velnor function failed: which one, its code, the code's name and message, the printer. */
class VelnorError extends Error {
  constructor(functionName, code, printer) {
    const name = codeName(functionName, code);
    const message = codeMessage(functionName, code);
    super(`${functionName} failed: ${code} ${name || "unknown code"}: ${message || "no message"}` +
      (printer === undefined ? "" : ` (printer ${JSON.stringify(printer)})`));
    this.name = "VelnorError";
    this.function = functionName;
    this.code = code;
    this.codeName = name;
    this.codeMessage = message;
    this.printer = printer;
  }
}

// The library serves one printer at a time, in the whole process.
let openPrinter = null;

function byte(value, what) {
  if (typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 255) {
    return value;
  }
  if (typeof value === "string" && value.length === 1 && value.charCodeAt(0) <= 0xff) {
    return value.charCodeAt(0);
  }
  throw new RangeError(`${what}: a byte (0 to 255) or one 8-bit character`);
}

function quarterTurns(degrees) {
  if (![0, 90, 180, 270].includes(degrees)) throw new RangeError("rotation: 0, 90, 180 or 270");
  return degrees / 90;
}

/**
 * One open printer and its current label. The drawing calls append a line each and return the
 * printer; print() submits the label on a worker thread, so the event loop runs on while the
 * printer takes it. Every call checks its result and throws (or rejects with) a VelnorError.
 */
class LabelPrinter {
  /** Opens the printer (off the main thread: a network printer may take a while). */
  static async open(name) {
    const printer = new LabelPrinter(name);
    if (openPrinter) throw new Error(`the printer ${JSON.stringify(openPrinter.name)} is open`);
    openPrinter = printer;
    try {
      printer.check("OpenPort", await library().calls.OpenPort(name));
      printer.opened = true;
      printer.check("VLN_ClearBuffer", library().native.VLN_ClearBuffer());
    } catch (error) {
      await printer.close();
      throw error;
    }
    return printer;
  }

  constructor(name) {
    this.name = name;
    this.opened = false;
    this.printing = null;
  }

  check(functionName, result) {
    if (result !== api.VLN_OK) throw new VelnorError(functionName, result, this.name);
    return this;
  }

  // The library's state is the process's: no call while this printer is closed or printing.
  ready() {
    if (openPrinter !== this) throw new Error(`the printer ${JSON.stringify(this.name)} is closed`);
    if (this.printing) throw new Error("a print is running: await it first");
  }

  call(functionName, ...values) {
    this.ready();
    return this.check(functionName, library().native[functionName](...values));
  }

  /** Starts a new label (the one after a print starts by itself). */
  clear() {
    return this.call("VLN_ClearBuffer");
  }

  labelSize(widthDots, heightDots, gapDots = 24) {
    this.call("VLN_SetLabelWidth", widthDots);
    return this.call("VLN_SetLabelHeight", heightDots, gapDots);
  }

  /** Text in a resident font 1..5, or a soft font's letter. */
  text(x, y, text, { font = 3, rotation = 0, horizontal = 1, vertical = 1, reverse = false } = {}) {
    return this.call("VLN_DrawText", x, y, quarterTurns(rotation), byte(font, "font"), horizontal,
      vertical, reverse ? 0x52 : 0x4e, text);
  }

  barcode(x, y, type, data, height,
    { narrow = 2, wide = 4, readable = true, rotation = 0 } = {}) {
    return this.call("VLN_DrawBarcode", x, y, quarterTurns(rotation), type, narrow, wide, height,
      readable ? 0x42 : 0x4e, data);
  }

  box(x, y, endX, endY, thickness = 1) {
    return this.call("VLN_DrawRectangle", x, y, thickness, endX, endY);
  }

  bar(x, y, width, height) {
    return this.call("VLN_DrawLineOr", x, y, width, height);
  }

  /** A PDF417 symbol in a width x height box: security level 0..8, modules 2 x 4 dots. */
  pdf417(x, y, data, width, height, level = 0) {
    return this.call("VLN_DrawBar2D_Pdf417", x, y, width, height, level, 0, 2, 4, 0, 0, 0, 0,
      data);
  }

  /** Downloads the PCX file at path into the printer under name. */
  storeGraphic(name, path) {
    return this.call("VLN_PcxGraphicsDownload", name, path);
  }

  /** Places the graphic stored under name. */
  graphic(x, y, name) {
    return this.call("VLN_DrawPcxGraphics", x, y, name);
  }

  /** Rows of widthBytes bytes, most significant bit leftmost, a 0 bit black. */
  bitmap(x, y, widthBytes, data) {
    if (!(widthBytes > 0) || data.length % widthBytes !== 0) {
      throw new RangeError("data must be whole rows of widthBytes bytes");
    }
    return this.call("VLN_DrawBinGraphics", x, y, widthBytes, data.length / widthBytes, data);
  }

  /** Bytes of the printer's command language, appended unchanged. */
  raw(data) {
    return this.call("Pulse", data, data.length, 0);
  }

  /** Prints the label, number labels each copies times, off the main thread. */
  async print(number = 1, copies = 1) {
    this.ready();
    this.printing = library().calls.VLN_PrintLabel(number, copies);
    let result;
    try {
      result = await this.printing;
    } finally {
      this.printing = null;
    }
    this.check("VLN_PrintLabel", result);
    return this.clear();
  }

  /** Closes the printer; a running print is waited for first. */
  async close() {
    if (this.printing) await this.printing.catch(() => {});
    if (openPrinter !== this) return;
    openPrinter = null;
    if (this.opened) library().native.ClosePort();
    this.opened = false;
  }
}

module.exports = {
  ...Object.fromEntries(Object.entries(api).filter(([key]) => /^VLN_/.test(key))),
  VERSION: api.VERSION,
  get native() {
    return library().native;
  },
  codeName,
  codeMessage,
  VelnorError,
  LabelPrinter,
};
