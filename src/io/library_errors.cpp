/*
 * Turns error codes from the operating system, libzip and libxml2 into short Spanish phrases. The
 * lookups are switches in which related codes can share one wording, with a fallback for codes not
 * listed. The overload for a whole libzip error joins the phrase for its libzip code to the one
 * for its system code. The Spanish phrases start in lower case and have no final full stop, so
 * they fit after a colon or inside parentheses.
 */
#include "io/library_errors.hpp"

#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "io/zip_library.hpp"

namespace tolvane::io {

namespace {

// The library's own words, for a code without a Spanish description.
std::string in_parentheses(std::string_view what, const char* library_text) {
  // A null or empty library_text adds nothing, so no empty parentheses appear. With "error de XML"
  // and "bad" the result is "error de XML (bad)".
  std::string out(what);
  if (library_text != nullptr && *library_text != '\0') out += " (" + std::string(library_text) + ")";
  return out;
}

// A std::string cannot be built from a null pointer, and libxml2 may have no name to report, so
// null gives an empty string without the guillemets.
std::string quoted(const char* name) { return name != nullptr ? "«" + std::string(name) + "»" : ""; }

}  // namespace

// A code not listed falls back to std::strerror, whose text is returned as it stands, without the
// parentheses that the other two lookups put around a library's words.
std::string describe_system_error(int code) {
  switch (code) {
    case ENOENT: return "no existe el archivo o la carpeta";
    case EACCES:
    case EPERM: return "permiso denegado";
    case ENOSPC: return "no queda espacio en el disco";
    case EFBIG: return "el archivo es más grande de lo que admite el disco";
#ifdef EDQUOT
    // Not every platform defines EDQUOT, and a case label with an undefined name would not
    // compile, hence the guard.
    case EDQUOT: return "se superó la cuota de disco";
#endif
    case EROFS: return "el disco es de solo lectura";
    case EISDIR: return "es una carpeta";
    case ENOTDIR: return "una parte de la ruta no es una carpeta";
    case EEXIST: return "ya existe";
    case ENOTEMPTY: return "la carpeta no está vacía";
    case EIO: return "error de lectura o escritura en el disco";
    case ENAMETOOLONG: return "el nombre es demasiado largo";
    case EMFILE:
    case ENFILE: return "demasiados archivos abiertos";
    case EBUSY: return "está en uso";
    case ELOOP: return "demasiados enlaces simbólicos";
    case EXDEV: return "no se puede mover entre discos distintos";
    case EINVAL: return "nombre o argumento no válido";
    case ECANCELED: return "se canceló";
    case ENOMEM: return "no hay memoria suficiente";
    default: return std::strerror(code);
  }
}

// Takes only the libzip code, so a failed open or read says nothing here of its cause; the
// overload below appends it.
std::string describe_zip_error(int zip_code) {
  switch (zip_code) {
    case ZIP_ER_NOZIP: return "no es un archivo ZIP";
    case ZIP_ER_INCONS: return "el archivo ZIP está dañado (su índice no cuadra con su contenido)";
    case ZIP_ER_EOF: return "el archivo termina antes de tiempo; parece cortado";
    case ZIP_ER_CRC: return "los datos no superan la suma de comprobación; están dañados";
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB: return "los datos comprimidos están dañados";
    case ZIP_ER_COMPNOTSUPP: return "usa un método de compresión que no se puede leer";
    case ZIP_ER_ENCRNOTSUPP: return "usa un cifrado que no se puede leer";
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "está protegido con contraseña";
    case ZIP_ER_MULTIDISK: return "es un ZIP dividido en varios volúmenes, que no se puede leer";
    case ZIP_ER_OPEN: return "no se pudo abrir el archivo";
    case ZIP_ER_READ: return "error de lectura";
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return "error al desplazarse por el archivo";
    case ZIP_ER_NOENT: return "no existe";
    case ZIP_ER_MEMORY: return "no hay memoria suficiente";
    case ZIP_ER_INVAL: return "argumento no válido";
    case ZIP_ER_INTERNAL: return "error interno de la biblioteca ZIP";
    case ZIP_ER_DELETED:
    case ZIP_ER_CHANGED: return "el miembro ya no está en el paquete";
    case ZIP_ER_ZIPCLOSED: return "el paquete ya está cerrado";
    default: {
      // libzip gives its text through an error object, so one is made from the code alone. The
      // text belongs to that object: in_parentheses copies it before error_fini releases it, so
      // the order of these steps matters.
      zip_error_t error;
      zip_library().error_init_with_code(&error, zip_code);
      std::string out = in_parentheses("error de la biblioteca ZIP", zip_library().error_strerror(&error));
      zip_library().error_fini(&error);
      return out;
    }
  }
}

std::string describe_zip_error(const zip_error& error) {
  auto& e = const_cast<zip_error_t&>(error);  // libzip's getters take no const
  std::string out = describe_zip_error(zip_library().error_code_zip(&e));
  // The system code is an errno only when the type is ZIP_ET_SYS; for a zlib error it is a zlib
  // code, which describe_system_error would misread. Zero means no system error and adds nothing.
  // ZIP_ER_OPEN with ENOENT gives "no se pudo abrir el archivo: no existe el archivo o la
  // carpeta".
  if (zip_library().error_system_type(&e) == ZIP_ET_SYS && zip_library().error_code_system(&e) != 0)
    out += ": " + describe_system_error(zip_library().error_code_system(&e));
  return out;
}

std::string describe_xml_error(const _xmlError& e) {
  switch (e.code) {
    case XML_ERR_NO_MEMORY: return "no hay memoria suficiente";
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_EMPTY: return "está vacío o no empieza por una etiqueta";
    // libxml2 also gives this code when a document read in pieces ends
    // with elements still open: a cut file.
    case XML_ERR_DOCUMENT_END: return "no termina donde debería: está cortado o sigue tras su final";
    case XML_ERR_INVALID_CHAR: return "contiene un carácter no permitido en XML";
    case XML_ERR_INVALID_CHARREF: return "contiene una referencia a un carácter no válida";
    case XML_ERR_INVALID_ENCODING: return "el texto no está bien codificado";
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING: return "declara una codificación de caracteres que no se puede leer";
    case XML_ERR_ENTITYREF_SEMICOL_MISSING: return "falta el «;» que cierra una referencia a una entidad";
    case XML_ERR_UNDECLARED_ENTITY:
      return e.str1 != nullptr ? "la entidad «&" + std::string(e.str1) + ";» no está definida"
                               : "usa una entidad que no está definida";
    case XML_ERR_ENTITY_LOOP: return "una entidad se refiere a sí misma";
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED: return "un valor entre comillas no se abre o no se cierra";
    case XML_ERR_LT_IN_ATTRIBUTE: return "el valor de un atributo contiene «<»";
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_EQUAL_REQUIRED: return "un atributo está mal escrito";
    case XML_ERR_ATTRIBUTE_REDEFINED:
      return "un elemento repite el atributo" + (e.str1 != nullptr ? " " + quoted(e.str1) : "");
    case XML_ERR_COMMENT_NOT_FINISHED: return "un comentario no se cierra";
    case XML_ERR_PI_NOT_FINISHED: return "una instrucción de procesamiento no se cierra";
    case XML_ERR_CDATA_NOT_FINISHED: return "una sección CDATA no se cierra";
    case XML_ERR_DOCTYPE_NOT_FINISHED: return "la declaración DOCTYPE no se cierra";
    case XML_ERR_XMLDECL_NOT_FINISHED:
    case XML_ERR_RESERVED_XML_NAME: return "la declaración XML está mal escrita o fuera de su sitio";
    case XML_ERR_SPACE_REQUIRED: return "falta un espacio obligatorio";
    case XML_ERR_NAME_REQUIRED: return "una etiqueta no tiene un nombre válido";
    case XML_ERR_GT_REQUIRED: return "una etiqueta no se cierra con «>»";
    case XML_ERR_LTSLASH_REQUIRED: return "falta una etiqueta de cierre";
    case XML_ERR_TAG_NAME_MISMATCH:
      // An element a closed by b gives "la etiqueta «a» se cierra con «b»"; if either name is
      // missing, the general phrase below is used.
      if (e.str1 != nullptr && e.str2 != nullptr)
        return "la etiqueta " + quoted(e.str1) + " se cierra con " + quoted(e.str2);
      return "una etiqueta de cierre no corresponde a la que está abierta";
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_NOT_WELL_BALANCED:
      return "termina con " + (e.str1 != nullptr ? "la etiqueta " + quoted(e.str1) : std::string("alguna etiqueta")) +
             " sin cerrar; parece cortado";
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
      return "usa el prefijo " + quoted(e.str1) + " sin declarar su espacio de nombres";
    // Only the start of the message is compared, 15 and 17 bytes being the lengths of the two
    // phrases, so the text after them may vary. Other internal errors leave the switch and get the
    // general wording at the end.
    case XML_ERR_INTERNAL_ERROR:
      // libxml2 reports its own limits under this code.
      if (e.message != nullptr && std::strncmp(e.message, "Excessive depth", 15) == 0)
        return "tiene los elementos anidados a demasiada profundidad";
      if (e.message != nullptr && std::strncmp(e.message, "Huge input lookup", 17) == 0)
        return "tiene un texto o un nombre demasiado largo";
      break;
    default: break;
  }
  // libxml2 ends its messages with a newline, which would push the closing parenthesis onto a line
  // of its own, so trailing newlines and spaces are cut. A null message becomes an empty detail,
  // and the result is then plain "error de XML".
  std::string detail = e.message != nullptr ? e.message : "";
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
  return in_parentheses("error de XML", detail.c_str());
}

}  // namespace tolvane::io
