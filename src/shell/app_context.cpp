/*
 * Gathers the configuration, package information, icon, permission table and page assets into one
 * AppContext. The large-stack entry runs load_context on a second thread and blocks until it ends;
 * the result comes back through a Job on the caller's stack, so the join must come before the
 * return.
 */
#include "shell/app_context.h"

#include <pthread.h>

#include <exception>
#include <string>

#include "shell/fatal.h"

namespace tabulon::shell {

AppContext generate_context(std::unique_ptr<assets::AssetProvider> assets) {
  // The permission table is held by address and not owned, so it must outlive the context; the
  // asset provider is moved in and owned.
  return AppContext{config::application_config(), config::package_info(), config::default_window_icon(),
                    &config::window_permissions(), std::move(assets)};
}

AppContext load_context() {
  return generate_context(std::make_unique<assets::BrotliAssetTable>(assets::embedded_assets()));
}

AppContext load_context_on_large_stack() {
  constexpr std::size_t kStack = std::size_t{8} * 1024 * 1024;
  struct Job {
    std::unique_ptr<AppContext> context;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStack);
  pthread_t thread{};
  const int created = pthread_create(
      &thread, &attributes,
      [](void* arg) -> void* {
        // Nothing may escape the thread: an exception here would end the process by terminate.
        try {
          static_cast<Job*>(arg)->context = std::make_unique<AppContext>(load_context());
        } catch (const std::exception& error) {
          fatal(std::string("the application context failed during creation: ") + error.what());
        } catch (...) {
          fatal("the application context failed during creation");
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  // On failure `thread` names no thread to wait for, so this is checked before the join.
  if (created != 0) fatal("unable to create thread with 8MiB stack");
  if (pthread_join(thread, nullptr) != 0 || !job.context) fatal("the application context failed during creation");
  return std::move(*job.context);
}

}  // namespace tabulon::shell
