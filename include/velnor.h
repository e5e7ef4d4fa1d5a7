/*
 * velnor: a driver library for thermal label printers.
 *
 * Conventions
 * - Result codes: 0 is success, every failure is a negative code listed with its function.
 *   (VLN_OpenPrinter returns a handle value, VLN_ClosePrinter a success flag, ClosePort nothing.)
 * - The last-error cell: check codes and append-failure codes are stored in a library-wide cell
 *   that GetErrState reads; a success leaves it as it was (Pulse and the TrueType text path also
 *   store 0; ClosePort stores -1). A not-open code is never stored.
 * - Argument kinds: int is a signed 32-bit number, unsigned an unsigned 32-bit number (a negative
 *   value arrives as a very large one), char one 8-bit character by value, const char* a
 *   zero-terminated 8-bit text, const void* raw bytes whose count another argument gives.
 * - Every command function appends one line of the printer's command language to the spool file
 *   "velnortemp.prn" in the spool directory; VLN_PrintLabel submits that file to the printer.
 * - Text is written byte for byte as the host passes it (double quotes and backslashes too, so
 *   that a host that writes the printer's own escapes keeps them), with one exception: a text
 *   argument that goes into a command line (text, barcode type and data, PDF417 data, counter
 *   step and prompt, variable prompt, form and graphic names) is refused with its function's
 *   check code when it holds a CR or LF byte, because a line end would end the command there and
 *   let the rest of the text run as commands of its own (a name such as "x\"\r\nW999,1" would
 *   print 999 labels). A form or graphic name is refused the same way when it holds a double
 *   quote. Raw data (Pulse, OurSendFile, VLN_DrawBinGraphics, downloaded files) stays raw.
 * - The spool directory is the directory that the environment variable VELNOR_SPOOL_DIR names,
 *   else the current directory; the spool file and the temporary PCX file "velnor.pcx" of the
 *   TrueType text path are made there. Its path with "velnortemp.prn" must fit in 259 bytes.
 * - One label at a time per spool directory, across processes: from VLN_ClearBuffer until the
 *   label is submitted (VLN_WritePrinter, VLN_PrintLabel), the port is closed or the process
 *   ends, the process holds the directory's lock (Linux: flock on the directory; Windows:
 *   LockFileEx on the file "velnortemp.lck" beside the spool file, which stays). Another
 *   process's VLN_ClearBuffer in that directory waits for it, up to VELNOR_SPOOL_WAIT_MS
 *   milliseconds (0 to 9999999; 10000 when unset or not such a number). A holder that ends in
 *   any way releases the lock; the library's own calls in one process never wait on themselves.
 *   A process that forks shares its lock with the child until one of them lets it go.
 * - Message boxes: four fixed boxes of opening and closing (MessageBoxA on Windows, a line on
 *   stderr on Linux: "velnor: " the text, then its English rendering in parentheses). None is
 *   shown when VELNOR_MESSAGE_BOXES is "off" (in any case), nor on Windows when the process's
 *   window station is not visible (a service, a task in session 0 or without a desktop), where a
 *   box would wait for ever. The results stay the same either way.
 * - Failure lines: with VELNOR_LOG set to "stderr" or to a file to append to, every failing call
 *   writes one line "velnor: FUNCTION: CODE" followed, where known, by ": " and the reason the
 *   system gave (errno text and the address of a socket printer, the CUPS server's message,
 *   GetLastError() text on Windows, the short count of a write). Unset or empty, nothing is
 *   written. Logging never changes a result.
 * - One printer at a time, one thread at a time: the port state is process-wide and unlocked.
 */
#ifndef VELNOR_H_
#define VELNOR_H_

/* VELNOR_VERSION_MAJOR, _MINOR, _PATCH, _BUILD and VELNOR_VERSION_STRING: the project's version. */
#include "velnor_version.h"

/* Named result codes (VLN_E_...), generated with their messages; see docs/functions.md. */
#include "velnor_codes.h"

#if defined(_WIN32)
#if defined(VELNOR_BUILDING)
#define VLN_API __declspec(dllexport)
#elif defined(VELNOR_STATIC)
#define VLN_API
#else
#define VLN_API __declspec(dllimport)
#endif
#if defined(_M_IX86) || defined(__i386__)
#define VLN_CALL __stdcall
#else
#define VLN_CALL
#endif
#else
#if defined(VELNOR_BUILDING)
#define VLN_API __attribute__((visibility("default")))
#else
#define VLN_API
#endif
#define VLN_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error state ----------------------------------------------------------------------------- */

/* The value of the last-error cell: 0 before any failure. Runs at any time; changes nothing. */
VLN_API int VLN_CALL GetErrState(void);

/* ---- Opening and closing the printer --------------------------------------------------------- */

