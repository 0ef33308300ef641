#pragma once
// Running one function on a thread with a chosen stack size and name, and waiting for its result.
#include <pthread.h>

#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "result.h"

namespace host {

// Runs `body` on a new thread of `stack_bytes` and joins it. The outer error: the thread could not
// be started. The inner nothing: `body` ended by an exception (its text goes to `failure`).
template <typename T>
Result<std::optional<T>> run_on_thread(const char* name, std::size_t stack_bytes,
                                       std::function<T()> body, std::string* failure = nullptr) {
  struct Job {
    std::function<T()> body;
    std::optional<T> result;
    std::string failure;
    const char* name;
  } job{std::move(body), std::nullopt, {}, name};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (error == 0) {
    error = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
          auto& job = *static_cast<Job*>(argument);
          pthread_setname_np(pthread_self(), job.name);
          try {
            job.result.emplace(job.body());
          } catch (const std::exception& exception) {
            job.failure = exception.what();
          } catch (...) {
            job.failure = "unknown error";
          }
          return nullptr;
        },
        &job);
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail(std::strerror(error));
  pthread_join(thread, nullptr);
  if (failure != nullptr) *failure = job.failure;
  return std::move(job.result);
}

}  // namespace host
