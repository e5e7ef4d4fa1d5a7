// Every command function that appends one line, called with valid arguments, with the codes it
// returns on a closed port and when its line cannot be appended. The library's tests hold the
// codes; the renderer's tests hold that it reads every such line.
#ifndef VELNOR_TESTS_SUPPORT_COMMAND_CATALOGUE_H_
#define VELNOR_TESTS_SUPPORT_COMMAND_CATALOGUE_H_

#include <functional>
#include <vector>

#include "velnor.h"

namespace velnor::testing {

struct CatalogueEntry {
  const char* name;
  std::function<int()> call;  // valid arguments: the call appends a line
  int not_open;
  int append_failure;
};

inline const std::vector<CatalogueEntry>& command_catalogue() {
  static const std::vector<CatalogueEntry> entries = {
      {"DrawText", [] { return VLN_DrawText(1, 2, 0, 'A', 1, 1, 'N', "x"); }, VLN_E_TEXT_NOT_OPEN,
       VLN_E_TEXT_APPEND_FAILED},
      {"DrawBarcode", [] { return VLN_DrawBarcode(1, 2, 0, "1", 2, 4, 50, 'N', "1"); },
       VLN_E_BARCODE_NOT_OPEN, VLN_E_BARCODE_APPEND_FAILED},
      {"DrawLineXor", [] { return VLN_DrawLineXor(1, 2, 3, 4); }, VLN_E_LINE_XOR_NOT_OPEN,
       VLN_E_LINE_XOR_APPEND_FAILED},
      {"DrawLineOr", [] { return VLN_DrawLineOr(1, 2, 3, 4); }, VLN_E_LINE_OR_NOT_OPEN,
       VLN_E_LINE_OR_APPEND_FAILED},
      {"DrawDiagonal", [] { return VLN_DrawDiagonal(1, 2, 3, 4, 5); }, VLN_E_DIAGONAL_NOT_OPEN,
       VLN_E_DIAGONAL_APPEND_FAILED},
      {"DrawWhiteLine", [] { return VLN_DrawWhiteLine(1, 2, 3, 4); }, VLN_E_WHITE_LINE_NOT_OPEN,
       VLN_E_WHITE_LINE_APPEND_FAILED},
      {"DrawRectangle", [] { return VLN_DrawRectangle(1, 2, 3, 4, 5); }, VLN_E_RECTANGLE_NOT_OPEN,
       VLN_E_RECTANGLE_APPEND_FAILED},
      // No image bytes: the header is the one append that can fail.
      {"DrawBinGraphics", [] { return VLN_DrawBinGraphics(0, 0, 0, 0, nullptr); },
       VLN_E_BIN_GRAPHICS_NOT_OPEN, VLN_E_BIN_GRAPHICS_HEADER_APPEND_FAILED},
      {"SetLabelHeight", [] { return VLN_SetLabelHeight(100, 24); }, VLN_E_LABEL_HEIGHT_NOT_OPEN,
       VLN_E_LABEL_HEIGHT_APPEND_FAILED},
      {"SetLabelWidth", [] { return VLN_SetLabelWidth(400); }, VLN_E_LABEL_WIDTH_NOT_OPEN,
       VLN_E_LABEL_WIDTH_APPEND_FAILED},
      {"SetCoordinateOrigin", [] { return VLN_SetCoordinateOrigin(1, 2); }, VLN_E_ORIGIN_NOT_OPEN,
       VLN_E_ORIGIN_APPEND_FAILED},
      {"SetPrintSpeed", [] { return VLN_SetPrintSpeed(3); }, VLN_E_SPEED_NOT_OPEN,
       VLN_E_SPEED_APPEND_FAILED},
      {"SetDarkness", [] { return VLN_SetDarkness(8); }, VLN_E_DARKNESS_NOT_OPEN,
       VLN_E_DARKNESS_APPEND_FAILED},
      {"SetDirection", [] { return VLN_SetDirection('T'); }, VLN_E_DIRECTION_NOT_OPEN,
       VLN_E_DIRECTION_APPEND_FAILED},
      {"SetPrinterState", [] { return VLN_SetPrinterState('D'); }, VLN_E_PRINTER_STATE_NOT_OPEN,
       VLN_E_PRINTER_STATE_APPEND_FAILED},
      {"EnableFlASH", [] { return VLN_EnableFlASH(); }, VLN_E_ENABLE_FLASH_NOT_OPEN,
       VLN_E_ENABLE_FLASH_APPEND_FAILED},
      {"DisableFLASH", [] { return VLN_DisableFLASH(); }, VLN_E_DISABLE_FLASH_NOT_OPEN,
       VLN_E_DISABLE_FLASH_APPEND_FAILED},
      {"EnableBackFeed", [] { return VLN_EnableBackFeed(5); }, VLN_E_ENABLE_BACK_FEED_NOT_OPEN,
       VLN_E_ENABLE_BACK_FEED_APPEND_FAILED},
      {"DisableBackFeed", [] { return VLN_DisableBackFeed(); }, VLN_E_DISABLE_BACK_FEED_NOT_OPEN,
       VLN_E_DISABLE_BACK_FEED_APPEND_FAILED},
      {"EnableErrorReport", [] { return VLN_EnableErrorReport(); },
       VLN_E_ENABLE_ERROR_REPORT_NOT_OPEN, VLN_E_ENABLE_ERROR_REPORT_APPEND_FAILED},
      {"DisableErrorReport", [] { return VLN_DisableErrorReport(); },
       VLN_E_DISABLE_ERROR_REPORT_NOT_OPEN, VLN_E_DISABLE_ERROR_REPORT_APPEND_FAILED},
      {"CutPage", [] { return VLN_CutPage(1); }, VLN_E_CUT_NOT_OPEN, VLN_E_CUT_APPEND_FAILED},
      {"CutPageTmp", [] { return VLN_CutPageTmp(1); }, VLN_E_CUT_NOT_OPEN, VLN_E_CUT_APPEND_FAILED},
      {"PrintConfigunation", [] { return VLN_PrintConfigunation(); },
       VLN_E_PRINT_CONFIGURATION_NOT_OPEN, VLN_E_PRINT_CONFIGURATION_APPEND_FAILED},
      {"Download", [] { return VLN_Download(); }, VLN_E_DOWNLOAD_NOT_OPEN,
       VLN_E_DOWNLOAD_APPEND_FAILED},
      {"Reset", [] { return VLN_Reset(); }, VLN_E_RESET_NOT_OPEN, VLN_E_RESET_APPEND_FAILED},
      {"FeedBack", [] { return VLN_FeedBack(); }, VLN_E_FEED_BACK_NOT_OPEN,
       VLN_E_FEED_BACK_APPEND_FAILED},
      {"SoftFontList", [] { return VLN_SoftFontList(); }, VLN_E_SOFT_FONT_LIST_NOT_OPEN,
       VLN_E_SOFT_FONT_LIST_APPEND_FAILED},
      {"SoftFontDel", [] { return VLN_SoftFontDel('B'); }, VLN_E_SOFT_FONT_DEL_NOT_OPEN,
       VLN_E_SOFT_FONT_DEL_APPEND_FAILED},
      {"GetInfo", [] { return VLN_GetInfo(); }, VLN_E_GET_INFO_NOT_OPEN,
       VLN_E_GET_INFO_APPEND_FAILED},
      {"PrintLabelAuto", [] { return VLN_PrintLabelAuto(1, 1); }, VLN_E_PRINT_LABEL_AUTO_NOT_OPEN,
       VLN_E_PRINT_LABEL_AUTO_APPEND_FAILED},
      {"FormDownload", [] { return VLN_FormDownload("F"); }, VLN_E_FORM_DOWNLOAD_NOT_OPEN,
       VLN_E_FORM_DOWNLOAD_APPEND_FAILED},
      {"FormEnd", [] { return VLN_FormEnd(); }, VLN_E_FORM_END_NOT_OPEN,
       VLN_E_FORM_END_APPEND_FAILED},
      {"FormList", [] { return VLN_FormList(); }, VLN_E_FORM_LIST_NOT_OPEN,
       VLN_E_FORM_LIST_APPEND_FAILED},
      {"FormDel", [] { return VLN_FormDel("F"); }, VLN_E_FORM_DEL_NOT_OPEN,
       VLN_E_FORM_DEL_APPEND_FAILED},
      {"ExecForm", [] { return VLN_ExecForm("F"); }, VLN_E_EXEC_FORM_NOT_OPEN,
       VLN_E_EXEC_FORM_APPEND_FAILED},
      {"DefineCounter", [] { return VLN_DefineCounter(1, 4, 'L', "+1", "N"); },
       VLN_E_COUNTER_NOT_OPEN, VLN_E_COUNTER_APPEND_FAILED},
      {"DefineVariable", [] { return VLN_DefineVariable(1, 4, 'L', "N"); }, VLN_E_VARIABLE_NOT_OPEN,
       VLN_E_VARIABLE_APPEND_FAILED},
  };
  return entries;
}

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_COMMAND_CATALOGUE_H_
