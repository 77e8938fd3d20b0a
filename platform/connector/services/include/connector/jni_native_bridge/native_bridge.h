#pragma once

#include <memory>

#include "connector/connector.h"
#include "connector/detail/visibility.h"
#include "connector/stand_in/outside_classes.h"

// The native bridge's process-wide hooks: the connector and the converter
// that Java-side calls reach. The stand-in keeps what it is given and
// records each call.
namespace connector::jni_native_bridge {

CONNECTOR_VISIBLE void setConnector(std::shared_ptr<connector::Connector> connector);
CONNECTOR_VISIBLE void setJavaConverter(std::shared_ptr<JavaConverter> converter);

// What the bridge holds now.
CONNECTOR_VISIBLE std::shared_ptr<connector::Connector> getConnector();
CONNECTOR_VISIBLE std::shared_ptr<JavaConverter> getJavaConverter();

}  // namespace connector::jni_native_bridge
