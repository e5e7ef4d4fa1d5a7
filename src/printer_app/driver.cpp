#include "printer_app/driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/label_setup.h"
#include "printer_app/icons.h"
#include "printer_app/label_encoder.h"
#include "printer_app/label_settings.h"
#include "printer_app/page_raster.h"
#include "printer_app/test_page.h"

namespace velnor::printer_app {

namespace {

// The models: one driver each, by resolution.
struct Model {
  pappl_pr_driver_t driver;  // name and make and model
  int dpi;
};

const Model kModels[] = {
    {{"velnor-203dpi", "VELNOR Label Printer 203dpi", nullptr, nullptr}, 203},
    {{"velnor-300dpi", "VELNOR Label Printer 300dpi", nullptr, nullptr}, 300},
};

// The label sizes users buy, in PWG names, the 4x6 in label first: it is loaded and the
// default. Custom sizes run from 1/2 × 1/4 in to the 4.25 in head's width and 30 in of length.
constexpr const char* kMedia[] = {
    "na_index-4x6_4x6in",         "oe_4x3-label_4x3in",    "oe_4x2-label_4x2in",
    "oe_3x2-label_3x2in",         "oe_2x1-label_2x1in",    "om_57x32-label_57x32mm",
    "om_100x150-label_100x150mm", "custom_min_0.5x0.25in", "custom_max_4.25x30in",
};
constexpr const char* kLoadedMedia = kMedia[0];
constexpr const char* kRoll = "main-roll";
constexpr const char* kMediaType = "labels";
// The printer prints to the label's edge. A margin of 1/100 mm, under a dot at either
// resolution, is advertised beside the borderless sizes all the same: CUPS names a size with
// margins of zero "4x6.Borderless" in the PPD it makes, while its default is "4x6", so a queue
// made with nothing but "-m everywhere" would fall back to Letter.
constexpr int kNominalMargin = 1;
// The gap of the loaded labels, 3 mm.
constexpr int kDefaultGapHundredthsMm = 300;
// The offsets the reference point takes, in hundredths of a millimetre.
constexpr int kMaxOffset = 2540;
// How near white or black a sample must be to print as white or black under a dither.
constexpr int kInkClip = 4;
// Bytes gathered before they go to the device.
constexpr std::size_t kFlushBytes = 64 * 1024;

// The settings of the language that IPP has no attribute for, as PAPPL's vendor attributes:
// printer defaults on the web page and over IPP, kept with the printer's state, and job
// attributes.
constexpr const char* kGapAttribute = "label-gap-dots";
constexpr const char* kCutAttribute = "label-cut-every";
constexpr const char* kDirectionAttribute = "label-direction";
constexpr const char* kTopFirst = "top-first";
constexpr const char* kBottomFirst = "bottom-first";

const Model* find_model(const char* name) {
  for (const Model& model : kModels) {
    if (name != nullptr && std::strcmp(model.driver.name, name) == 0) return &model;
  }
  return nullptr;
}

int default_gap(int dpi) {
  return std::clamp(dots_rounded(kDefaultGapHundredthsMm, dpi), static_cast<int>(commands::kMinGap),
                    static_cast<int>(commands::kMaxGap));
}

void set_media(pappl_media_col_t& media, const char* name) {
  std::memset(&media, 0, sizeof media);
  if (const pwg_media_t* pwg = pwgMediaForPWG(name)) {
    media.size_width = pwg->width;
    media.size_length = pwg->length;
  }
  media.bottom_margin = media.top_margin = kNominalMargin;
  media.left_margin = media.right_margin = kNominalMargin;
  std::snprintf(media.size_name, sizeof media.size_name, "%s", name);
  std::snprintf(media.source, sizeof media.source, "%s", kRoll);
  std::snprintf(media.type, sizeof media.type, "%s", kMediaType);
  media.tracking = PAPPL_MEDIA_TRACKING_GAP;
}

// The printer's defaults of the vendor attributes, read once a job. PAPPL 1.3.1 gives a job its
// own values only: it looks for "NAME-default" among the job's attributes, not the printer's.
struct VendorDefaults {
  std::string gap;
  std::string cut;
  std::string direction;
};

std::string default_text(ipp_t* attrs, const char* name) {
  const std::string wanted = std::string(name) + "-default";
  ipp_attribute_t* attr = ippFindAttribute(attrs, wanted.c_str(), IPP_TAG_ZERO);
  if (attr == nullptr) return {};
  char value[256];
  ippAttributeString(attr, value, sizeof value);
  return value;
}

VendorDefaults vendor_defaults(pappl_printer_t* printer) {
  ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
  VendorDefaults defaults{default_text(attrs, kGapAttribute), default_text(attrs, kCutAttribute),
                          default_text(attrs, kDirectionAttribute)};
  ippDelete(attrs);
  return defaults;
}

// A vendor attribute's value for the job: its own, else the printer's default.
std::string vendor_value(const pappl_pr_options_t* options, const char* name,
                         const std::string& printer_default) {
  const char* value = cupsGetOption(name, options->num_vendor, options->vendor);
  return value != nullptr ? value : printer_default;
}

int parsed_integer(const std::string& value, int fallback, int low, int high) {
  char* end = nullptr;
  const long parsed = std::strtol(value.c_str(), &end, 10);
  return !value.empty() && *end == '\0' && parsed >= low && parsed <= high
             ? static_cast<int>(parsed)
             : fallback;
}

// What a job keeps between its callbacks.
struct JobState {
  std::string out;
  LabelEncoder encoder{out};
  PageRaster raster;
  Label label;
  Placement placement;
  std::optional<LabelCanvas> canvas;  // for a page that is not the label dot for dot
  LabelSetup setup{};
  unsigned char dither[16][16] = {};
  std::vector<unsigned char> row;
  VendorDefaults defaults;
  bool image = false;     // PAPPL repeats an image's page for each copy
  bool skipping = false;  // the page being sent is such a repeat
  unsigned pages = 0;
};

// PAPPL is C: no exception may leave a callback. One that would (an allocation
// failing) ends the job instead.
template <typename Body>
bool guarded(pappl_job_t* job, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to print the job: %s", error.what());
    papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
    return false;
  }
}

// Ends the job with a reason and a message that say why.
bool refuse(pappl_job_t* job, pappl_jreason_t reason, const std::string& why) {
  papplJobSetMessage(job, "%s", why.c_str());
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", why.c_str());
  return false;
}

// Null before start_job has stored a state and after end_job has removed it, so callers check it.
JobState* job_state(pappl_job_t* job) { return static_cast<JobState*>(papplJobGetData(job)); }

// Empties the buffer whether or not the write worked, so failed bytes are not sent again with the
// next block.
bool drain(JobState& state, pappl_device_t* device) {
  if (state.out.empty()) return true;
  const ssize_t written = papplDeviceWrite(device, state.out.data(), state.out.size());
  state.out.clear();
  return written >= 0;
}

// The threshold for line art (bi-level colour mode, draft quality, or content that says it is
// text or graphics), PAPPL's blue-noise matrix for photos, its clustered one otherwise.
void choose_dither(const pappl_pr_options_t* options, const pappl_pr_driver_data_t& data,
                   JobState& state) {
  const pappl_content_t content = options->print_content_optimize;
  if (options->print_color_mode == PAPPL_COLOR_MODE_BI_LEVEL ||
      options->print_quality == IPP_QUALITY_DRAFT || content == PAPPL_CONTENT_TEXT ||
      content == PAPPL_CONTENT_GRAPHIC || content == PAPPL_CONTENT_TEXT_AND_GRAPHIC) {
    std::memset(state.dither, 127, sizeof state.dither);
    return;
  }
  // The matrices run over 0..255; squeezed into kInkClip..255 - kInkClip, samples that near
  // white (a JPEG's "white" is rarely 255) stay white and those that near black stay black.
  const pappl_dither_t& matrix = content == PAPPL_CONTENT_PHOTO ? data.pdither : data.gdither;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      state.dither[y][x] =
          static_cast<unsigned char>(kInkClip + matrix[y][x] * (255 - 2 * kInkClip) / 255);
    }
  }
}

