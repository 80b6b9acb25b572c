// Pictures: written whole into the asset folder under our own names, or a
// visible warning in their place.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "converters/docx/docx_markdown.hpp"
#include "package_builder.hpp"
#include "text/files.hpp"

using namespace docx_test;
using tolvane::converters::docx_to_markdown;

namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\x01\x02", 3) + "datos";

std::string parrafo_con(const std::string& dibujos) { return "<w:p>" + dibujos + "</w:p>"; }

std::set<std::string> archivos(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).generic_string());
  return out;
}

TEST(Imagenes, APictureIsWrittenWholeAndLinked) {
  Carpeta c;
  auto ruta = paquete(c.dir(), parrafo_con(dibujo("rId5", R"(name="Imagen 1" descr="Plano de planta")")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId5", "media/image1.png"))},
                       {"word/media/image1.png", kPng}},
                      "Informe final.docx");
  auto r = docx_to_markdown(ruta, c.dir());
  EXPECT_EQ(r.texto, "![Plano de planta](assets/Informe_final_img01.png)");
  EXPECT_TRUE(r.avisos.empty());
  EXPECT_EQ(tolvane::text::read_file(c.dir() / "assets" / "Informe_final_img01.png"), kPng);
}

struct CasoAlt {
  const char* nombre;
  std::string docpr;
  std::string esperado;
};

class TextoAlternativo : public ::testing::TestWithParam<CasoAlt> {};