/*
 * Allocates the two work buffers and opens the named printer.
 * Linux printer names: "file:PATH" is a file printer that appends every submitted document to PATH
 * (PATH's directory must exist and be writable). "socket://HOST[:PORT][?timeout=SECONDS]" is a
 * network printer on raw TCP (port 9100 when left out): each document is one connection, made when
 * the document starts. Looking up HOST and connecting together wait at most 10 s (a lookup that has
 * not answered by then fails like a refused connection: VLN_E_START_DOC_REFUSED), and the whole
 * document after the connection, to the printer's close, at most 30 s, however often the printer
 * answers in between; timeout gives both bounds instead (1 to 3600 s). A printer that has not
 * closed its side by then has the label when its system acknowledged every byte; bytes still
 * unacknowledged mean the printer never took the label: VLN_E_END_DOC_REFUSED. A name that does not
 * parse cannot be opened. An absolute path ("/dev/usb/lp0", "/dev/ttyUSB0") is a device printer,
 * opened here and written raw. A file or device printer that is a FIFO without a reader cannot be
 * opened (VLN_E_PRINTER_OPEN_FAILED, at once); a write that a FIFO's reader does not take within 30
 * s fails, and so does one to a FIFO or pipe whose reader has gone (VLN_E_WRITE_REFUSED), without
 * raising SIGPIPE in the host. Any other name is a queue of the CUPS server libcups is configured
 * for (CUPS_SERVER, client.conf), which must know it; each document is one raw job.
 * Each CUPS call has one bound over all of the server's requests, 30 s unless the environment
 * variable VELNOR_CUPS_TIMEOUT gives another (whole seconds, 1 to 3600): the lookup here, and each
 * submission from its start to its end (a server that stops answering fails it with the code of the
 * step it reached), plus up to 2 s to cancel a job the failure left behind.
 * Returns 0; VLN_E_ALREADY_OPEN a printer is already open (box 1); VLN_E_NO_WORK_BUFFER /
 * VLN_E_NO_SECOND_BUFFER the first / second buffer cannot be allocated (ClosePort then runs: -1 is
 * stored); VLN_E_PRINTER_OPEN_FAILED the printer cannot be opened (boxes 3 and 2; a null name is
 * such a printer). Buffers left by an earlier VLN_E_PRINTER_OPEN_FAILED, or after VLN_ClosePrinter
 * alone, are released and allocated anew, never leaked.
 */
VLN_API int VLN_CALL OpenPort(const char* name);

/*
 * Stores VLN_E_PORT_CLOSED, releases the buffers, closes a spool file that is still open and
 * deletes it, lets the spool directory's lock go, closes the printer (box 4 when the spooler
 * refuses, as it does when none is open) and marks the port closed. Safe to call in any state. The
 * spool file is deleted only when this process holds the directory's lock or gets it without
 * waiting: a file that another process is writing its label into is left to it.
 */
VLN_API void VLN_CALL ClosePort(void);

/*
 * Opens the printer's spooler handle only (no buffers). Returns the port handle value, never 0
 * and never -1, or 0 on failure (box 3). A printer that is already open is closed first.
 * On a 64-bit platform the returned value stands for the handle; the handle itself is kept whole
 * inside the library.
 */
VLN_API int VLN_CALL VLN_OpenPrinter(const char* name);

/* Closes the printer handle. Non-zero when the spooler closed it, 0 when it refused (box 4). */
VLN_API int VLN_CALL VLN_ClosePrinter(void);

/* ---- Spool file and submission --------------------------------------------------------------- */

/*
 * Takes the spool directory's lock (waiting for another process's label, see the conventions) and
 * starts a new spool file holding "N\r\n" (an earlier one still open is closed first).
 * Returns 0; VLN_E_CLEAR_BUFFER_NOT_OPEN port not open; VLN_E_SPOOL_NOT_CREATED the spool file
 * cannot be created, also when the spool directory is too long for the 260-byte spool path, does
 * not exist, or another process kept its lock for the whole wait (stored; the lock is not held
 * afterwards); VLN_E_FIRST_COMMAND_FAILED "N\r\n" cannot be written (stored; the label keeps the
 * lock).
 */
VLN_API int VLN_CALL VLN_ClearBuffer(void);