Scaling scaling_of(pappl_scaling_t scaling) {
  switch (scaling) {
    case PAPPL_SCALING_AUTO_FIT:
      return Scaling::kAutoFit;
    case PAPPL_SCALING_FIT:
      return Scaling::kFit;
    case PAPPL_SCALING_FILL:
      return Scaling::kFill;
    case PAPPL_SCALING_NONE:
      return Scaling::kNone;
    default:
      return Scaling::kAuto;
  }
}

Turn turn_of(ipp_orient_t orientation) {
  switch (orientation) {
    case IPP_ORIENT_LANDSCAPE:
      return Turn::kLeft;
    case IPP_ORIENT_REVERSE_LANDSCAPE:
      return Turn::kRight;
    case IPP_ORIENT_REVERSE_PORTRAIT:
      return Turn::kHalf;
    default:
      return Turn::kNone;
  }
}

// The ready media of the source the job's media comes from (the roll), for its offsets.
const pappl_media_col_t& ready_media(const pappl_pr_driver_data_t& data) {
  return data.media_ready[0];
}

// The printer's settings for a label of width × height dots: the job's attributes where it
// has them, the printer's defaults and its loaded media otherwise.
LabelSetup label_setup(const pappl_pr_options_t* options, const pappl_pr_driver_data_t& data,
                       const VendorDefaults& defaults, int width, int height, int dpi) {
  LabelSetup setup{};
  setup.width = width;
  setup.height = height;
  setup.gap =
      parsed_integer(vendor_value(options, kGapAttribute, defaults.gap), default_gap(dpi),
                     static_cast<int>(commands::kMinGap), static_cast<int>(commands::kMaxGap));
  const pappl_media_col_t& ready = ready_media(data);
  const int left = options->media.left_offset != 0 ? options->media.left_offset : ready.left_offset;
  const int top = options->media.top_offset != 0 ? options->media.top_offset : ready.top_offset;
  setup.origin_x = dots_rounded(std::clamp(left, 0, kMaxOffset), dpi);
  setup.origin_y = dots_rounded(std::clamp(top, 0, kMaxOffset), dpi);
  setup.direction =
      vendor_value(options, kDirectionAttribute, defaults.direction) == kBottomFirst ? 'B' : 'T';
  setup.speed = speed_level(options->print_speed);
  setup.darkness = darkness_level(options->darkness_configured, options->print_darkness);
  setup.cut_every =
      data.mode_configured == PAPPL_LABEL_MODE_CUTTER
          ? static_cast<unsigned>(parsed_integer(vendor_value(options, kCutAttribute, defaults.cut),
                                                 1, static_cast<int>(commands::kMinCutCount),
                                                 static_cast<int>(commands::kMaxCutCount)))
          : 0;
  setup.copies = static_cast<unsigned>(
      std::clamp(options->copies, 1, static_cast<int>(commands::kMaxPrintCount)));
  return setup;
}

