// The formula scan of Excel 97–2003 workbooks, which reads the OLE2
// compound file with libgsf, as the Outlook message reader does: both live
// in the helper library for those files.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

#include <cstdint>
#include <memory>

#include "general/helpers/own_readers.hpp"
#include "platform/native_path.hpp"

namespace tolvane::general {

// Whether the workbook stream holds a formula cell. FreeXL skips those
// cells, saved result and all, so such a workbook reads better elsewhere.
// A scan of the record headers only; any damage counts as no formula (FreeXL
// then has its own say).
bool workbook_has_formulas(const std::filesystem::path& path) {
  struct Unref {
    void operator()(void* p) const {
      if (p != nullptr) g_object_unref(p);
    }
  };
  GError* err = nullptr;
  std::unique_ptr<GsfInput, Unref> file(gsf_input_stdio_new(platform::native_path(path).c_str(), &err));
  if (err != nullptr) g_error_free(err), err = nullptr;
  if (!file) return false;
  std::unique_ptr<GsfInfile, Unref> ole(gsf_infile_msole_new(file.get(), &err));
  if (err != nullptr) g_error_free(err);
  if (!ole) return false;
  std::unique_ptr<GsfInput, Unref> book(gsf_infile_child_by_name(ole.get(), "Workbook"));
  if (!book) book.reset(gsf_infile_child_by_name(ole.get(), "Book"));
  if (!book) return false;
  constexpr std::uint16_t kFormula = 0x0006;
  for (;;) {
    const guint8* h = gsf_input_read(book.get(), 4, nullptr);
    if (h == nullptr) return false;
    const auto type = static_cast<std::uint16_t>(h[0] | h[1] << 8);
    const auto length = static_cast<gsf_off_t>(h[2] | h[3] << 8);
    if (type == kFormula) return true;
    if (length > 0 && gsf_input_seek(book.get(), length, G_SEEK_CUR)) return false;
  }
}

}  // namespace tolvane::general
