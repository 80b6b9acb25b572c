# Recipes for scripts/build-windows, one function per library, each run in
# the unpacked Debian source (Debian's patches applied) with the Windows
# prefix in $PREFIX. Static libraries wherever the package allows it.
# shellcheck shell=bash disable=SC2034

# name, Debian source package (or deb: and Debian binary packages whose
# files are taken as they are), then the names it needs built first.
RECIPES=(
  "zlib zlib"
  "libzip libzip zlib"
  "pcre2 pcre2"
  "uchardet uchardet"
  "nlohmann-json nlohmann-json3"
  "isa-l libisal"
  "libpng libpng1.6 zlib"
  "freetype freetype zlib libpng"
  "harfbuzz harfbuzz freetype"
  "libjpeg-turbo libjpeg-turbo"
  "openjpeg2 openjpeg2"
  "jbig2dec jbig2dec"
  "mujs mujs"
  "gumbo gumbo-parser"
  "mupdf mupdf zlib freetype harfbuzz libjpeg-turbo openjpeg2 jbig2dec mujs gumbo"
  "expat expat"
  "exiv2 exiv2 zlib expat"
  "taglib taglib zlib"
  "giflib giflib"
  "libwebp libwebp"
  "tiff tiff zlib libjpeg-turbo libwebp"
  "leptonica leptonlib zlib libpng libjpeg-turbo giflib libwebp tiff openjpeg2"
  "icu icu"
  "libxml2 libxml2 zlib icu"
  "tesseract tesseract leptonica"
  "tessdata deb:tesseract-ocr-spa,tesseract-ocr-eng,tesseract-ocr-osd"
)

build_zlib() {
  cross_env
  CHOST=$HOST ./configure --static --prefix="$PREFIX"
  make -j"$JOBS" libz.a
  make install-libs install-headers 2>/dev/null || make install
}

build_libzip() {
  # Deflate and store only, as the converter reads; Windows' own crypto for
  # encrypted members.
  cm_build -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  pc_add_cflags libzip -DZIP_STATIC
}

build_pcre2() {
  # PCRE2_STATIC: the static library's symbols carry no dllimport.
  at_build CPPFLAGS="-I$PREFIX/include -DPCRE2_STATIC" --enable-pcre2-16 --enable-pcre2-32 --enable-jit \
    --disable-pcre2grep-libz --disable-pcre2grep-libbz2 --disable-pcre2test-libreadline
}

# ICU's cross build runs tools from a native build of the same version to
# make its data. The native build depends on nothing but that version, so
# it is kept between builds (build-windows/host). The data goes into a
# static library: no icudt DLL to ship.
build_icu() {
  local version native
  version=$(dpkg-parsechangelog -S Version)
  native=$BW/host/icu-$version
  if [ ! -f "$native/.built" ]; then
    rm -rf "$native"
    mkdir -p "$native"
    (cd "$native" && CC=gcc CXX=g++ "$OLDPWD/source/configure" --disable-tests \
      --disable-samples --disable-extras --disable-icuio --disable-layoutex &&
      make -j"$JOBS" && touch .built)
  fi
  cross_env
  mkdir -p _win
  cd _win
  ../source/configure --host=$HOST --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$PREFIX" --with-cross-build="$native" --enable-static --disable-shared \
    --with-data-packaging=static --disable-tests --disable-samples --disable-extras \
    --disable-layoutex --disable-tools
  make -j"$JOBS"
  make install
  # On MinGW the install puts the stub data library where the data should
  # be, and static libraries carry an "s" (libsicuuc.a) that neither the
  # .pc files nor find_package(ICU) expect: the names they look for are
  # links to the real ones.
  install -m 644 lib/sicudt.a "$PREFIX/lib/libsicudt.a"
  local lib
  for lib in icuuc icuin icuio icudt; do
    ln -sf "libs$lib.a" "$PREFIX/lib/lib$lib.a"
  done
  ln -sf libsicuin.a "$PREFIX/lib/libicui18n.a"
  ln -sf libsicudt.a "$PREFIX/lib/libicudata.a"
  local pc
  for pc in icu-uc icu-i18n icu-io; do pc_add_cflags $pc -DU_STATIC_IMPLEMENTATION; done
}

build_libxml2() {
  # Windows has no iconv: ICU converts encodings, as in Debian's build.
  # ICU is static, so its functions are not to be imported from a DLL, and
  # its C++ runtime comes along into every program linked with it.
  autoreconf -fi
  at_build CPPFLAGS="-I$PREFIX/include -DU_STATIC_IMPLEMENTATION" LIBS=-lstdc++ --without-python --without-lzma --without-http --without-ftp \
    --without-iconv --with-icu --with-zlib="$PREFIX" --without-debug
}