bool start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
  return guarded(job, [&] {
    auto state = std::make_unique<JobState>();
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    // The media the printer can hold: labels with gaps. PAPPL drops a job's own media type
    // that is not supported, but not one the printer's media-col-default was given.
    if (options->media.type[0] != '\0' && std::strcmp(options->media.type, kMediaType) != 0) {
      return refuse(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                    std::string("the media type '") + options->media.type +
                        "' is not loaded: the printer holds " + kMediaType);
    }
    choose_dither(options, data, *state);
    state->defaults = vendor_defaults(papplJobGetPrinter(job));
    const char* format = papplJobGetFormat(job);
    state->image = format == nullptr || (std::strcmp(format, "image/pwg-raster") != 0 &&
                                         std::strcmp(format, "image/urf") != 0);
    delete job_state(job);
    papplJobSetData(job, state.release());
    return true;
  });
}

bool start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  return guarded(job, [&] {
    JobState* state = job_state(job);
    if (state == nullptr) return false;
    // An image's page comes once for every copy: the first goes with the copy count in its
    // print line, the others are not sent.
    state->skipping = state->image && state->pages > 0;
    ++state->pages;
    if (state->skipping) return true;
    const cups_page_header2_t& header = options->header;
    PageRaster& raster = state->raster;
    raster.width = static_cast<int>(header.cupsWidth);
    raster.height = static_cast<int>(header.cupsHeight);
    raster.x_dpi = static_cast<int>(header.HWResolution[0]);
    raster.y_dpi = static_cast<int>(header.HWResolution[1]);
    if (header.cupsBitsPerPixel == 1) {
      raster.samples = Samples::kBlack1;
    } else if (header.cupsColorSpace == CUPS_CSPACE_K) {
      raster.samples = Samples::kBlack8;
    } else {
      raster.samples = Samples::kGray8;
    }
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
    const int dpi =
        options->printer_resolution[0] > 0 ? options->printer_resolution[0] : data.x_default;
    Label& label = state->label;
    label.x_dpi = label.y_dpi = dpi;
    label.width = dots(options->media.size_width, dpi);
    label.height = dots(options->media.size_length, dpi);
    label.borderless = options->media.left_margin == 0 && options->media.right_margin == 0 &&
                       options->media.top_margin == 0 && options->media.bottom_margin == 0;
    if (label.height > static_cast<int>(commands::kMaxLabelHeight)) {
      return refuse(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                    "the label of " + std::to_string(label.height) + " rows is longer than the " +
                        std::to_string(commands::kMaxLabelHeight) + " the printer takes");
    }
    // PAPPL has turned and placed an image already; a raster is the client's own.
    state->placement =
        place_page(raster, label, scaling_of(options->print_scaling),
                   state->image ? Turn::kNone : turn_of(options->orientation_requested));
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG,
                "page of %dx%d at %dx%d dpi on a label of %dx%d: placed at %d,%d as %dx%d",
                raster.width, raster.height, raster.x_dpi, raster.y_dpi, label.width, label.height,
                state->placement.x, state->placement.y, state->placement.width,
                state->placement.height);
    if (state->placement.refused) {
      return refuse(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, state->placement.why);
    }
    if (state->placement.cut) {
      papplJobSetMessage(job, "%s", state->placement.why.c_str());
      papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s", state->placement.why.c_str());
    }
    state->canvas.reset();
    if (!state->placement.dot_for_dot(label))
      state->canvas.emplace(raster, label, state->placement);
    state->setup = label_setup(options, data, state->defaults, label.width, label.height, dpi);
    state->row.assign(static_cast<std::size_t>((label.width + 7) / 8), 0);
    state->encoder.start(state->setup);
    return true;
  });
}

