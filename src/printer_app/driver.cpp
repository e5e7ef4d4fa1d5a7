#include "printer_app/driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "printer_app/label_encoder.h"
#include "printer_app/page_raster.h"

namespace velnor::printer_app {

namespace {

// The label sizes users buy, in PWG names; custom sizes from 1/2 × 1/4 in to
// the 4.25 in head's width and 30 in of length.
const char* const kMedia[] = {
    "na_index-4x6_4x6in",         "oe_4x3-label_4x3in",    "oe_4x2-label_4x2in",
    "oe_3x2-label_3x2in",         "oe_2x1-label_2x1in",    "om_57x32-label_57x32mm",
    "om_100x150-label_100x150mm", "custom_min_0.5x0.25in", "custom_max_4.25x30in",
};
constexpr const char* kDefaultMedia = "na_index-4x6_4x6in";
constexpr const char* kRoll = "main-roll";

// The printer's speed settings 1..6 are inches a second; IPP counts hundredths
// of a millimetre.
constexpr int kSpeedUnit = 2540;
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 6;
constexpr int kDefaultSpeed = 3;
// The printer's darkness settings 0..15.
constexpr int kDarknessLevels = 16;
// Bytes gathered before they go to the device.
constexpr std::size_t kFlushBytes = 64 * 1024;

struct Model {
  const char* name;
  const char* description;
  int dpi;
};

const Model kModels[] = {
    {"velnor-203dpi", "VELNOR Label Printer 203dpi", 203},
    {"velnor-300dpi", "VELNOR Label Printer 300dpi", 300},
};

pappl_pr_driver_t kDrivers[] = {
    {kModels[0].name, kModels[0].description, nullptr, nullptr},
    {kModels[1].name, kModels[1].description, nullptr, nullptr},
};

const Model* find_model(const char* name) {
  for (const Model& model : kModels) {
    if (name != nullptr && std::strcmp(model.name, name) == 0) return &model;
  }
  return nullptr;
}

void set_media(pappl_media_col_t& media, const char* name) {
  std::memset(&media, 0, sizeof media);
  if (const pwg_media_t* pwg = pwgMediaForPWG(name)) {
    media.size_width = pwg->width;
    media.size_length = pwg->length;
  }
  std::snprintf(media.size_name, sizeof media.size_name, "%s", name);
  std::snprintf(media.source, sizeof media.source, "%s", kRoll);
  std::snprintf(media.type, sizeof media.type, "%s", "labels");
  media.tracking = PAPPL_MEDIA_TRACKING_GAP;
}

// What a job keeps between its callbacks.
struct JobState {
  std::string out;
  LabelEncoder encoder{out};
  PageRaster raster;
  PageFit fit;
  LabelSetup setup;
  unsigned char dither[16][16] = {};
  std::vector<unsigned char> row;
  bool raster_copies = false;  // true when the printer makes the copies of a streamed raster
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

JobState* job_state(pappl_job_t* job) { return static_cast<JobState*>(papplJobGetData(job)); }

bool drain(JobState& state, pappl_device_t* device) {
  if (state.out.empty()) return true;
  const ssize_t written = papplDeviceWrite(device, state.out.data(), state.out.size());
  state.out.clear();
  return written >= 0;
}

int printer_darkness(const pappl_pr_options_t* options) {
  const int percent = std::clamp(options->darkness_configured + options->print_darkness, 0, 100);
  return (percent * (kDarknessLevels - 1) + 50) / 100;
}

int printer_speed(const pappl_pr_options_t* options) {
  if (options->print_speed <= 0) return kDefaultSpeed;
  return std::clamp((options->print_speed + kSpeedUnit / 2) / kSpeedUnit, kMinSpeed, kMaxSpeed);
}

// PAPPL's own choice of dither for 1-bit output: a threshold for line art
// (bi-level colour mode or draft quality), the blue-noise matrix for photos,
// the clustered one otherwise.
void choose_dither(pappl_job_t* job, const pappl_pr_options_t* options, JobState& state) {
  if (options->print_color_mode == PAPPL_COLOR_MODE_BI_LEVEL ||
      options->print_quality == IPP_QUALITY_DRAFT) {
    std::memset(state.dither, 127, sizeof state.dither);
    return;
  }
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  const char* format = papplJobGetFormat(job);
  const bool photo = options->print_content_optimize == PAPPL_CONTENT_PHOTO ||
                     (format != nullptr && std::strcmp(format, "image/jpeg") == 0) ||
                     options->print_quality == IPP_QUALITY_HIGH;
  std::memcpy(state.dither, photo ? data.pdither : data.gdither, sizeof state.dither);
}

bool start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
  return guarded(job, [&] {
    auto state = std::make_unique<JobState>();
    choose_dither(job, options, *state);
    const char* format = papplJobGetFormat(job);
    // PAPPL repeats the pages of images for the copies; a streamed raster is
    // sent once.
    state->raster_copies = format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 ||
                                                 std::strcmp(format, "image/urf") == 0);
    delete job_state(job);
    papplJobSetData(job, state.release());
    return true;
  });
}

bool start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  return guarded(job, [&] {
    JobState* state = job_state(job);
    if (state == nullptr) return false;
    const cups_page_header2_t& header = options->header;
    state->raster.width = static_cast<int>(header.cupsWidth);
    state->raster.height = static_cast<int>(header.cupsHeight);
    if (header.cupsBitsPerPixel == 1) {
      state->raster.samples = Samples::kBlack1;
    } else if (header.cupsColorSpace == CUPS_CSPACE_K) {
      state->raster.samples = Samples::kBlack8;
    } else {
      state->raster.samples = Samples::kGray8;
    }
    const int dpi = options->printer_resolution[0] > 0 ? options->printer_resolution[0] : 203;
    const int width = dots(options->media.size_width, dpi);
    const int height = dots(options->media.size_length, dpi);
    state->fit = fit_page(state->raster, width, height);
    if (state->fit.refused) {
      papplJobSetMessage(job, "%s", state->fit.why.c_str());
      papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, PAPPL_JREASON_NONE);
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", state->fit.why.c_str());
      return false;
    }
    if (state->fit.clipped) {
      papplJobSetMessage(job, "%s", state->fit.why.c_str());
      papplJobSetReasons(job, PAPPL_JREASON_WARNINGS_DETECTED, PAPPL_JREASON_NONE);
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", state->fit.why.c_str());
    }
    state->setup.width = state->fit.width;
    state->setup.height = state->fit.height;
    state->setup.gap = std::clamp((dpi * 30 + 127) / 254, 16, 240);  // 3 mm
    state->setup.speed = printer_speed(options);
    state->setup.darkness = printer_darkness(options);
    state->setup.copies =
        state->raster_copies ? static_cast<unsigned>(std::clamp(options->copies, 1, 65535)) : 1;
    state->row.assign(static_cast<std::size_t>((state->fit.width + 7) / 8), 0);
    state->encoder.start(state->setup);
    return true;
  });
}