/*
 * Closes the spool file and submits it to the printer as one RAW document "My PrintJob" of one
 * page. The file is read back and handed over in blocks of at most 1 MiB, so that the job's memory
 * stays one block whatever the label's size; a file larger than one block is read once for the
 * checks below and once for the sending.
 * Returns 0; VLN_E_NO_JOB_MEMORY no memory for the job's block (ClosePort runs: -1 is stored);
 * VLN_E_NO_PRINTER_OPEN no printer open; VLN_E_END_DOC_REFUSED the spooler refused to end the
 * document (on a socket:// printer, also: the printer did not take every byte by the document's
 * deadline); VLN_E_WRITE_REFUSED the spooler refused the bytes (the document is aborted; also a
 * printer that stopped taking bytes or a reader that has gone); VLN_E_START_DOC_REFUSED the spooler
 * refused to start the document; VLN_E_SPOOL_UNREADABLE the spool file cannot be opened or read
 * back whole (stored; nothing is submitted; for a file larger than one block that changed or could
 * not be read while it was sent, the document is aborted). The spool directory's lock is let go on
 * every path. Called again without a new VLN_ClearBuffer it takes the lock for the read and submits
 * the file again only while the file still holds the label this process submitted last; once
 * another process's label replaced it, VLN_E_SPOOL_UNREADABLE (stored), nothing submitted.
 */
VLN_API int VLN_CALL VLN_WritePrinter(void);

/* ---- Raw passthrough ------------------------------------------------------------------------- */

/*
 * Appends the first length bytes of data to the spool file unchanged, in one write; the third
 * argument is ignored. Unlike the command functions it also stores a success.
 * Returns 0 (stored); VLN_E_TRANSPORT_NOT_OPEN port not open (also without the buffers of
 * OpenPort); VLN_E_RAW_TOO_LONG length above 10240 (not stored; a negative length passes this
 * check); VLN_E_SPOOL_WRITE_SHORT the bytes were not all written (stored), which is also the result
 * of a negative length and of null data with a positive length (nothing is written).
 */
VLN_API int VLN_CALL Pulse(const void* data, int length, int unused);

/*
 * Appends the whole content of the file at path to the spool file, in writes of at most 10240 bytes
 * (one per read); the second argument is ignored. A success leaves the last-error cell. The file's
 * length when the call starts bounds what is sent: bytes that arrive later are not sent, and a file
 * without a length (a device, a FIFO) sends nothing; a file that shrinks sends what it still holds.
 * Returns 0; VLN_E_TRANSPORT_NOT_OPEN port not open; VLN_E_FILE_NOT_OPENED the file cannot be
 * opened (a null path is such a file; not stored); VLN_E_SEND_FILE_IS_SPOOL_FILE the file is the
 * spool file itself, under any name or link (not stored; nothing is appended; on Windows the open
 * already refuses it while it is written: VLN_E_FILE_NOT_OPENED); VLN_E_SPOOL_WRITE_SHORT a write
 * fell short (stored; the chunks before stay in the spool file); VLN_E_SEND_FILE_READ_FAILED
 * reading the file, its length or its identity failed (stored; the chunks before stay in the spool
 * file).
 */
VLN_API int VLN_CALL OurSendFile(const char* path, int unused);

/* ---- Serial line settings -------------------------------------------------------------------- */

/*
 * Fills the process-wide settings record (the layout of a Windows DCB: baud passed on unchanged, 8
 * data bits, no parity, one stop bit; flow 0 no handshake, any other value hardware handshake) and
 * applies it to the line behind the port handle. Stores nothing.
 * Returns 0; VLN_E_SERIAL_NOT_OPEN port not open (the record is left as it was);
 * VLN_E_SERIAL_REFUSED the settings were refused. On Linux only a serial device printer takes them:
 * a file printer refuses.
 */
VLN_API int VLN_CALL SetPCComPort(unsigned baud, int flow);

/* ---- Text and barcodes ----------------------------------------------------------------------- */

/*
 * Text in a printer font: "T%d,%d,%d,%d,%d,%d,%c," (x, y, rotation, font 1..5, multipliers,
 * reverse) for the numeric fonts, given as the byte values 1 to 5, and the same with the font
 * letter for "A".."Z" and "a"; then text as "\"text\"\r\n".
 * Returns 0; VLN_E_TEXT_NOT_OPEN port not open; VLN_E_TEXT_REFUSED rotation not 0..3, font refused,
 * a multiplier outside 1..24, reverse not "N"/"R", text null, longer than 95 bytes or holding a CR
 * or LF (stored, nothing appended); VLN_E_TEXT_APPEND_FAILED the append failed (stored).
 */
VLN_API int VLN_CALL VLN_DrawText(int x, int y, int rotation, char font, int horizontal,
                                  int vertical, char reverse, const char* text);

/*
 * A barcode: "B%d,%d,%d,%s,%d,%d,%d,%c," (x, y, rotation, type as given, narrow, wide, height,
 * readable) then data as "\"data\"\r\n".
 * Returns 0; VLN_E_BARCODE_NOT_OPEN port not open; VLN_E_BARCODE_REFUSED rotation not 0..3,
 * readable not "N"/"B", data null or longer than 95 bytes, type null, or a type so long that the
 * line would not fit the 10240-byte work buffer, type or data holding a CR or LF (stored, nothing
 * appended); VLN_E_BARCODE_APPEND_FAILED the append failed (stored).
 */
