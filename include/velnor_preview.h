/*
 * velnor preview: a virtual label printer that reads the printer's command language (the bytes
 * that libvelnor writes: a spool file, a saved print file, a job that reached a printer) and
 * draws every label it prints as a one-bit image.
 *
 * Conventions
 * - A printer keeps its state across jobs as a real one does: label size, origin, direction,
 *   stored graphics, stored forms, counters. "N" empties the image buffer only.
 * - Bytes may be fed in any chunking; the result never depends on how a job was split.
 *   vlnp_end_job ends a job: a last line without its line end is taken as it stands.
 * - What the printer printed, what it did (cuts, settings, queries) and what it could not
 *   understand accumulate until vlnp_clear_output; the stored state is kept.
 * - Images: rows top first, (width + 7) / 8 bytes a row, most significant bit leftmost,
 *   a 1 bit is a printed (black) dot.
 * - Functions returning int give 0 for success and a negative VLNP_E_ code for failure.
 * - One printer is used by one thread at a time (vlnp_cancel_job excepted); different printers
 *   are independent.
 * - Each job is bounded (VlnpJobLimits): a job that reaches a bound, or that is cancelled,
 *   stops at that command with one diagnostic naming why; what it printed before stays, the
 *   rest of the job is read past, and the next job finds a ready printer.
 */
#ifndef VELNOR_PREVIEW_H_
#define VELNOR_PREVIEW_H_

#include <stddef.h>

#if defined(_WIN32)
#if defined(VELNOR_PREVIEW_BUILDING)
#define VLNP_API __declspec(dllexport)
#elif defined(VELNOR_PREVIEW_STATIC)
#define VLNP_API
#else
#define VLNP_API __declspec(dllimport)
#endif
#else
#if defined(VELNOR_PREVIEW_BUILDING)
#define VLNP_API __attribute__((visibility("default")))
#else
#define VLNP_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VLNP_E_ARGUMENT (-1) /* a null printer, an index out of range, a bad argument */
#define VLNP_E_MEMORY (-2)   /* an allocation failed; the job is read past from there (a diagnostic
                                says so), the printer is ready for the next job */
#define VLNP_E_IO (-3)       /* a file could not be written */
#define VLNP_E_ENCODE (-4)   /* the PNG encoder failed */

typedef struct VlnpPrinter VlnpPrinter;

/* One printed label. bits stays valid until vlnp_clear_output or vlnp_destroy. */
typedef struct VlnpLabel {
  int width;                 /* dots */
  int height;                /* dots */
  int stride;                /* bytes a row: (width + 7) / 8 */
  int copies;                /* how many times this image was printed */
  unsigned job;              /* 1 for the first job fed to the printer, then counting up */
  const unsigned char* bits; /* height * stride bytes */
} VlnpLabel;

/* A diagnostic: something the printer could not understand or could not draw as asked. */
typedef struct VlnpDiagnostic {
  unsigned job;
  unsigned long long offset; /* byte offset of the line in its job */
  unsigned line;             /* 1-based line number in its job */
  int label;                 /* index of the label it belongs to, -1 when none */
  const char* message;       /* English, one line; valid until vlnp_clear_output */
} VlnpDiagnostic;

/* A printer action that changes no pixel: a setting, a cut, a query, a reset. */
typedef struct VlnpAction {
  unsigned job;
  unsigned line;
  int label;           /* index of the label it came before or with, -1 when none */
  const char* command; /* the command's letters, e.g. "S", "JF", "^@" */
  const char* text;    /* what it did, in English, e.g. "speed 4" */
} VlnpAction;

/* A printer at dpi 203 or 300; width_dots 0 takes the default (812 at 203, 1218 at 300).
 * Null for another resolution, a width outside 1..32767, or no memory. */
VLNP_API VlnpPrinter* vlnp_create(int dpi, int width_dots);
VLNP_API void vlnp_destroy(VlnpPrinter* printer);

/* Feeds bytes of the current job; a null data with length 0 is allowed. */
VLNP_API int vlnp_feed(VlnpPrinter* printer, const void* data, size_t length);
/* Ends the current job; the next byte fed starts a new one. */
VLNP_API int vlnp_end_job(VlnpPrinter* printer);

VLNP_API size_t vlnp_label_count(const VlnpPrinter* printer);
VLNP_API int vlnp_label(const VlnpPrinter* printer, size_t index, VlnpLabel* label);
/* The label as a one-bit grey PNG in memory: *png is allocated and freed with vlnp_free. */
VLNP_API int vlnp_label_png(const VlnpPrinter* printer, size_t index, unsigned char** png,
                            size_t* size);
VLNP_API int vlnp_label_write_png(const VlnpPrinter* printer, size_t index, const char* path);
VLNP_API void vlnp_free(void* block);