bool write_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned y,
                const unsigned char* line) {
  return guarded(job, [&] {
    JobState* state = job_state(job);
    if (state == nullptr) return false;
    if (state->skipping) return true;
    if (state->row.empty()) return false;
    if (state->canvas) {
      state->canvas->add_line(static_cast<int>(y), line);
      return true;
    }
    if (static_cast<int>(y) >= state->label.height) return true;
    black_row(line, state->raster.width, state->raster.samples, state->dither[y & 15],
              state->label.width, state->row.data());
    state->encoder.add_row(state->row.data());
    return state->out.size() < kFlushBytes || drain(*state, device);
  });
}

bool end_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned) {
  return guarded(job, [&] {
    JobState* state = job_state(job);
    if (state == nullptr) return false;
    if (state->skipping) return true;
    if (state->row.empty()) return false;
    bool ok = true;
    if (state->canvas) {
      for (int y = 0; ok && y < state->label.height; ++y) {
        black_row(state->canvas->row(y), state->label.width, Samples::kGray8, state->dither[y & 15],
                  state->label.width, state->row.data());
        state->encoder.add_row(state->row.data());
        ok = state->out.size() < kFlushBytes || drain(*state, device);
      }
      state->canvas.reset();
    }
    state->encoder.finish();
    state->row.clear();  // the page is done: lines now belong to no page
    ok = drain(*state, device) && ok;
    papplDeviceFlush(device);
    return ok;
  });
}

bool end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  // Also correct when start_job failed, as deleting null does nothing. The data pointer is then
  // cleared so that a late callback finds null instead of freed memory.
  delete job_state(job);
  papplJobSetData(job, nullptr);
  return true;
}