VLN_API int VLN_CALL VLN_DrawBarcode(int x, int y, int rotation, const char* type, int narrow,
                                     int wide, int height, char readable, const char* data);

/*
 * A PDF417 symbol: "b%d,%d,P,%d,%d,s%d,c%d,x%d,y%d,r%d,l%d,t%d,o%d,\"" then data unchanged, then
 * "\"\r\n". Runs without a not-open test: it appends whenever the work buffer exists.
 * Returns 0; VLN_E_PDF417_REFUSED compression or truncation not 0/1, orientation not 0..3, module
 * width or level outside 0..8, module height outside 4..99, data null, longer than 2710 bytes or
 * holding a CR or LF (stored, nothing appended); VLN_E_BARCODE_APPEND_FAILED the append failed
 * (stored), as it does without an open spool file; VLN_E_PDF417_REFUSED, not stored, when no work
 * buffer exists (before OpenPort, after ClosePort): nothing is formatted or appended and the
 * last-error cell keeps its value, as with a not-open code.
 */
VLN_API int VLN_CALL VLN_DrawBar2D_Pdf417(int x, int y, int width, int height, int level,
                                          int compression, int module_width, int module_height,
                                          int rows, int columns, int truncation, int orientation,
                                          const char* data);

/* ---- Lines, boxes and raw bitmaps ------------------------------------------------------------ */

/* Lines and boxes. Each returns 0, its not-open code, or its append-failure code (stored). */
/*
 * "LE%d,%d,%d,%d\r\n". VLN_E_LINE_XOR_NOT_OPEN port not open; VLN_E_LINE_XOR_APPEND_FAILED append
 * failed.
 */
VLN_API int VLN_CALL VLN_DrawLineXor(int x, int y, int width, int height);
/*
 * "LE%d,%d,%d,%d\r\n", the same line. VLN_E_LINE_OR_NOT_OPEN port not open;
 * VLN_E_LINE_OR_APPEND_FAILED append failed.
 */
VLN_API int VLN_CALL VLN_DrawLineOr(int x, int y, int width, int height);
/*
 * "LS%d,%d,%d,%d,%d\r\n". VLN_E_DIAGONAL_NOT_OPEN port not open; VLN_E_DIAGONAL_APPEND_FAILED
 * append failed.
 */
VLN_API int VLN_CALL VLN_DrawDiagonal(int x, int y, int thickness, int end_x, int end_y);
/*
 * "LW%d,%d,%d,%d\r\n". VLN_E_WHITE_LINE_NOT_OPEN port not open; VLN_E_WHITE_LINE_APPEND_FAILED
 * append failed.
 */
VLN_API int VLN_CALL VLN_DrawWhiteLine(int x, int y, int width, int height);
/*
 * "X%d,%d,%d,%d,%d\r\n". VLN_E_RECTANGLE_NOT_OPEN port not open; VLN_E_RECTANGLE_APPEND_FAILED
 * append failed.
 */
VLN_API int VLN_CALL VLN_DrawRectangle(int x, int y, int thickness, int end_x, int end_y);

/*
 * A raw bitmap: "GW%d,%d,%d,%d" without a line end, then width * height bytes of data unchanged, in
 * appends of at most 10240 bytes. The byte count is the product in 64 bits; zero or less appends
 * the header alone.
 * Nothing separates the header from the data, so a bitmap whose first byte is an ASCII digit
 * (0x30 to 0x39) cannot be read back unambiguously: a printer reads that byte as one more digit
 * of the line count. Send such an image as a stored graphic (VLN_PcxGraphicsDownload, then
 * VLN_DrawPcxGraphics), or change one of its first eight dots so that its first byte is no
 * digit.
 * Returns 0; VLN_E_BIN_GRAPHICS_NOT_OPEN port not open; VLN_E_BIN_GRAPHICS_HEADER_APPEND_FAILED the
 * header append failed (stored; the image still follows, and
 * VLN_E_BIN_GRAPHICS_HEADER_APPEND_FAILED is returned when all of it was appended);
 * VLN_E_BIN_GRAPHICS_DATA_APPEND_FAILED an image append failed (stored, returned at once; what was
 * appended stays), or data is null with a positive count (stored; the header alone is appended).
 */
VLN_API int VLN_CALL VLN_DrawBinGraphics(int x, int y, int width, int height, const void* data);

/* ---- Label geometry and printer settings ----------------------------------------------------- */

/*
 * Each returns 0, its not-open code (not stored) or its append-failure code (stored). Label height
 * "Q%d,%d\r\n": a height outside 1..65535 or a gap outside 16..240 (unsigned) appends nothing and
 * returns 0. VLN_E_LABEL_HEIGHT_NOT_OPEN port not open; VLN_E_LABEL_HEIGHT_APPEND_FAILED append
 * failed.
 */