bool write_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned y,
                const unsigned char* line) {
  return guarded(job, [&] {
    JobState* state = job_state(job);
    if (state == nullptr || state->row.empty()) return false;
    if (static_cast<int>(y) >= state->fit.height) return true;
    black_row(line, state->raster, state->dither[y & 15], state->fit.width, state->row.data());
    state->encoder.add_row(state->row.data());
    return state->out.size() < kFlushBytes || drain(*state, device);
  });
}

bool end_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned) {
  return guarded(job, [&] {
    JobState* state = job_state(job);
    if (state == nullptr || state->row.empty()) return false;
    state->encoder.finish();
    state->row.clear();  // the page is done: lines now belong to no page
    const bool ok = drain(*state, device);
    papplDeviceFlush(device);
    return ok;
  });
}

bool end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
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

}  // namespace

pappl_pr_driver_t* drivers() { return kDrivers; }
int driver_count() { return static_cast<int>(sizeof kDrivers / sizeof kDrivers[0]); }

bool driver_callback(pappl_system_t*, const char* driver_name, const char*, const char*,
                     pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
  const Model* model = find_model(driver_name);
  if (model == nullptr) return false;

  // IPP Everywhere's attributes that PAPPL leaves to the driver.
  *attrs = ippNew();
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "print-rendering-intent-default", nullptr, "auto");
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "print-rendering-intent-supported", nullptr, "auto");
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD),
               "pwg-raster-document-sheet-back", nullptr, "normal");

  data->printfile_cb = print_raw;
  data->rstartjob_cb = start_job;
  data->rstartpage_cb = start_page;
  data->rwriteline_cb = write_line;
  data->rendpage_cb = end_page;
  data->rendjob_cb = end_job;
  data->identify_cb = identify;
  data->format = kRawFormat;
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", model->description);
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
  // Eight-bit gray only: PAPPL then hands the client's own page header to the
  // driver, which clips a raster wider than the label before it is dithered
  // (forcing 1-bit output makes PAPPL dither a too-wide line past its buffer).
  // The driver dithers as PAPPL would.
  data->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
  data->duplex = PAPPL_DUPLEX_NONE;
  data->sides_supported = PAPPL_SIDES_ONE_SIDED;
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = data->y_resolution[0] = model->dpi;
  data->x_default = data->y_default = model->dpi;
  data->borderless = true;
  data->left_right = data->bottom_top = 0;

  data->num_media = static_cast<int>(sizeof kMedia / sizeof kMedia[0]);
  for (int i = 0; i < data->num_media; ++i) data->media[i] = kMedia[i];
  data->num_source = 1;
  data->source[0] = kRoll;
  set_media(data->media_default, kDefaultMedia);
  data->media_ready[0] = data->media_default;
  data->num_type = 1;
  data->type[0] = "labels";
  data->tracking_supported = PAPPL_MEDIA_TRACKING_GAP;
  data->mode_supported = PAPPL_LABEL_MODE_TEAR_OFF;
  data->mode_configured = PAPPL_LABEL_MODE_TEAR_OFF;

  data->speed_supported[0] = kMinSpeed * kSpeedUnit;
  data->speed_supported[1] = kMaxSpeed * kSpeedUnit;
  data->speed_default = kDefaultSpeed * kSpeedUnit;
  data->darkness_supported = kDarknessLevels;
  data->darkness_configured = 50;
  data->darkness_default = 0;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  return true;
}

const char* autoadd_callback(const char*, const char*, const char* device_id, void*) {
  if (device_id == nullptr || std::strstr(device_id, "MFG:VELNOR") == nullptr) return nullptr;
  return std::strstr(device_id, "300") != nullptr ? kModels[1].name : kModels[0].name;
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

const char* mime_callback(const unsigned char*, size_t, void*) { return kRawFormat; }

}  // namespace velnor::printer_app