// A job in the printer's language goes through unchanged, once for every copy.
bool print_raw(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  return guarded(job, [&] {
    // Allocated before the file is opened, so a failing allocation leaves no descriptor open.
    std::vector<char> buffer(kFlushBytes);
    const char* filename = papplJobGetFilename(job);
    const int fd = filename != nullptr ? open(filename, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to open the job's file.");
      return false;
    }
    bool ok = true;
    const int copies = std::max(options->copies, 1);
    for (int copy = 0; ok && copy < copies && !papplJobIsCanceled(job); ++copy) {
      ok = lseek(fd, 0, SEEK_SET) == 0;
      ssize_t got = 0;
      while (ok && (got = read(fd, buffer.data(), buffer.size())) > 0) {
        ok = papplDeviceWrite(device, buffer.data(), static_cast<std::size_t>(got)) >= 0;
      }
      if (got < 0) ok = false;
    }
    close(fd);
    papplDeviceFlush(device);
    return ok;
  });
}

void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify: %s", message ? message : "");
}

// The printer sends nothing back: its state is what its jobs leave.
bool status(pappl_printer_t*) { return true; }

// Writes the test page for the printer's loaded label and defaults to a new file in the
// temporary directory, which PAPPL removes once the job is done.
const char* test_page(pappl_printer_t* printer, char* buffer, size_t size) {
  try {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    const pappl_media_col_t& media =
        data.media_ready[0].size_width > 0 ? data.media_ready[0] : data.media_default;
    const int dpi = data.x_default;
    LabelSetup setup{};
    setup.width = dots(media.size_width, dpi);
    setup.height =
        std::min(dots(media.size_length, dpi), static_cast<int>(commands::kMaxLabelHeight));
    const VendorDefaults defaults = vendor_defaults(printer);
    setup.gap = parsed_integer(defaults.gap, default_gap(dpi), static_cast<int>(commands::kMinGap),
                               static_cast<int>(commands::kMaxGap));
    setup.origin_x = dots_rounded(std::clamp(media.left_offset, 0, kMaxOffset), dpi);
    setup.origin_y = dots_rounded(std::clamp(media.top_offset, 0, kMaxOffset), dpi);
    setup.direction = defaults.direction == kBottomFirst ? 'B' : 'T';
    setup.speed = speed_level(data.speed_default);
    setup.darkness = darkness_level(data.darkness_configured, data.darkness_default);
    setup.cut_every = data.mode_configured == PAPPL_LABEL_MODE_CUTTER
                          ? static_cast<unsigned>(parsed_integer(defaults.cut, 1, 1, 999))
                          : 0;
    setup.copies = 1;
    const std::string job =
        test_page_job(setup, papplPrinterGetName(printer), dpi, media.size_name);
    std::snprintf(buffer, size, "%s/velnor-test-page-XXXXXX", papplGetTempDir());
    const int fd = mkstemp(buffer);
    if (fd < 0) return nullptr;
    const bool written = write(fd, job.data(), job.size()) == static_cast<ssize_t>(job.size());
    close(fd);
    if (!written) {
      unlink(buffer);
      return nullptr;
    }
    return buffer;
  } catch (const std::exception& error) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Unable to make the test page: %s",
                    error.what());
    return nullptr;
  }
}

std::vector<pappl_pr_driver_t>& driver_list() {
  static auto* list = new std::vector<pappl_pr_driver_t>([] {
    std::vector<pappl_pr_driver_t> out;
    for (const Model& model : kModels) out.push_back(model.driver);
    return out;
  }());
  return *list;
}

ipp_t* driver_attributes(int dpi) {
  ipp_t* attrs = ippNew();
  // IPP Everywhere's attributes that PAPPL leaves to the driver.
  ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "print-rendering-intent-default", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "print-rendering-intent-supported", nullptr, "auto");
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "pwg-raster-document-sheet-back", nullptr, "normal");
  // The vendor attributes' values.
  ippAddRange(attrs, IPP_TAG_PRINTER, "label-gap-dots-supported",
              static_cast<int>(commands::kMinGap), static_cast<int>(commands::kMaxGap));
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "label-gap-dots-default",
                default_gap(dpi));
  ippAddRange(attrs, IPP_TAG_PRINTER, "label-cut-every-supported",
              static_cast<int>(commands::kMinCutCount), static_cast<int>(commands::kMaxCutCount));
  ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "label-cut-every-default", 1);
  static const char* const kDirections[] = {kTopFirst, kBottomFirst};
  ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "label-direction-supported",
                2, nullptr, kDirections);
  ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "label-direction-default",
               nullptr, kTopFirst);
  return attrs;
}

}  // namespace