VLN_API int VLN_CALL VLN_SetLabelHeight(unsigned height, unsigned gap);
/*
 * "q%d\r\n". VLN_E_LABEL_WIDTH_NOT_OPEN port not open; VLN_E_LABEL_WIDTH_APPEND_FAILED append
 * failed.
 */
VLN_API int VLN_CALL VLN_SetLabelWidth(int width);
/* "R%d,%d\r\n". VLN_E_ORIGIN_NOT_OPEN port not open; VLN_E_ORIGIN_APPEND_FAILED append failed. */
VLN_API int VLN_CALL VLN_SetCoordinateOrigin(int x, int y);
/* "S%d\r\n". VLN_E_SPEED_NOT_OPEN port not open; VLN_E_SPEED_APPEND_FAILED append failed. */
VLN_API int VLN_CALL VLN_SetPrintSpeed(int speed);
/* "H%d\r\n". VLN_E_DARKNESS_NOT_OPEN port not open; VLN_E_DARKNESS_APPEND_FAILED append failed. */
VLN_API int VLN_CALL VLN_SetDarkness(int darkness);
/*
 * "Z%c\r\n", unchecked (a zero byte ends the line after "Z"). VLN_E_DIRECTION_NOT_OPEN;
 * VLN_E_DIRECTION_APPEND_FAILED.
 */
VLN_API int VLN_CALL VLN_SetDirection(char direction);
/*
 * "O%c\r\n", unchecked (a zero byte ends the line after "O"). VLN_E_PRINTER_STATE_NOT_OPEN;
 * VLN_E_PRINTER_STATE_APPEND_FAILED.
 */
VLN_API int VLN_CALL VLN_SetPrinterState(char state);
/* "ZN\r\n". VLN_E_ENABLE_FLASH_NOT_OPEN; VLN_E_ENABLE_FLASH_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_EnableFlASH(void);
/* "ZS\r\n". VLN_E_DISABLE_FLASH_NOT_OPEN; VLN_E_DISABLE_FLASH_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_DisableFLASH(void);
/* "JF%d\r\n". VLN_E_ENABLE_BACK_FEED_NOT_OPEN; VLN_E_ENABLE_BACK_FEED_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_EnableBackFeed(int value);
/* "JB\r\n". VLN_E_DISABLE_BACK_FEED_NOT_OPEN; VLN_E_DISABLE_BACK_FEED_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_DisableBackFeed(void);
/* "US\r\n". VLN_E_ENABLE_ERROR_REPORT_NOT_OPEN; VLN_E_ENABLE_ERROR_REPORT_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_EnableErrorReport(void);
/* "UN\r\n". VLN_E_DISABLE_ERROR_REPORT_NOT_OPEN; VLN_E_DISABLE_ERROR_REPORT_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_DisableErrorReport(void);
/*
 * "#UM>CP%3d\r\n"; a count outside 1..999 (unsigned) is written as 1. VLN_E_CUT_NOT_OPEN;
 * VLN_E_CUT_APPEND_FAILED.
 */
VLN_API int VLN_CALL VLN_CutPage(unsigned count);
/*
 * "CT%d\r\n"; a count outside 1..999 (unsigned) is written as 1. VLN_E_CUT_NOT_OPEN;
 * VLN_E_CUT_APPEND_FAILED.
 */
VLN_API int VLN_CALL VLN_CutPageTmp(unsigned count);

/* ---- Printer control, queries and fonts ------------------------------------------------------ */

/* Each returns 0, its not-open code (not stored) or its append-failure code (stored). */
/* "U\r\n". VLN_E_PRINT_CONFIGURATION_NOT_OPEN; VLN_E_PRINT_CONFIGURATION_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_PrintConfigunation(void);
/* "?\r\n". VLN_E_DOWNLOAD_NOT_OPEN; VLN_E_DOWNLOAD_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_Download(void);
/* "^@\r\n". VLN_E_RESET_NOT_OPEN; VLN_E_RESET_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_Reset(void);
/* "^ee\r\n". VLN_E_FEED_BACK_NOT_OPEN; VLN_E_FEED_BACK_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_FeedBack(void);
/* "EI\r\n". VLN_E_SOFT_FONT_LIST_NOT_OPEN; VLN_E_SOFT_FONT_LIST_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_SoftFontList(void);
/*
 * "EK\"%c\"\r\n". VLN_E_SOFT_FONT_DEL_NOT_OPEN; VLN_E_SOFT_FONT_REFUSED font neither "A".."Z" nor
 * "*" (stored, nothing appended); VLN_E_SOFT_FONT_DEL_APPEND_FAILED.
 */
VLN_API int VLN_CALL VLN_SoftFontDel(char font);
/*
 * Appends the four-line banner "Velnor", "2026 Version " with VELNOR_VERSION_STRING, "velnor,"
 * and "All rights reserved.", each ended by CR LF, in one append; returns 0, not the banner.
 * VLN_E_GET_INFO_NOT_OPEN; VLN_E_GET_INFO_APPEND_FAILED.
 */
