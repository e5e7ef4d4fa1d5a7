// Types of the velnor package: the generated native declarations and codes of lib/api.d.ts, and
// the hand-written LabelPrinter and VelnorError of index.js.
import type { Native } from "./lib/api";

export * from "./lib/api";

/** The library's 57 functions, exactly as they are named (loaded on first use). */
export declare const native: Native;

/** The code's name as functionName returns it (a number can have two meanings), or null. */
export declare function codeName(functionName: string, code: number): string | null;
/** The code's one-line message as functionName returns it, or null. */
export declare function codeMessage(functionName: string, code: number): string | null;

/** A velnor function failed: which one, its code, the code's name and message, the printer. */
export declare class VelnorError extends Error {
  readonly function: string;
  readonly code: number;
  readonly codeName: string | null;
  readonly codeMessage: string | null;
  readonly printer: string | undefined;
}

/** A string is passed as Latin-1 bytes; a Buffer as its bytes. */
export type Text = string | Buffer;

export interface TextOptions {
  /** A resident font 1..5, or a soft font's letter ("A".."Z"). */
  font?: number | string;
  rotation?: 0 | 90 | 180 | 270;
  horizontal?: number;
  vertical?: number;
  reverse?: boolean;
}

export interface BarcodeOptions {
  narrow?: number;
  wide?: number;
  readable?: boolean;
  rotation?: 0 | 90 | 180 | 270;
}

/**
 * One open printer and its current label. The drawing calls return the printer; print() runs
 * the library's print call on a worker thread. Failures throw or reject with a VelnorError.
 */
export declare class LabelPrinter {
  static open(name: string): Promise<LabelPrinter>;
  readonly name: string;
  clear(): this;
  labelSize(widthDots: number, heightDots: number, gapDots?: number): this;
  text(x: number, y: number, text: Text, options?: TextOptions): this;
  /** type is text: "1" for Code 128, "E30" for EAN-13, ... */
  barcode(x: number, y: number, type: Text, data: Text, height: number,
          options?: BarcodeOptions): this;
  box(x: number, y: number, endX: number, endY: number, thickness?: number): this;
  bar(x: number, y: number, width: number, height: number): this;
  /** A PDF417 symbol in a width x height box: security level 0..8. */
  pdf417(x: number, y: number, data: Text, width: number, height: number, level?: number): this;
  storeGraphic(name: Text, path: Text): this;
  graphic(x: number, y: number, name: Text): this;
  bitmap(x: number, y: number, widthBytes: number, data: Uint8Array): this;
  raw(data: Uint8Array): this;
  print(number?: number, copies?: number): Promise<this>;
  close(): Promise<void>;
}