pappl_pr_driver_t* drivers() { return driver_list().data(); }
int driver_count() { return static_cast<int>(driver_list().size()); }

bool driver_callback(pappl_system_t*, const char* driver_name, const char*, const char*,
                     pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
  const Model* model = find_model(driver_name);
  if (model == nullptr) return false;
  *attrs = driver_attributes(model->dpi);

  data->printfile_cb = print_raw;
  data->rstartjob_cb = start_job;
  data->rstartpage_cb = start_page;
  data->rwriteline_cb = write_line;
  data->rendpage_cb = end_page;
  data->rendjob_cb = end_job;
  data->identify_cb = identify;
  data->status_cb = status;
  data->testpage_cb = test_page;
  data->format = kRawFormat;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->driver.description);
  set_icons(*data);
  data->ppm = 60;
  data->kind = PAPPL_KIND_LABEL;
  data->has_supplies = true;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->color_supported =
      PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL;
  data->color_default = PAPPL_COLOR_MODE_MONOCHROME;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  // Eight-bit gray only: PAPPL then hands the client's own page header to the driver, which
  // places a raster of another size on the label before it is dithered (forcing 1-bit output
  // makes PAPPL dither a too-wide line past its buffer). The driver dithers as PAPPL would.
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = model->dpi;
  data->x_default = data->y_default = model->dpi;
  data->borderless = true;
  data->left_right = data->bottom_top = kNominalMargin;

  data->num_media = static_cast<int>(sizeof kMedia / sizeof kMedia[0]);
  for (int i = 0; i < data->num_media; ++i) data->media[i] = kMedia[i];
  data->num_source = 1;
  data->source[0] = kRoll;
  set_media(data->media_default, kLoadedMedia);
  data->media_ready[0] = data->media_default;
  data->num_type = 1;
  data->type[0] = kMediaType;
  data->tracking_supported = PAPPL_MEDIA_TRACKING_GAP;
  data->left_offset_supported[0] = data->top_offset_supported[0] = 0;
  data->left_offset_supported[1] = data->top_offset_supported[1] = kMaxOffset;
  // The language has a cut command; no command peels a label off.
  data->mode_supported = PAPPL_LABEL_MODE_TEAR_OFF | PAPPL_LABEL_MODE_CUTTER;
  data->mode_configured = PAPPL_LABEL_MODE_TEAR_OFF;

  data->speed_supported[0] = kMinSpeed * kSpeedUnit;
  data->speed_supported[1] = kMaxSpeed * kSpeedUnit;
  data->speed_default = kDefaultSpeed * kSpeedUnit;
  data->darkness_supported = kMaxDarkness - kMinDarkness + 1;
  data->darkness_configured = kDefaultDarknessPercent;
  data->darkness_default = 0;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->num_vendor = 3;
  data->vendor[0] = kGapAttribute;
  data->vendor[1] = kCutAttribute;
  data->vendor[2] = kDirectionAttribute;
  return true;
}

const char* autoadd_callback(const char*, const char*, const char* device_id, void*) {
  if (device_id == nullptr || std::strstr(device_id, "MFG:VELNOR") == nullptr) return nullptr;
  std::string model_field;
  if (const char* mdl = std::strstr(device_id, "MDL:")) {
    model_field.assign(mdl + 4, std::strcspn(mdl + 4, ";"));
  }
  for (char& c : model_field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Model& model : kModels) {
    const std::string resolution = std::to_string(model.dpi) + "dpi";
    if (model_field.find(resolution) != std::string::npos) return model.driver.name;
  }
  return kModels[0].driver.name;
}

void create_callback(pappl_printer_t* printer, void*) {
  pappl_supply_t roll{};
  roll.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::snprintf(roll.description, sizeof roll.description, "%s", "Label roll");
  roll.is_consumed = true;
  roll.level = -1;  // the printer does not report it
  roll.type = PAPPL_SUPPLY_TYPE_OTHER;
  papplPrinterSetSupplies(printer, 1, &roll);
}

// Names the raw format without looking at the bytes, so data PAPPL asks about here is sent through
// as printer language.
const char* mime_callback(const unsigned char*, size_t, void*) { return kRawFormat; }

}  // namespace velnor::printer_app