VLN_API int VLN_CALL VLN_GetInfo(void);

/* ---- Print commands -------------------------------------------------------------------------- */

/*
 * Appends "W%d,%d\r\n" (number, copies, each 1..65535 unsigned) and submits the spool file with
 * VLN_WritePrinter. VLN_E_PRINT_LABEL_NOT_OPEN port not open (nothing appended or submitted).
 * Otherwise it returns VLN_WritePrinter's result: a number or copies out of range stores
 * VLN_E_PRINT_LABEL_REFUSED and a failed append stores VLN_E_PRINT_LABEL_APPEND_FAILED, and the
 * spool file is submitted without the line all the same.
 */
VLN_API int VLN_CALL VLN_PrintLabel(unsigned number, unsigned copies);
/*
 * Appends "WA%d,%d\r\n" (copies outside 1..65535 are written as 1) and submits nothing.
 * Returns 0; VLN_E_PRINT_LABEL_AUTO_NOT_OPEN port not open; VLN_E_PRINT_LABEL_AUTO_REFUSED number
 * outside 1..65535 (stored, nothing appended); VLN_E_PRINT_LABEL_AUTO_APPEND_FAILED append failed
 * (stored).
 */
VLN_API int VLN_CALL VLN_PrintLabelAuto(unsigned number, unsigned copies);

/* ---- Forms, counters and variables ----------------------------------------------------------- */

/*
 * The form commands work on a copy of the name; a name is 1..16 bytes without a CR, LF or double
 * quote (a null name is refused like the empty one). Each returns 0, its not-open code (not
 * stored), or a stored code with nothing appended: no memory for the copy, the name refused, or
 * the append failed.
 */
/*
 * "FS\"%s\"\r\n". VLN_E_FORM_DOWNLOAD_NOT_OPEN; VLN_E_FORM_DOWNLOAD_NO_MEMORY no memory;
 * VLN_E_FORM_DOWNLOAD_NAME_REFUSED name refused; VLN_E_FORM_DOWNLOAD_APPEND_FAILED append failed.
 */
VLN_API int VLN_CALL VLN_FormDownload(const char* name);
/* "FE\r\n". VLN_E_FORM_END_NOT_OPEN; VLN_E_FORM_END_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_FormEnd(void);
/* "FI\r\n". VLN_E_FORM_LIST_NOT_OPEN; VLN_E_FORM_LIST_APPEND_FAILED. */
VLN_API int VLN_CALL VLN_FormList(void);
/*
 * "FK\"%s\"\r\n". VLN_E_FORM_DEL_NOT_OPEN; VLN_E_FORM_DEL_NO_MEMORY no memory;
 * VLN_E_FORM_DEL_NAME_REFUSED name refused; VLN_E_FORM_DEL_APPEND_FAILED append failed.
 */
VLN_API int VLN_CALL VLN_FormDel(const char* name);
/*
 * "FR\"%s\"\r\n". VLN_E_EXEC_FORM_NOT_OPEN; VLN_E_EXEC_FORM_NO_MEMORY no memory;
 * VLN_E_EXEC_FORM_NAME_REFUSED name refused; VLN_E_EXEC_FORM_APPEND_FAILED append failed.
 */
VLN_API int VLN_CALL VLN_ExecForm(const char* name);
/*
 * "C%d,%d,%c,%s,%s\r\n": number, digits, justification, step as "step\r\n", prompt as
 * "\"prompt\"\r\n". Returns 0; VLN_E_COUNTER_NOT_OPEN port not open; VLN_E_COUNTER_REFUSED number
 * outside 0..9, digits outside 1..40, justification not "L"/"C"/"R"/"N", step null or longer than
 * 97 bytes, prompt null or longer than 95 bytes, step or prompt holding a CR or LF (stored, nothing
 * appended); VLN_E_COUNTER_APPEND_FAILED append failed (stored).
 */
VLN_API int VLN_CALL VLN_DefineCounter(int number, int digits, char justification, const char* step,
                                       const char* prompt);
/*
 * "V%d,%d,%c\r\n" then "\"prompt\"\r\n" in the same append. Returns 0; VLN_E_VARIABLE_NOT_OPEN port
 * not open; VLN_E_VARIABLE_REFUSED variable above 99, length outside 1..99 (unsigned),
 * justification not "L"/"C"/"R"/"N"; VLN_E_VARIABLE_PROMPT_REFUSED prompt null, longer than 95
 * bytes or holding a CR or LF (both stored, nothing appended); VLN_E_VARIABLE_APPEND_FAILED append
 * failed.
 */
VLN_API int VLN_CALL VLN_DefineVariable(unsigned variable, unsigned length, char justification,
                                        const char* prompt);

