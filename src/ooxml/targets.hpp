// Relationship targets: where a target written in a part's relationships
// leads inside the package, and where those relationships are kept.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::ooxml {

// s with every %XX escape decoded; a "%" not followed by two hexadecimal
// digits stays as it is.
std::string percent_decoded(std::string_view s);

// A relationship's target resolved against the part that holds it: an
// absolute target ("/xl/...") is taken from the package root, a relative
// one from the part's folder, with "." and ".." segments applied (a ".."
// with nothing left to climb out of is dropped). The target is taken as
// written, escapes and all. When `climbed` is given, it tells whether some
// ".." climbed above the package's root.
std::string resolve_target(std::string_view part, std::string_view target, bool* climbed = nullptr);

// The same with the target's %XX escapes decoded first.
std::string resolve(std::string_view part, std::string_view target);
// Whether resolving the (decoded) target had to climb above the package's
// root: whatever it names then, it is nothing of this package.
bool climbs_out(std::string_view part, std::string_view target);

// The part that holds a part's relationships: "word/document.xml" keeps
// them in "word/_rels/document.xml.rels"; "" (the package itself) in
// "_rels/.rels".
std::string relationships_part(std::string_view part);

}  // namespace tolvane::ooxml
