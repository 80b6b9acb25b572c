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
  "icu icu"
  "libxml2 libxml2 zlib icu"
  "uchardet uchardet"
  "nlohmann-json nlohmann-json3"
  "libpng libpng1.6 zlib"
  "freetype freetype zlib libpng"
  "harfbuzz harfbuzz freetype"
  "libjpeg-turbo libjpeg-turbo"
  "openjpeg2 openjpeg2"
  "jbig2dec jbig2dec"
  "mujs mujs"
  "lcms2 lcms2 libjpeg-turbo zlib"
  "giflib giflib"
  "libwebp libwebp"
  "tiff tiff zlib libjpeg-turbo libwebp"
  "leptonica leptonlib zlib libpng libjpeg-turbo giflib libwebp tiff openjpeg2"
  "tesseract tesseract leptonica"
  "tessdata deb:tesseract-ocr-spa,tesseract-ocr-eng,tesseract-ocr-osd"
  "expat expat"
  "exiv2 exiv2 zlib expat"
  "taglib taglib zlib"
  "isa-l libisal"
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
# make its data, which goes into a static library (no icudt DLL to ship).
build_icu() {
  local native=$PWD/_native
  mkdir -p "$native" _win
  (cd "$native" && CC=gcc CXX=g++ ../source/configure --disable-tests --disable-samples \
    --disable-extras --disable-icuio --disable-layoutex && make -j"$JOBS")
  cross_env
  cd _win
  ../source/configure --host=$HOST --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$PREFIX" --with-cross-build="$native" --enable-static --disable-shared \
    --with-data-packaging=static --disable-tests --disable-samples --disable-extras \
    --disable-layoutex --disable-tools
  make -j"$JOBS"
  make install
  # MinGW static ICU libraries carry an "s" (libsicuuc.a) that the .pc files
  # and find_package(ICU) do not expect.
  local a
  for a in "$PREFIX"/lib/libsicu*.a; do
    [ -e "$a" ] || continue
    cp -f "$a" "$PREFIX/lib/lib${a##*/libs}"
  done
}

build_libxml2() {
  # Windows has no iconv: ICU converts encodings, as in Debian's build.
  at_build --without-python --without-lzma --without-http --without-ftp \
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
}

build_jbig2dec() {
  AT_CONFIGURE=./autogen.sh at_build --without-libpng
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

build_lcms2() {
  at_build --without-tiff --with-jpeg="$PREFIX" --with-zlib="$PREFIX"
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
    -DENABLE_OPENJPEG=ON
}

build_tesseract() {
  cm_build -DBUILD_TRAINING_TOOLS=OFF -DGRAPHICS_DISABLED=ON -DDISABLE_CURL=ON \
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

build_expat() {
  cm_build -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF
}

build_exiv2() {
  cm_build -DEXIV2_ENABLE_XMP=ON -DEXIV2_ENABLE_PNG=ON -DEXIV2_ENABLE_NLS=OFF \
    -DEXIV2_ENABLE_WEBREADY=OFF -DEXIV2_ENABLE_CURL=OFF -DEXIV2_BUILD_SAMPLES=OFF \
    -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_BUILD_UNIT_TESTS=OFF -DEXIV2_BUILD_DOC=OFF \
    -DEXIV2_ENABLE_BMFF=ON
}

build_taglib() {
  cm_build -DBUILD_EXAMPLES=OFF -DBUILD_TESTS=OFF -DBUILD_BINDINGS=ON -DWITH_ZLIB=ON
}

build_isa-l() {
  autoreconf -fi
  at_build
}