/* ---- Stored PCX graphics --------------------------------------------------------------------- */

/*
 * The printer keeps graphics under names of 1 to 16 bytes, written between double quotes as
 * given; a name holding a CR, LF or double quote is refused like one of a wrong length. A null
 * name is the empty name. Every code but the not-open code is stored.
 */

/*
 * Places the stored graphic name at x, y: "GG%d,%d,\"%s\"\r\n".
 * Returns 0; VLN_E_PCX_DRAW_NOT_OPEN port not open; VLN_E_PCX_DRAW_NO_MEMORY no memory for the name
 * copy; VLN_E_PCX_DRAW_NAME_REFUSED name not of 1..16 bytes; VLN_E_PCX_DRAW_APPEND_FAILED append
 * failed.
 */
VLN_API int VLN_CALL VLN_DrawPcxGraphics(int x, int y, const char* name);

/*
 * Asks for the list of stored graphics: "GI\r\n". Returns 0; VLN_E_PCX_LIST_NOT_OPEN port not open;
 * VLN_E_PCX_LIST_APPEND_FAILED append failed.
 */
VLN_API int VLN_CALL VLN_PcxGraphicsList(void);

/*
 * Deletes the stored graphic name: "GK\"%s\"\r\n".
 * Returns 0; VLN_E_PCX_DEL_NOT_OPEN port not open; VLN_E_PCX_DEL_NO_MEMORY no memory for the name
 * copy (not stored); VLN_E_PCX_DEL_NAME_REFUSED name not of 1..16 bytes;
 * VLN_E_PCX_DEL_APPEND_FAILED append failed.
 */
VLN_API int VLN_CALL VLN_PcxGraphicsDel(const char* name);

/*
 * Downloads the file at path as the stored graphic name: "GM\"%s\"%d\r\n" with the file's length,
 * then the file's bytes unchanged, in chunks of at most 10240 bytes (the file is never held whole
 * in memory). Should the file shrink while it is read, the missing bytes are sent as zero bytes so
 * that exactly the announced length follows the header.
 * Returns 0; VLN_E_PCX_DOWNLOAD_NOT_OPEN port not open; VLN_E_PCX_DOWNLOAD_NO_MEMORY no memory for
 * the name copy (not stored); VLN_E_PCX_FILE_NOT_OPENED the file cannot be opened (a null path is
 * such a file); VLN_E_PCX_DOWNLOAD_NAME_REFUSED name not of 1..16 bytes, nothing appended;
 * VLN_E_PCX_FILE_LENGTH_FAILED the file's length cannot be taken or is 2^31 bytes or more, nothing
 * appended; VLN_E_PCX_FILE_READ_FAILED reading the file failed after the header was appended (the
 * header and the chunks before stay in the spool file); VLN_E_PCX_DOWNLOAD_APPEND_FAILED an append
 * failed (what was appended before stays). The file is checked before the name: an unopenable file
 * with a bad name gives VLN_E_PCX_FILE_NOT_OPENED.
 */
VLN_API int VLN_CALL VLN_PcxGraphicsDownload(const char* name, const char* path);

/*
 * Deletes, downloads and places the PCX file at path under the name made of the path's last 15
 * bytes (the whole path when shorter). Stops at the first step that fails; the lines of the steps
 * before stay in the spool file.
 * Returns 0; VLN_E_PRINT_PCX_NOT_OPEN port not open; VLN_E_PRINT_PCX_FAILED any step failed
 * (stored, replacing the step's code; a null or empty path is such a failure).
 */
VLN_API int VLN_CALL VLN_PrintPCX(int x, int y, const char* path);

/* ---- TrueType text as graphics --------------------------------------------------------------- */

