// The Node.js package as installed: a refused call throws a VelnorError naming the function, the
// code, its name and message and the printer; a printer that cannot be opened rejects; a number
// with two meanings is named by the function; text above U+00FF is refused, not changed; and the
// print runs off the main thread: a printer served by this very process takes the label while
// the print is awaited.   node node_test.mjs OUTPUT_FILE
import assert from "node:assert/strict";
import net from "node:net";
import velnor from "velnor";

const printerName = `file:${process.argv[2]}`;
const printer = await velnor.LabelPrinter.open(printerName);
try {
  assert.throws(() => printer.text(10, 10, "two\r\nlines"), (error) => {
    assert.ok(error instanceof velnor.VelnorError);
    assert.equal(error.function, "VLN_DrawText");
    assert.equal(error.code, velnor.VLN_E_TEXT_REFUSED);
    assert.equal(error.codeName, "VLN_E_TEXT_REFUSED");
    assert.equal(error.printer, printerName);
    assert.equal(error.message, "VLN_DrawText failed: -3003 VLN_E_TEXT_REFUSED: " +
      velnor.codeMessage("VLN_DrawText", -3003) + ` (printer "${printerName}")`);
    return true;
  });
  assert.throws(() => printer.text(10, 10, "\u20ac 5"), /is not an 8-bit character/);
  printer.text(10, 10, "Gr\u00fc\u00dfe", { font: "A" });
  printer.pdf417(200, 100, "PDF", 150, 100, 1).bitmap(300, 10, 1, Buffer.from([0x0f, 0x00]));
  printer.graphic(300, 40, "LOGO");
  printer.raw(Buffer.from("; raw\0\r\n", "latin1"));
  await printer.print(1, 2);
} finally {
  await printer.close();
}

await assert.rejects(velnor.LabelPrinter.open("file:/nonexistent/label.prn"),
  (error) => error.function === "OpenPort" && error.codeName === "VLN_E_PRINTER_OPEN_FAILED");
assert.equal(velnor.codeName("Pulse", -1100), "VLN_E_RAW_TOO_LONG");
assert.equal(velnor.codeName("ChangeCopies", -1100), "VLN_E_PRINT_FILE_NO_BD_TAG");
assert.equal(velnor.codeName("VLN_DrawText", 12345), null);

// A raw TCP printer in this process: it can only take the label while the main thread is free.
const received = [];
const server = net.createServer((socket) => {
  socket.on("data", (chunk) => received.push(chunk));
  socket.on("end", () => socket.end());
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const network = await velnor.LabelPrinter.open(`socket://127.0.0.1:${server.address().port}`);
try {
  network.text(10, 10, "net");
  const printing = network.print();
  assert.throws(() => network.text(10, 40, "late"), /a print is running/);
  await printing;
} finally {
  await network.close();
  server.close();
}
assert.equal(Buffer.concat(received).toString("latin1"), 'N\r\nT10,10,0,3,1,1,N,"net"\r\nW1,1\r\n');
console.log("the Node.js package printed off the main thread and refused as expected");
