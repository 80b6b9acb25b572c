/*
 * Gives each running test a temporary folder for its files, and saves encrypted copies of PDFs
 * through MuPDF. The writer and the listener that cleans up both take the path from folder_of, so
 * they agree on it without sharing any state.
 */
#include "test_files.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "io/disk.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace tolvane::converters::pdf::testing {

namespace {

// The process id keeps test processes running at the same time apart.
std::filesystem::path folder_of(const ::testing::TestInfo& info) {
  return std::filesystem::temp_directory_path() /
         ("tolvane-pdf-" + std::to_string(::getpid()) + "-" + info.test_suite_name() + "-" + info.name());
}

// Each test's files go when the test ends.
class RemoveTestFiles : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    // With an error code, a failed removal does not throw out of the listener.
    std::error_code ignored;
    std::filesystem::remove_all(folder_of(info), ignored);
  }
};

// Initialised before main runs the tests. The listener list takes ownership of the pointer.
const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RemoveTestFiles);
  return true;
}();

}  // namespace

// Must be called from within a running test, because current_test_info is null outside one.
std::filesystem::path write_temp(const std::string& name, const std::string& bytes) {
  const std::filesystem::path dir =
      folder_of(*::testing::UnitTest::GetInstance()->current_test_info());
  io::make_dirs(dir);
  const auto path = dir / name;
  io::write_file(path, bytes);
  return path;
}

void encrypt_pdf(const std::filesystem::path& source, const std::filesystem::path& target,
                 const std::string& user_password, const std::string& owner_password) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  ASSERT_NE(ctx, nullptr);
  pdf_document* doc = nullptr;
  bool ok = true;
  pdf_write_options opts = pdf_default_write_options;
  opts.do_encrypt = PDF_ENCRYPT_RC4_128;
  opts.permissions = -1;
  std::strncpy(opts.upwd_utf8, user_password.c_str(), sizeof opts.upwd_utf8 - 1);
  std::strncpy(opts.opwd_utf8, owner_password.c_str(), sizeof opts.opwd_utf8 - 1);
  const std::string src = source.string();
  const std::string dst = target.string();
  // fz_try is built on setjmp; fz_var keeps changes to these locals from being lost when an error
  // jumps out.
  fz_var(doc);
  fz_var(ok);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, src.c_str());
    pdf_save_document(ctx, doc, dst.c_str(), &opts);
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { ok = false; }
  fz_drop_context(ctx);
  // Checked last because ASSERT returns from the function, which would skip the cleanup above.
  ASSERT_TRUE(ok);
}

}  // namespace tolvane::converters::pdf::testing
