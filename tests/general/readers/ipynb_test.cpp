/*
 * Checks how Jupyter notebooks become Markdown, by writing JSON to a scratch folder and comparing
 * the text that the reader returns. One large notebook covers the cells and outputs of format 4
 * and is read twice, with pictures and without them. A small one covers format 3, whose cells lie
 * inside worksheets and whose fields have other names. The last test separates files that are
 * refused as no notebook from odd cells that are merely passed over.
 */
#include <gtest/gtest.h>

#include "../reading.hpp"

using tolvane::testing::read_bytes;
using tolvane::testing::read_failure;
using tolvane::testing::ScratchDir;

namespace {

// Every kind of cell and output of the current notebook format.
const char* kNotebook = R"nb({
 "nbformat": 4, "nbformat_minor": 5,
 "metadata": {"title": "Análisis de señal",
              "kernelspec": {"name": "ir", "language": "R"},
              "language_info": {"name": "python"}},
 "cells": [
  {"cell_type": "markdown", "metadata": {},
   "source": ["## Datos\n", "\n", "El campo `max_retry_count` y ![luna](attachment:luna.png)"],
   "attachments": {"luna.png": {"image/png": "iVBORw0K\nGgo="}}},
  {"cell_type": "code", "execution_count": 1, "metadata": {},
   "source": "x <- c(1, 2)\nprint(x)",
   "outputs": [
    {"output_type": "stream", "name": "stdout", "text": ["[1] 1 2\n"]},
    {"output_type": "execute_result", "execution_count": 1, "metadata": {},
     "data": {"text/plain": ["   a  b\n", "0  1  2"], "text/html": "<table></table>"}},
    {"output_type": "display_data", "metadata": {},
     "data": {"image/png": "iVBORw0KGgo=\n", "text/plain": "<Figure>"}},
    {"output_type": "display_data", "metadata": {},
     "data": {"image/jpeg": "/9j/4AAQ", "text/plain": "<Figure>"}},
    {"output_type": "display_data", "metadata": {}, "data": {"text/html": "<p>Uno</p><p>Dos</p>"}},
    {"output_type": "error", "ename": "ValueError", "evalue": "malo",
     "traceback": ["\u001b[0;31mValueError\u001b[0m Traceback", "línea ```1```"]}
   ]},
  {"cell_type": "code", "execution_count": null, "metadata": {}, "source": [], "outputs": []},
  {"cell_type": "raw", "metadata": {}, "source": "\\begin{x}"}
 ]
})nb";

// Several choices are settled here. The kernel's language "R" wins over "python" in language_info,
// and an output with several forms gives its picture first, then plain text, then HTML. Line
// breaks inside base64 are removed, and so are the colour codes of the traceback. That traceback
// holds three backticks, so its fence takes four. The empty code cell leaves nothing behind.
TEST(NotebookReader, EveryCellAndOutputKind) {
  ScratchDir dir;
  const auto r = read_bytes(dir, "n.ipynb", kNotebook);
  EXPECT_EQ(r.text,
            "# Análisis de señal\n\n"
            "## Datos\n\n"
            "El campo `max_retry_count` y ![luna](data:image/png;base64,iVBORw0KGgo=)\n\n"
            "```R\nx <- c(1, 2)\nprint(x)\n```\n\n"
            "```\n[1] 1 2\n```\n\n"
            "```\n   a  b\n0  1  2\n```\n\n"
            "![](data:image/png;base64,iVBORw0KGgo=)\n\n"
            "![](data:image/jpeg;base64,/9j/4AAQ)\n\n"
            "```\nUno\n\nDos\n```\n\n"
            "````\nValueError Traceback\nlínea ```1```\n````\n\n"
            "```\n\\begin{x}\n```");
  EXPECT_TRUE(r.avisos.empty());
}

TEST(NotebookReader, WithoutKeepingImagesPicturesAreLeftOut) {
  ScratchDir dir;
  // The notebook has pictures both as outputs and as an attachment in a Markdown cell. Searching
  // for "data:" covers both, and the R fence shows that the rest is still written.
  const std::string md = read_bytes(dir, "n.ipynb", kNotebook, /*keep_images=*/false).text;
  EXPECT_EQ(md.find("data:"), std::string::npos) << md;
  EXPECT_NE(md.find("```R"), std::string::npos);
}

TEST(NotebookReader, OlderFormatWithWorksheetsAndHeadingCells) {
  ScratchDir dir;
  // In this format the code is in "input", the language is on the cell, and a picture sits
  // directly on the output as "png". The picture is preferred to the text "2" beside it. An error
  // with an empty traceback falls back to its name and value, "E: v".
  const char* v3 = R"nb({"nbformat": 3, "metadata": {"name": "viejo"},
   "worksheets": [{"cells": [
    {"cell_type": "heading", "level": 2, "source": ["Resultados"]},
    {"cell_type": "code", "language": "python", "input": ["print(1)"],
     "outputs": [{"output_type": "stream", "stream": "stdout", "text": ["1\n"]},
                 {"output_type": "pyout", "text": ["2"], "png": "iVBO"},
                 {"output_type": "pyerr", "ename": "E", "evalue": "v", "traceback": []}]}
   ]}]})nb";
  EXPECT_EQ(read_bytes(dir, "v3.ipynb", v3).text,
            "# viejo\n\n## Resultados\n\n```python\nprint(1)\n```\n\n```\n1\n```\n\n"
            "![](data:image/png;base64,iVBO)\n\n```\nE: v\n```");
}

// Broken JSON has its own message. Valid JSON without cells shares another, whether it is an
// object or a list, so the reader must not assume that the top level is an object.
TEST(NotebookReader, AFileThatIsNotANotebookFailsClearly) {
  ScratchDir dir;
  EXPECT_EQ(read_failure(dir.write("roto.ipynb", "{\"cells\": [")),
            "«roto.ipynb» no es un cuaderno de Jupyter: su contenido no es JSON válido");
  EXPECT_EQ(read_failure(dir.write("otro.ipynb", "{\"a\": 1}")),
            "«otro.ipynb» no es un cuaderno de Jupyter: no tiene celdas");
  EXPECT_EQ(read_failure(dir.write("lista.ipynb", "[1, 2]")),
            "«lista.ipynb» no es un cuaderno de Jupyter: no tiene celdas");
  // Cells of unexpected shapes are passed over, not fatal.
  EXPECT_EQ(read_bytes(dir, "raro.ipynb", R"({"cells": [3, {"cell_type": 5}, {"cell_type": "markdown", "source": 7}]})")
                .text,
            "");
}

}  // namespace
