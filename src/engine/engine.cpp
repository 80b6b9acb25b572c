#include "engine/engine.hpp"

#include "engine/failure.hpp"
#include "postprocess/autolink.hpp"
#include "io/disk.hpp"

namespace tolvane::engine {

void bind_own_converters(Engine& engine);  // own_converters.cpp

Engine load_engine() {
  // Private folders left in the temporary folder by a process that was
  // killed before it could remove them (a copy of a user's document among
  // them) go now; those of a program still running stay.
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (!ec) io::remove_stale_private_folders(temp);
  Engine engine;
  engine.md_converter = std::make_unique<general::GeneralConverter>();
  engine.autolink = [](std::string text) { return postprocess::autolink(std::move(text)); };
  bind_own_converters(engine);
  return engine;
}

std::optional<std::string> EngineHost::load(Reporter& reporter,
                                            const std::function<Engine()>& loader) {
  if (attempted_) return outcome_;
  attempted_ = true;
  try {
    // Built aside and moved in whole, so a failure leaves every slot empty.
    Engine loaded = loader();
    engine_ = std::move(loaded);
    ready_.store(true, std::memory_order_release);
  } catch (...) {
    reporter.diagnostic(failure_description("cargando el motor", std::current_exception()));
    outcome_ = failure_message(std::current_exception());
  }
  return outcome_;
}

void report_engine_loaded(Reporter& reporter, const std::optional<std::string>& error) {
  if (error) {
    reporter.set_status("Error al cargar el motor de conversión");
    reporter.log("❌ No se pudo iniciar el motor: " + *error);
  } else {
    reporter.set_status("Listo");
    reporter.log("Motor de conversión listo.");
  }
}

}  // namespace tolvane::engine
