// The entry of the helper library libtolvane-ole (libgsf, for OLE2 compound
// files: Outlook messages and the formula scan of old workbooks): the one
// symbol the program looks up when it loads it.
#include "general/services/helpers.hpp"
#include "general/helpers/own_readers.hpp"

extern "C" TOLVANE_HELPER_EXPORT const tolvane::general::HelperEntry tolvane_helper{
    tolvane::general::kHelperVersion, tolvane::general::message_markdown, nullptr,
    tolvane::general::workbook_has_formulas};
