// Streams MuPDF inflates, without their Adler-32 checksums.
//
// MuPDF keeps the data of a zlib stream whose checksum does not match, as
// it keeps that of one whose checksum does (it only warns), so summing every
// byte of every font program, image and page it inflates is work whose
// result nothing uses: zlib is told not to (inflateValidate). The header
// check stays, and raw and gzip streams are left as they are. The linker
// routes MuPDF's calls through this function (--wrap, set on the MuPDF
// target, which links this file into every program that links MuPDF).
#include <zlib.h>

#include <type_traits>

extern "C" {

int __real_inflateInit2_(z_streamp strm, int window_bits, const char* version, int stream_size);

int __wrap_inflateInit2_(z_streamp strm, int window_bits, const char* version, int stream_size) {
  const int status = __real_inflateInit2_(strm, window_bits, version, stream_size);
  if (status == Z_OK && window_bits >= 8 && window_bits <= 15) inflateValidate(strm, 0);
  return status;
}

}  // extern "C"

// The linker joins the three by name alone: a signature that changed in
// zlib's header must stop the build, not corrupt the call.
static_assert(std::is_same_v<decltype(&inflateInit2_), decltype(&__wrap_inflateInit2_)>,
              "inflateInit2_ in zlib's header no longer has the wrapper's signature");
static_assert(std::is_same_v<decltype(&inflateInit2_), decltype(&__real_inflateInit2_)>,
              "inflateInit2_ in zlib's header no longer has the signature we call it by");