TEST_P(TextoAlternativo, ComesFromTheDrawingProperties) {
  Carpeta c;
  auto r = convertir(c, parrafo_con(dibujo("rId1", GetParam().docpr)),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image1.png"))},
                      {"word/media/image1.png", kPng}});
  EXPECT_EQ(r.texto, "![" + GetParam().esperado + "](assets/prueba_img01.png)");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TextoAlternativo,
    ::testing::Values(CasoAlt{"descripcion_ordenada", "descr=\"Vista  [lateral]&#10; del eje \"", "Vista [lateral) del eje"},
                      CasoAlt{"titulo_si_no_hay_descripcion", R"(descr="" title="Título" name="n")", "Título"},
                      CasoAlt{"nombre_al_final", R"(name="Imagen 3")", "Imagen 3"},
                      CasoAlt{"sin_nada_el_nombre_del_archivo", "", "image1"},
                      // Alternative texts are never escaped.
                      CasoAlt{"sin_escapes", R"(descr="a_b_ *c*")", "a_b_ *c*"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Imagenes, TheSameRelationshipTwiceWritesOneFile) {
  Carpeta c;
  auto r = convertir(c,
                     parrafo_con(dibujo("rId1", R"(descr="uno")") + dibujo("rId1")) +
                         parrafo_con(dibujo("rId2")),
                     {{"word/_rels/document.xml.rels",
                       rels(rel("rId1", "media/image1.png") + rel("rId2", "media/image1.png"))},
                      {"word/media/image1.png", kPng}});
  EXPECT_EQ(r.texto,
            "![uno](assets/prueba_img01.png)![Imagen](assets/prueba_img01.png)\n\n"
            "![image1](assets/prueba_img02.png)");
  EXPECT_EQ(archivos(c.dir()), (std::set<std::string>{"prueba.docx", "assets/prueba_img01.png", "assets/prueba_img02.png"}));
}

struct CasoDestino {
  const char* nombre;
  std::string target;
  std::string miembro;
  std::string archivo;  // written file, "" for none
};

class Destinos : public ::testing::TestWithParam<CasoDestino> {};

TEST_P(Destinos, ResolveInsideThePackageAndKeepKnownExtensions) {
  Carpeta c;
  auto r = convertir(c, parrafo_con(dibujo("rId1", R"(descr="d")")),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", GetParam().target))},
                      {GetParam().miembro, kPng}});
  EXPECT_EQ(r.texto, "![d](assets/" + GetParam().archivo + ")");
  EXPECT_EQ(tolvane::text::read_file(c.dir() / "assets" / GetParam().archivo), kPng);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Destinos,
    ::testing::Values(CasoDestino{"relativo", "media/x.png", "word/media/x.png", "prueba_img01.png"},
                      CasoDestino{"barra_inicial", "/media/x.png", "word/media/x.png", "prueba_img01.png"},
                      CasoDestino{"con_word", "word/media/x.png", "word/media/x.png", "prueba_img01.png"},
                      CasoDestino{"barras_y_word", "//word/media/x.png", "word/media/x.png", "prueba_img01.png"},
                      CasoDestino{"sube_un_nivel", "../media/x.png", "media/x.png", "prueba_img01.png"},
                      CasoDestino{"mayusculas", "media/image2.JPG", "word/media/image2.JPG", "prueba_img01.jpg"},
                      CasoDestino{"extension_desconocida", "media/image3.bin", "word/media/image3.bin", "prueba_img01.png"},
                      CasoDestino{"sin_extension", "media/image4", "word/media/image4", "prueba_img01.png"},
                      CasoDestino{"punto_final", "media/image4.", "word/media/image4.", "prueba_img01.png"},
                      CasoDestino{"tiff", "media/a.b.TIFF", "word/media/a.b.TIFF", "prueba_img01.tiff"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(Imagenes, WindowsMetafilesAreWrittenWithAWarningInTheListOnly) {
  Carpeta c;
  auto r = convertir(c, parrafo_con(dibujo("rId1")) + parrafo_con(dibujo("rId2")),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image5.emf") + rel("rId2", "media/b.WMF"))},
                      {"word/media/image5.emf", "emf"},
                      {"word/media/b.WMF", "wmf"}});
  EXPECT_EQ(r.texto, "![image5](assets/prueba_img01.emf)\n\n![b](assets/prueba_img02.wmf)");
  EXPECT_EQ(r.avisos,
            (std::vector<std::string>{
                "prueba_img01.emf: formato .emf de Windows; puede no verse en el visor de Markdown, pero el archivo está completo",
                "prueba_img02.wmf: formato .wmf de Windows; puede no verse en el visor de Markdown, pero el archivo está completo"}));
}

TEST(Imagenes, FailuresLeaveAVisibleWarningAndNoFile) {
  Carpeta c;
  auto r = convertir(c,
                     parrafo_con(dibujo("rIdNada") + dibujo("rIdFalta") + dibujo("rIdNada")) +
                         parrafo_con(dibujo("rIdFuera", R"(descr="logo")") + dibujo("rIdFuera2")),
                     {{"word/_rels/document.xml.rels",
                       rels(rel("rIdFalta", "media/falta.png") +
                            rel("rIdFuera", "http://example.com/l.png", R"( TargetMode="EXTERNAL")") +
                            rel("rIdFuera2", "file:///c:/x.png", R"( TargetMode="external")"))}});
  const std::string sin_ref = "<!-- ADVERTENCIA: imagen sin referencia (rIdNada) -->";
  EXPECT_EQ(r.texto, sin_ref + "<!-- ADVERTENCIA: imagen no encontrada dentro del .docx (media/falta.png) -->" +
                         sin_ref + "\n\n![logo](http://example.com/l.png)![Imagen](file:///c:/x.png)");
  EXPECT_EQ(r.avisos, (std::vector<std::string>{"imagen sin referencia (rIdNada)",
                                                "imagen no encontrada dentro del .docx (media/falta.png)"}));
  EXPECT_FALSE(fs::exists(c.dir() / "assets"));
}

TEST(Imagenes, WithoutAnOutputFolderNothingIsWritten) {
  Carpeta c;
  auto ruta = paquete(c.dir(), parrafo_con(dibujo("rId1") + dibujo("rId2") + dibujo("rId1")),
                      {{"word/_rels/document.xml.rels",
                        rels(rel("rId1", "media/image1.png") + rel("rId2", "media/falta.png"))},
                       {"word/media/image1.png", kPng}});
  auto r = docx_to_markdown(ruta);
  const std::string aviso = "imagen «image1.png» no extraída: no hay carpeta de salida";
  EXPECT_EQ(r.texto, "<!-- ADVERTENCIA: " + aviso + " --><!-- ADVERTENCIA: imagen no encontrada dentro del .docx "
                     "(media/falta.png) --><!-- ADVERTENCIA: " + aviso + " -->");
  EXPECT_EQ(r.avisos, (std::vector<std::string>{aviso, "imagen no encontrada dentro del .docx (media/falta.png)"}));
  EXPECT_EQ(archivos(c.dir()), std::set<std::string>{"prueba.docx"});
}

TEST(Imagenes, VmlPicturesAndDrawingsWithoutPictures) {
  Carpeta c;
  const std::string vml = R"(<w:r><w:pict><v:shape><v:imagedata r:id="rId1" title="  Título  VML "/></v:shape></w:pict></w:r>)";
  const std::string objeto = R"(<w:r><w:object><v:shape><v:imagedata r:id="" /></v:shape></w:object></w:r>)";
  const std::string caja = R"(<w:r><w:drawing><wp:anchor><wp:docPr id="2" name="Cuadro de texto"/>)"
                           R"(<a:graphic><a:graphicData><w:txbxContent><w:p><w:r><w:t>dentro</w:t></w:r></w:p>)"
                           R"(</w:txbxContent></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>)";
  // r:link stands in for an empty r:embed.
  const std::string enlazada = R"(<w:r><w:drawing><a:blip r:embed="" r:link="rId1"/></w:drawing></w:r>)";
  auto r = convertir(c, parrafo_con(docx_test::r("a") + vml + objeto + caja + enlazada),
                     {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image1.png"))},
                      {"word/media/image1.png", kPng}});
  EXPECT_EQ(r.texto, "a![  Título  VML ](assets/prueba_img01.png)![Imagen](assets/prueba_img01.png)");
}

TEST(Imagenes, TheAssetFolderNameLosesItsSlashes) {
  Carpeta c;
  auto ruta = paquete(c.dir(), parrafo_con(dibujo("rId1")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/image1.png"))},
                       {"word/media/image1.png", kPng}});
  auto r = docx_to_markdown(ruta, c.dir(), "/img/", "Otro nombre");
  EXPECT_EQ(r.texto, "![image1](img/Otro_nombre_img01.png)");
  EXPECT_TRUE(fs::exists(c.dir() / "img" / "Otro_nombre_img01.png"));
}

TEST(Imagenes, ATargetThatClimbsOutOfThePackageNeverSteersTheWrite) {
  Carpeta c;
  fs::path dentro = c.dir() / "salida";
  fs::create_directories(dentro);
  // The member name that "../../../../x/evil.png" resolves to inside the
  // package, so that the picture is found and written.
  auto ruta = paquete(c.dir(), parrafo_con(dibujo("rId1")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId1", "../../../../x/evil.png"))},
                       {"../x/evil.png", kPng}});
  auto r = docx_to_markdown(ruta, dentro);
  EXPECT_EQ(r.texto, "![evil](assets/prueba_img01.png)");
  EXPECT_EQ(archivos(c.dir()), (std::set<std::string>{"prueba.docx", "salida/assets/prueba_img01.png"}));
}

TEST(Imagenes, AFailedWriteFailsTheDocumentAndKeepsEarlierPictures) {
  Carpeta c;
  auto ruta = paquete(c.dir(), parrafo_con(dibujo("rId1")) + parrafo_con(dibujo("rId2")),
                      {{"word/_rels/document.xml.rels", rels(rel("rId1", "media/a.png") + rel("rId2", "media/b.png"))},
                       {"word/media/a.png", kPng},
                       {"word/media/b.png", kPng}});
  // A folder standing where the second picture's file must go.
  fs::create_directories(c.dir() / "assets" / "prueba_img02.png");
  EXPECT_ANY_THROW(docx_to_markdown(ruta, c.dir()));
  EXPECT_EQ(tolvane::text::read_file(c.dir() / "assets" / "prueba_img01.png"), kPng);
}

TEST(Imagenes, TheHundredthPictureHasThreeDigits) {
  Carpeta c;
  std::string cuerpo;
  std::string relaciones;
  Partes partes;
  for (int i = 1; i <= 100; ++i) {
    std::string id = "rId" + std::to_string(i);
    cuerpo += parrafo_con(dibujo(id));
    relaciones += rel(id, "media/i" + std::to_string(i) + ".gif");
    partes.emplace_back("word/media/i" + std::to_string(i) + ".gif", "GIF");
  }
  partes.emplace_back("word/_rels/document.xml.rels", rels(relaciones));
  auto r = convertir(c, cuerpo, partes);
  EXPECT_TRUE(r.texto.ends_with("![i100](assets/prueba_img100.gif)")) << r.texto.substr(r.texto.size() - 80);
  EXPECT_TRUE(fs::exists(c.dir() / "assets" / "prueba_img09.gif"));
}

}  // namespace