VLNP_API size_t vlnp_diagnostic_count(const VlnpPrinter* printer);
VLNP_API int vlnp_diagnostic(const VlnpPrinter* printer, size_t index,
                             VlnpDiagnostic* diagnostic);
VLNP_API size_t vlnp_action_count(const VlnpPrinter* printer);
VLNP_API int vlnp_action(const VlnpPrinter* printer, size_t index, VlnpAction* action);

/* Drops the labels, diagnostics and actions gathered so far; the stored state stays. */
VLNP_API int vlnp_clear_output(VlnpPrinter* printer);

/* The stored state: names are valid until the next feed, clear or destroy. */
VLNP_API size_t vlnp_graphic_count(const VlnpPrinter* printer);
VLNP_API const char* vlnp_graphic_name(const VlnpPrinter* printer, size_t index);
VLNP_API size_t vlnp_form_count(const VlnpPrinter* printer);
VLNP_API const char* vlnp_form_name(const VlnpPrinter* printer, size_t index);
/* Label width and height in dots as the printer now holds them (height 0 until "Q"). */
VLNP_API int vlnp_label_size(const VlnpPrinter* printer, int* width, int* height);

/* Bounds the labels gathered until vlnp_clear_output (256 MiB by default), every byte a label
 * keeps counted; labels beyond it are dropped with a diagnostic. */
VLNP_API int vlnp_set_output_budget(VlnpPrinter* printer, size_t bytes);

/* What one job may cost at most, one row a bound, from which the struct below, the C++
 * JobLimits, the renderer's stop messages and velnor-preview's options all come:
 *   X(type, field, counter, default, option, JSON key, what its stop message counts, meaning)
 * counter names the bound inside the renderer. A job that passes a bound stops with one
 * diagnostic, "more than BOUND NOUN"; form_depth stops nothing: deeper recalls are ignored and
 * reported. The defaults lie far beyond any printer's job. */
#define VLNP_JOB_LIMITS(X)                                                                        \
  X(unsigned long long, elements, kElements, 1000000ULL, "--max-job-elements",                   \
    "max_job_elements", "elements", "drawing commands kept by one job")                          \
  X(unsigned long long, letters, kLetters, 67108864ULL, "--max-job-letters", "max_job_letters",  \
    "letters", "letters of text and barcode data drawn by one job, values at their real length") \
  X(unsigned long long, dots, kDots, 17179869184ULL, "--max-job-dots", "max_job_dots", "dots",   \
    "dots painted by one job")                                                                   \
  X(unsigned long long, labels, kLabels, 100000ULL, "--max-job-labels", "max_job_labels",        \
    "labels", "labels printed by one job")                                                       \
  X(unsigned long long, form_recalls, kFormRecalls, 100000ULL, "--max-form-recalls",             \
    "max_form_recalls", "form recalls", "forms recalled by one job, nested ones included")       \
  X(int, form_depth, kFormDepth, 8, "--max-form-depth", "max_form_depth", "",                    \
    "forms recalled inside forms (deeper recalls are ignored and reported)")                     \
  X(unsigned long long, diagnostics, kDiagnostics, 10000ULL, "--max-job-diagnostics",            \
    "max_job_diagnostics", "diagnostics", "diagnostics of one job")                              \
  X(unsigned long long, actions, kActions, 1000000ULL, "--max-job-actions", "max_job_actions",   \
    "actions", "actions of one job")                                                             \
  X(double, seconds, kSeconds, 10.0, "--max-job-seconds", "max_job_seconds", "seconds",          \
    "wall time of one job")

#define VLNP_JOB_LIMIT_FIELD(type, field, counter, value, option, key, noun, meaning) type field;
typedef struct VlnpJobLimits {
  VLNP_JOB_LIMITS(VLNP_JOB_LIMIT_FIELD)
} VlnpJobLimits;
#undef VLNP_JOB_LIMIT_FIELD

/* The defaults into *limits. */
VLNP_API int vlnp_default_job_limits(VlnpJobLimits* limits);
/* The printer's limits into *limits. */
VLNP_API int vlnp_job_limits(const VlnpPrinter* printer, VlnpJobLimits* limits);
/* Sets the limits for the jobs that start from now on; VLNP_E_ARGUMENT for a form depth below 0
 * or a time that is not a positive number. */
VLNP_API int vlnp_set_job_limits(VlnpPrinter* printer, const VlnpJobLimits* limits);
/* Stops the job being fed at its next command; safe from any thread, also while vlnp_feed
 * runs. A job that starts later is not stopped. */
VLNP_API int vlnp_cancel_job(VlnpPrinter* printer);

#ifdef __cplusplus
}
#endif

#endif /* VELNOR_PREVIEW_H_ */
