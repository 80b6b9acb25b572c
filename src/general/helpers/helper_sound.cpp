// The entry of the helper library libtolvane-sound (TagLib): the one symbol
// the program looks up when it loads it.
#include "general/services/helpers.hpp"
#include "general/helpers/own_readers.hpp"

extern "C" TOLVANE_HELPER_EXPORT const tolvane::general::HelperEntry tolvane_helper{
    tolvane::general::kHelperVersion, tolvane::general::sound_markdown, nullptr, nullptr};