/*
 * Renders text in an installed TrueType font into a one-bit bitmap just large enough for it (sides
 * rounded up to multiples of 32), turned counter-clockwise by orientation (2: 90, 3: 180, 4: 270
 * degrees; any other value: none), stores it in the printer as the graphic graphic_name and places
 * it at (x, y). The face name and the text are 8-bit strings despite the W. font_height and
 * font_width are in printer pixels as CreateFontA takes them (height < 0 the em height, > 0 the
 * cell height, 0 a default size; width 0 the face's aspect, else the average character width); a
 * weight below 1 is 400. The text is measured and drawn on the printer driver installed as "VELNOR
 * M-4200", else "VELNOR M-5300" (on Linux a built-in 203-dpi driver: fontconfig chooses the font, a
 * face that is not installed falls back to its best match, missing bold or italic styles are made
 * by emboldening or slanting, and the text is read as UTF-8 with invalid bytes taken as Latin-1).
 * On Windows, when neither driver is installed (a label printer on a generic raw queue), the text
 * is measured and drawn on a memory device context standing for a 203-dpi printer with the same
 * sizes, origins and turns; with the environment variable VELNOR_TEXT_DPI=300 it stands for a
 * 300-dpi printer, the sizes being taken as 203-dpi dots and drawn 300/203 as large.
 * Returns 0 and stores 0 after appending the deletion, download and placement of the graphic (a
 * failed placement leaves its own code in the cell, the result stays 0); VLN_E_TRUETYPE_NOT_OPEN
 * port not open (not stored); VLN_E_TRUETYPE_NO_DEVICE neither printer device can be opened
 * (stored); VLN_E_TRUETYPE_NO_MEMORY no memory for the pixel buffer (stored); a code of the image
 * transfer or of VLN_PcxGraphicsDownload when writing or downloading the image fails (stored,
 * nothing placed), among them VLN_E_PCX_TEMPORARY_FAILED when the temporary PCX file cannot be made
 * in the spool directory, which happens only under the directory's lock (taken for the call when no
 * label holds it).
 * Returns 0, stores nothing and appends nothing when there is nothing to draw or the device cannot
 * draw it: an empty or null text, an extent of 0 in either direction, a measurement that fails, a
 * bitmap the device cannot create (also a side beyond 32767 pixels), or no memory device context. A
 * null face name is the default face; a null or invalid graphic name is passed on to the
 * stored-graphic functions, which refuse it with their codes.
 * The codes of writing and downloading the image: VLN_E_PCX_NO_HEADER_MEMORY /
 * VLN_E_PCX_NO_LINE_MEMORY no memory for the PCX header / line buffer; VLN_E_PCX_NO_LINE_BYTES the
 * image has no line bytes; VLN_E_PCX_TEMPORARY_FAILED the temporary PCX file cannot be created,
 * written or closed; VLN_E_PCX_LINE_TOO_LONG an encoded line exceeds its 1024-byte buffer; or the
 * code of VLN_PcxGraphicsDownload: VLN_E_PCX_DOWNLOAD_NO_MEMORY, VLN_E_PCX_FILE_NOT_OPENED,
 * VLN_E_PCX_DOWNLOAD_APPEND_FAILED, VLN_E_PCX_DOWNLOAD_NAME_REFUSED, VLN_E_PCX_FILE_LENGTH_FAILED,
 * VLN_E_PCX_FILE_READ_FAILED.
 */
VLN_API int VLN_CALL VLN_DrawTextTrueTypeW(int x, int y, int font_height, int font_width,
                                           const char* face_name, int orientation, int weight,
                                           unsigned italic, unsigned underline, unsigned strikeout,
                                           const char* graphic_name, const char* text);

/* ---- Print files ----------------------------------------------------------------------------- */

/*
 * Rewrites the copy count of the saved print file at path: the file must begin with "#BD#" and
 * "#CP#"; the decimal digits after "#CP#" (none or any number of them) become the signed decimal
 * text of copies, and every other byte stays as it was. Needs an open port (it borrows the port's
 * buffers); touches neither the spool file nor the last-error cell, and stores nothing. A print
 * file that is a symbolic link has the file it leads to rewritten, and stays a link. The print file
 * is read as far as the length it has when the call opens it: a file without a length (a FIFO, a
 * device) reads as empty and is refused with VLN_E_PRINT_FILE_NO_BD_TAG, never replaced. The new
 * content is written to a new file "PrnTmpXXXXXX" (a suffix of its own) beside that file, created
 * exclusively (never an existing file or a link), given the print file's permission bits (and owner
 * and group where the process may set them; on Windows its attributes), checked and flushed; only
 * then is the print file replaced, in one rename, so that it is never missing or partial, and
 * concurrent calls on one file leave one whole result. The current directory plays no part. The
 * temporary is removed on every path.
 * Returns 0; VLN_E_TRANSPORT_NOT_OPEN port not open (nothing is opened); VLN_E_FILE_NOT_OPENED the
 * print file cannot be opened for reading (a null path is such a file);
 * VLN_E_PRINT_FILE_TEMPORARY_FAILED the temporary cannot be created beside it (its directory is not
 * writable, or no memory for the paths); VLN_E_PRINT_FILE_NO_BD_TAG the first 4 bytes are not
 * "#BD#"; VLN_E_PRINT_FILE_NO_CP_TAG the next 4 bytes are not "#CP#"; VLN_E_PRINT_FILE_READ_FAILED
 * reading the print file failed; VLN_E_PRINT_FILE_WRITE_FAILED writing, flushing or closing the new
 * content, or giving it the print file's permissions, failed; VLN_E_PRINT_FILE_NOT_REPLACED the
 * print file could not be replaced by the new content. After every failure the print file is
 * unchanged.
 */
VLN_API int VLN_CALL ChangeCopies(const char* path, int copies);

#ifdef __cplusplus
}
#endif

#endif /* VELNOR_H_ */
