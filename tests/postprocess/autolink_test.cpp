// Web and e-mail addresses written as plain text become Markdown links;
// code, existing links and images, and angle-bracket spans are left alone.
#include "postprocess/autolink.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::postprocess {
namespace {

// Runs tables of input and expected texts through autolink() and compares whole strings, so one
// character moved across a link's edge fails the row. The three tests hold web addresses, e-mail
// addresses and protected spans, and hand their rows one by one to check(), which calls autolink()
// on both the input and the expected text. An expected text must therefore be a fixed point of the
// function, not merely its result. Rows whose two texts are equal state that nothing may be added
// there. No state passes from row to row, so their order does not matter.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

// Takes one row and makes two non-fatal checks, so a failing row does not hide the results of
// those after it. A row whose two texts are equal makes the same call twice.
void check(const Case& c) {
  // Adds the row's name to failure messages until this function returns; the loops that call it
  // need no trace of their own.
  SCOPED_TRACE(c.what);
  EXPECT_EQ(autolink(c.input), c.expected);
  // Links made by one run are protected spans in the next, so a second run
  // changes nothing.
  EXPECT_EQ(autolink(c.expected), c.expected);
}

TEST(Autolink, WebAddresses) {
  const Case cases[] = {
      {"empty text", "", ""},
      {"nothing to link", "Nada que enlazar aqu\u00ed.", "Nada que enlazar aqu\u00ed."},
      {"sentence ending in a period", "Ver https://example.com.",
       "Ver [https://example.com](https://example.com)."},
      {"each end mark stays outside",
       "a http://a.b/c; b http://a.b/d: c http://a.b/e! d http://a.b/f? e http://a.b/g, f",
       "a [http://a.b/c](http://a.b/c); b [http://a.b/d](http://a.b/d): "
       "c [http://a.b/e](http://a.b/e)! d [http://a.b/f](http://a.b/f)? "
       "e [http://a.b/g](http://a.b/g), f"},
      {"several end marks in a row", "\u00bfViste http://a.b/c?!...",
       "\u00bfViste [http://a.b/c](http://a.b/c)?!..."},
      {"mixed end marks", "Ir a http://x.org/p;:,.", "Ir a [http://x.org/p](http://x.org/p);:,."},
      {"marks inside the address stay in it", "http://a.b/x.y,z?q=1!",
       "[http://a.b/x.y,z?q=1](http://a.b/x.y,z?q=1)!"},
      {"www gets https in the target only", "Visita www.ejemplo.com/ruta?id=3, luego",
       "Visita [www.ejemplo.com/ruta?id=3](https://www.ejemplo.com/ruta?id=3), luego"},
      {"scheme in capitals is kept", "HTTPS://EJEMPLO.COM/X",
       "[HTTPS://EJEMPLO.COM/X](HTTPS://EJEMPLO.COM/X)"},
      {"mixed-case scheme", "Http://a.b", "[Http://a.b](Http://a.b)"},
      {"www in capitals", "WWW.Ejemplo.com", "[WWW.Ejemplo.com](https://WWW.Ejemplo.com)"},
      {"scheme and www make one link", "http://www.a.com/x", "[http://www.a.com/x](http://www.a.com/x)"},
      {"non-ASCII path", "https://es.wikipedia.org/wiki/A\u00f1o",
       "[https://es.wikipedia.org/wiki/A\u00f1o](https://es.wikipedia.org/wiki/A\u00f1o)"},
      {"two addresses on a line", "http://a.b y http://c.d",
       "[http://a.b](http://a.b) y [http://c.d](http://c.d)"},
      {"prefix alone is no address", "http:// y www. solos, www...", "http:// y www. solos, www..."},
      {"after a letter", "xhttp://a.b", "xhttp://a.b"},
      {"after a non-ASCII letter", "\u00f1http://a.b", "\u00f1http://a.b"},
      {"after a digit", "2www.a.com", "2www.a.com"},
      {"between underscores", "_www.a.com_", "_www.a.com_"},
      {"after an at sign", "@www.a.com", "@www.a.com"},
      {"after a slash", "ver/http://a.b", "ver/http://a.b"},
      {"right after an opening parenthesis", "(http://a.b)", "(http://a.b)"},
      {"right after an opening bracket", "[http://a.b]", "[http://a.b]"},
      {"parentheses with blanks", "( http://a.b )", "( [http://a.b](http://a.b) )"},
      {"closing parenthesis ends it", "(ver http://a.b/c).", "(ver [http://a.b/c](http://a.b/c))."},
      {"bold keeps its asterisks outside", "**http://a.b/c**", "**[http://a.b/c](http://a.b/c)**"},
      {"quotes end it", "\"http://a.b/c\" y 'www.a.com'",
       "\"[http://a.b/c](http://a.b/c)\" y '[www.a.com](https://www.a.com)'"},
      {"table cell stops at the bar", "| http://a.b/c | x |\n|www.a.com|",
       "| [http://a.b/c](http://a.b/c) | x |\n|[www.a.com](https://www.a.com)|"},
      // Converters write "\|" for a bar inside a cell; the backslash must stay
      // with its bar or the row gains a cell.
      {"escaped bar in a table cell", R"(| http://a.b/c\|d | e |)",
       R"(| [http://a.b/c](http://a.b/c)\|d | e |)"},
      {"backslash then period at the end", R"(Ver http://a.b/c\.)",
       R"(Ver [http://a.b/c](http://a.b/c)\.)"},
      {"backslash inside the address", R"(http://a.b/c\d)", R"([http://a.b/c\d](http://a.b/c\d))"},
  };
  for (const auto& c : cases) check(c);
}

TEST(Autolink, EmailAddresses) {
  const Case cases[] = {
      {"sentence ending in a period", "Escribe a ana.perez@ejemplo.co.",
       "Escribe a [ana.perez@ejemplo.co](mailto:ana.perez@ejemplo.co)."},
      {"capitals", "ANA@EJEMPLO.COM", "[ANA@EJEMPLO.COM](mailto:ANA@EJEMPLO.COM)"},
      {"every local-part character", "a.b+c_d%e-f@sub-dom.ejemplo.org",
       "[a.b+c_d%e-f@sub-dom.ejemplo.org](mailto:a.b+c_d%e-f@sub-dom.ejemplo.org)"},
      {"with a web address", "Contacto: info@empresa.com, web www.empresa.com.",
       "Contacto: [info@empresa.com](mailto:info@empresa.com), web "
       "[www.empresa.com](https://www.empresa.com)."},
      {"domain starting with www", "user@www.ejemplo.com",
       "[user@www.ejemplo.com](mailto:user@www.ejemplo.com)"},
      // The e-mail pass sees the web link just made; the guard keeps it from
      // finding an address right after "[" or after the scheme's "/".
      {"user info in a web address", "http://user@host.com/x",
       "[http://user@host.com/x](http://user@host.com/x)"},
      {"www address holding an at sign", "www.a@b.com", "[www.a@b.com](https://www.a@b.com)"},
      {"accented letter in the local part", "jos\u00e9@ejemplo.com", "jos\u00e9@ejemplo.com"},
      {"after a dot", "jos\u00e9.luis@ejemplo.com", "jos\u00e9.luis@ejemplo.com"},
      {"after a plus", "\u00e9+ana@ejemplo.com", "\u00e9+ana@ejemplo.com"},
      {"after an at sign", "@ana@ejemplo.com", "@ana@ejemplo.com"},
      {"after a slash", "/ana@ejemplo.com", "/ana@ejemplo.com"},
      {"right after an opening parenthesis", "(ana@ejemplo.com)", "(ana@ejemplo.com)"},
      {"right after an opening bracket", "[ana@ejemplo.com]", "[ana@ejemplo.com]"},
      {"bare host name", "ana@localhost", "ana@localhost"},
      {"one-letter top-level domain", "ana@ejemplo.c", "ana@ejemplo.c"},
  };
  for (const auto& c : cases) check(c);
}

// Protection covers a span from its first to its last character, and the text between spans is
// linked piece by piece. The fence row shows both sides: the two addresses inside stay, the one
// after the closing mark is linked.
TEST(Autolink, ProtectedSpansAreCopiedAsTheyAre) {
  const Case cases[] = {
      {"inline code", "`http://a.b` y `ana@b.com`", "`http://a.b` y `ana@b.com`"},
      {"fenced code", "```\nhttp://a.b\nana@b.com\n```\nhttp://c.d",
       "```\nhttp://a.b\nana@b.com\n```\n[http://c.d](http://c.d)"},
      {"existing link and image", "[sitio](http://a.b) ![i](http://a.b/i.png) [ana@b.com](mailto:ana@b.com)",
       "[sitio](http://a.b) ![i](http://a.b/i.png) [ana@b.com](mailto:ana@b.com)"},
      {"angle-bracket autolinks", "<http://a.b> <ana@b.com>", "<http://a.b> <ana@b.com>"},
      // A segment starts right after a span, so there is no character before
      // the address for the start guard to reject.
      {"address right after inline code", "`code`http://a.b/c", "`code`[http://a.b/c](http://a.b/c)"},
      {"address right after a link", "[a](b)www.c.org", "[a](b)[www.c.org](https://www.c.org)"},
      {"e-mail right after inline code", "`x`ana@b.com", "`x`[ana@b.com](mailto:ana@b.com)"},
      {"between angle-bracket tags", "<b>http://a.b</b>", "<b>[http://a.b](http://a.b)</b>"},
      {"unclosed fence protects nothing", "```\nhttp://a.b", "```\n[http://a.b](http://a.b)"},
  };
  for (const auto& c : cases) check(c);
}

}  // namespace
}  // namespace tolvane::postprocess
