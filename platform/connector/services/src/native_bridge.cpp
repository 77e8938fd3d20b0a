/*
 * Holds one connector and one Java converter for the whole process, both under a single mutex.
 * Getters hand out shared ownership, so an object stays alive for its caller after a setter has
 * replaced it.
 */
#include "connector/jni_native_bridge/native_bridge.h"

#include <mutex>

namespace connector::jni_native_bridge {
namespace {

struct Bridge {
  std::mutex mutex;
  std::shared_ptr<connector::Connector> connector;
  std::shared_ptr<JavaConverter> converter;
};

Bridge& bridge() {
  static Bridge* b = new Bridge;  // reachable from exit-time stops
  return *b;
}

}  // namespace

void setConnector(std::shared_ptr<connector::Connector> connector) {
  stand_in::recorder::call("connector::jni_native_bridge::setConnector", connector);
  // Declared before the lock and so destroyed after it: if this is the last reference, the old
  // connector's destructor runs with the mutex free and may call the functions here without a
  // deadlock.
  std::shared_ptr<connector::Connector> previous;
  std::lock_guard<std::mutex> lock(bridge().mutex);
  previous.swap(bridge().connector);
  bridge().connector = std::move(connector);
}

void setJavaConverter(std::shared_ptr<JavaConverter> converter) {
  stand_in::recorder::call("connector::jni_native_bridge::setJavaConverter", converter);
  std::shared_ptr<JavaConverter> previous;
  std::lock_guard<std::mutex> lock(bridge().mutex);
  previous.swap(bridge().converter);
  bridge().converter = std::move(converter);
}

std::shared_ptr<connector::Connector> getConnector() {
  std::lock_guard<std::mutex> lock(bridge().mutex);
  return bridge().connector;
}

std::shared_ptr<JavaConverter> getJavaConverter() {
  std::lock_guard<std::mutex> lock(bridge().mutex);
  return bridge().converter;
}

}  // namespace connector::jni_native_bridge