build_uchardet() {
  cm_build -DBUILD_BINARY=OFF -DBUILD_STATIC=ON
}

build_nlohmann-json() {
  cm_build -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_libpng() {
  at_build --with-zlib-prefix="$PREFIX"
}

build_freetype() {
  # No HarfBuzz inside FreeType (HarfBuzz is built on top of it), no
  # Brotli or bzip2: WOFF2 and .bz2 fonts do not reach a PDF.
  cm_build -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON
}

build_harfbuzz() {
  ms_build -Dfreetype=enabled -Dglib=disabled -Dgobject=disabled -Dcairo=disabled \
    -Dchafa=disabled -Dicu=disabled -Dgraphite=disabled -Dgdi=disabled \
    -Ddirectwrite=disabled -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled \
    -Dbenchmark=disabled
}

build_libjpeg-turbo() {
  cm_build -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DCMAKE_ASM_NASM_COMPILER=nasm
}

build_openjpeg2() {
  cm_build -DBUILD_CODEC=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_TESTING=OFF
  pc_add_cflags libopenjp2 -DOPJ_STATIC
}

# jbig2.h defines inline away when it is not a macro, which turns the
# inline functions of MinGW's headers included after it into definitions
# in every object: inline is made a macro of itself.
build_jbig2dec() {
  AT_CONFIGURE=./autogen.sh at_build CFLAGS="$CROSS_CFLAGS -Dinline=inline" --without-libpng
}

build_mujs() {
  cross_env
  make -j"$JOBS" build=release HAVE_READLINE=no CC="$CC" AR="$AR" static
  install -d "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  install -m 644 mujs.h "$PREFIX/include"
  install -m 644 build/release/libmujs.a "$PREFIX/lib"
  printf 'prefix=%s\nName: mujs\nDescription: MuJS embeddable Javascript interpreter\nVersion: %s\nCflags: -I${prefix}/include\nLibs: -L${prefix}/lib -lmujs\n' \
    "$PREFIX" "$(dpkg-parsechangelog -S Version | sed 's/-[^-]*$//')" >"$PREFIX/lib/pkgconfig/mujs.pc"
}

build_gumbo() {
  autoreconf -fi
  at_build
}

# MuPDF as Debian builds it: the system's libraries instead of its bundled
# copies, colour management off (Debian's lcms2 is not the fork MuPDF
# needs), and the base 14 fonts made from URW's Type 1 fonts
# (fonts-urw-base35) with afdko's tx. The fallback fonts for scripts the
# base 14 lack (Droid, Noto, Charis) are left out: they only draw glyphs
# and do not change extracted text.
build_mupdf() {
  local urw=resources/fonts/urw f
  mkdir -p $urw/input
  for f in /usr/share/fonts/type1/urw-base35/*.t1 /usr/share/fonts/type1/urw-base35/*.afm; do
    ln -s "$f" $urw/input/
  done
  mv $urw/input/D050000L.afm $urw/input/Dingbats.afm
  mv $urw/input/D050000L.t1 $urw/input/Dingbats.t1
  (cd $urw && PATH=$PATH:/usr/libexec/afdko bash tocff.sh && mv D050000L.cff Dingbats.cff)
  cross_env
  make -j"$JOBS" OS=MINGW build=release verbose=yes prefix="$PREFIX" \
    CC="$CC" CXX="$CXX" AR="$AR" LD=$HOST-ld WINDRES="$WINDRES" CC_FOR_BUILD=cc \
    PKG_CONFIG="$PKG_CONFIG" USE_SYSTEM_LIBS=yes USE_SYSTEM_MUJS=yes \
    USE_SYSTEM_LCMS2=yes HAVE_OBJCOPY=no HAVE_X11=no HAVE_GLUT=no HAVE_CURL=no \
    HAVE_LIBCRYPTO=no \
    XCFLAGS="$CFLAGS -DFZ_ENABLE_ICC=0 -DTOFU -DTOFU_CJK -DTOFU_SIL" \
    install-libs
}

build_giflib() {
  cross_env
  make -j"$JOBS" CC="$CC" AR="$AR" CFLAGS="$CFLAGS -std=gnu99 -Wall" libgif.a
  install -d "$PREFIX/include" "$PREFIX/lib"
  install -m 644 gif_lib.h "$PREFIX/include"
  install -m 644 libgif.a "$PREFIX/lib"
}

build_libwebp() {
  cm_build -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
}

build_tiff() {
  cm_build -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Djpeg=ON -Dzlib=ON -Dwebp=ON -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dlerc=OFF \
    -Dlibdeflate=OFF
}

build_leptonica() {
  cm_build -DSW_BUILD=OFF -DBUILD_PROG=OFF -DENABLE_ZLIB=ON -DENABLE_PNG=ON \
    -DENABLE_JPEG=ON -DENABLE_TIFF=ON -DENABLE_GIF=ON -DENABLE_WEBP=ON \
    -DENABLE_OPENJPEG=ON -DCMAKE_C_FLAGS="$CROSS_CFLAGS -DOPJ_STATIC"
  pc_set_private lept -lgif "libopenjp2 libwebp libtiff-4 libpng libjpeg zlib"
}

# Tesseract's own CMake names Windows' socket library with capitals, which a
# case-sensitive linker does not find, and links its program against
# Leptonica's OpenJPEG by bare name.
build_tesseract() {
  sed -i 's/\bWs2_32\b/ws2_32/' CMakeLists.txt
  cm_build -DCMAKE_EXE_LINKER_FLAGS="-L$PREFIX/lib" -DBUILD_TRAINING_TOOLS=OFF -DGRAPHICS_DISABLED=ON -DDISABLE_CURL=ON \
    -DDISABLE_ARCHIVE=ON -DSW_BUILD=OFF -DOPENMP_BUILD=OFF -DBUILD_TESTS=OFF \
    -DENABLE_LTO=OFF -DDISABLE_TIFF=OFF -DLeptonica_DIR="$PREFIX/lib/cmake/leptonica"
}

# Language data: Debian's own binary packages, unpacked.
build_tessdata() {
  local d
  d=$(mktemp -d)
  (cd "$d" && apt-get download -qq tesseract-ocr-spa tesseract-ocr-eng tesseract-ocr-osd)
  local deb
  for deb in "$d"/*.deb; do dpkg -x "$deb" "$d/root"; done
  install -d "$PREFIX/share/tessdata"
  install -m 644 "$d"/root/usr/share/tesseract-ocr/*/tessdata/*.traineddata "$PREFIX/share/tessdata"
  rm -rf "$d"
}

# Autotools, as Debian builds it: Debian's fixes test XML_DTD == 1, which
# the CMake build's configuration header does not define.
build_expat() {
  cd expat
  autoreconf -fi
  at_build --without-docbook --without-xmlwf --without-examples --without-tests
}

build_exiv2() {
  cm_build -DEXIV2_ENABLE_XMP=ON -DEXIV2_ENABLE_PNG=ON -DEXIV2_ENABLE_NLS=OFF \
    -DEXIV2_ENABLE_WEBREADY=OFF -DEXIV2_ENABLE_CURL=OFF -DEXIV2_BUILD_SAMPLES=OFF \
    -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_BUILD_UNIT_TESTS=OFF -DEXIV2_BUILD_DOC=OFF \
    -DEXIV2_ENABLE_BMFF=ON -DEXIV2_ENABLE_VIDEO=ON
  pc_set_private exiv2 "-lexiv2-xmp -lpsapi -lws2_32 -lshell32" "expat zlib"
}

# Debian's TagLib takes utf8-cpp from libutfcpp-dev, whose source package
# the archive does not serve here: the copy in TagLib's own source is used.
build_taglib() {
  sed -i 's|#include <utf8/checked.h>|#include <utf8-cpp/checked.h>|' taglib/toolkit/tstring.cpp
  cm_build -DBUILD_EXAMPLES=OFF -DBUILD_TESTS=OFF -DBUILD_BINDINGS=ON -DWITH_ZLIB=ON \
    -DCMAKE_CXX_FLAGS="$CROSS_CFLAGS -I$PWD/3rdparty"
  pc_add_cflags taglib -DTAGLIB_STATIC
}

# ISA-L's own makefile knows MinGW; its assembly goes through nasm.
build_isa-l() {
  cross_env
  make -f Makefile.unx -j"$JOBS" arch=mingw CC="$CC" AR="$AR" AS=nasm lib isa-l.h
  install -d "$PREFIX/include/isa-l" "$PREFIX/lib/pkgconfig"
  install -m 644 include/*.h "$PREFIX/include/isa-l"
  install -m 644 isa-l.h "$PREFIX/include"
  install -m 644 bin/isa-l.a "$PREFIX/lib/libisal.a"
  sed -e "s|@prefix@|$PREFIX|; s|@exec_prefix@|$PREFIX|; s|@libdir@|$PREFIX/lib|" \
    -e "s|@includedir@|$PREFIX/include|" \
    -e "s|@VERSION@|$(dpkg-parsechangelog -S Version | sed 's/-[^-]*$//')|" \
    libisal.pc.in >"$PREFIX/lib/pkgconfig/libisal.pc"
}
